// The browser pane of the main window: what it shows where the record page cannot be
// written, and that it shows the collection's static pages and nothing else.
#include "fixtures.h"

#include "ui/frmini.h"
#include "ui/frmzendrelmain.h"
#include "ui/pagereading.h"
#include "ui/picturebutton.h"
#include "ui/resultgrid.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <unistd.h>

using morvessa::FrmIni;
using morvessa::FrmZendrelMain;

class RecordPaneTest : public QObject {
    Q_OBJECT
private slots:
    void aReadOnlyCollectionShowsItsPages();
    void unwritableFolderIsNamedInThePane();
    void pagesRunNoScriptsAndReachNothingOutside();
    void aRecordWithoutItsPageIsShownFromItsText();
    void readingKeysWorkOnAPage();
    void contextMenuItemsAllDoSomething();
    void aNewRecordOpensAtItsTop();
};

namespace {
// The main window, active, with the record page of the query 發熱 showing its marks.
FrmZendrelMain *openOnMarkedPage(const TestFolder &folder)
{
    FrmZendrelMain *main = openMainWindow(folder);
    if (!main)
        return nullptr;
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main))
        return nullptr;
    main->queryBox()->setEditText(QStringLiteral("發熱"));
    if (!main->DoSearch() ||
        !QTest::qWaitFor([main] { return paneText(main).contains(QStringLiteral("發熱")); }, 10000))
        return nullptr;
    return main;
}

// How far down the pane's page is scrolled, once the page has settled.
qreal scrolledDown(FrmZendrelMain *main)
{
    QTest::qWait(300);
    return main->readyPane()->page()->scrollPosition().y();
}

QString selectedText(FrmZendrelMain *main)
{
    return main->readyPane()->page()->selectedText();
}
} // namespace

void RecordPaneTest::aReadOnlyCollectionShowsItsPages()
{
    // The page goes to the user's own runtime folder: one the test makes.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    TestFolder folder(sampleCollection());
    // A picture beside the pages, named from a record's page as the collection's pages do.
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(folder.path() + QStringLiteral("/pic.png")));
    folder.writeFile(QStringLiteral("yao/buxu.htm"), // the newest record, shown first
                     big5(QStringLiteral("<html><head><title>補虛</title></head><body><p>補虛發熱</p>"
                                         "<img src=\"../pic.png\"></body></html>")));
    // A folder that cannot be written; as root, whom that does not stop, tmp is a file.
    if (::geteuid() == 0)
        folder.writeFile(QStringLiteral("tmp"), QByteArray());
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });

    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTest::qWait(300); // the list-all search's Page Up has come and gone
    main->queryBox()->setEditText(QStringLiteral("發熱"));
    main->resultGrid()->setRow(1);
    main->Grd1_RowColChange();
    QTRY_VERIFY2_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("補虛發熱")),
                              qPrintable(main->pagePath() + QLatin1Char(' ') +
                                         main->readyPane()->url().toString() + QLatin1Char(' ') +
                                         paneText(main).left(200)),
                              10000);
    QVERIFY(main->pagePath().startsWith(runtime.path() + QLatin1Char('/')));
    const QByteArray page = readFile(main->pagePath());
    QVERIFY(page.contains(big5(QStringLiteral("補虛<font color=red>發熱</font>"))));
    QVERIFY(
        page.contains("<base href=\"" + QUrl::fromLocalFile(folder.path() + QStringLiteral("/tmp/")).toEncoded()));
    // The picture comes from the collection's folder.
    QVariant width;
    main->readyPane()->page()->runJavaScript(QStringLiteral("document.images[0].naturalWidth"),
                                             QWebEngineScript::ApplicationWorld,
                                             [&width](const QVariant &result) { width = result; });
    QTRY_COMPARE_WITH_TIMEOUT(width.toInt(), 7, 5000);

    // Other records too; the page goes when the window closes.
    main->resultGrid()->setRow(3);
    main->Grd1_RowColChange();
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(main->resultGrid()->TextMatrix(3, 0).left(2)), 10000);
    QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("/tmp/TmpKELMAR.htm")));
    const QString ownPage = main->pagePath();
    main->close();
    QTRY_VERIFY(!QFileInfo::exists(ownPage));
    QVERIFY(recorder.messages.empty());
}

void RecordPaneTest::unwritableFolderIsNamedInThePane()
{
    // Neither the collection's folder nor the user's own can take the page.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile blocker(runtime.path() + QStringLiteral("/morvessa"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });

    TestFolder folder(sampleCollection());
    folder.writeFile(QStringLiteral("tmp"), QByteArray()); // no tmp folder can be made
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("無法寫入資料夾")), 10000);
    QVERIFY(paneText(main).contains(QDir::toNativeSeparators(folder.path())));
    QVERIFY(!main->readyPane()->url().isLocalFile());

    // Every row says the same; none shows a page written before.
    main->resultGrid()->setRow(3);
    main->Grd1_RowColChange();
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第3筆"));
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("無法寫入資料夾")), 10000);
    QVERIFY(recorder.messages.empty());
}

void RecordPaneTest::pagesRunNoScriptsAndReachNothingOutside()
{
    QTcpServer web;
    QVERIFY(web.listen(QHostAddress::LocalHost));
    const QString port = QString::number(web.serverPort());
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/outside.htm");
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>outside secret</body></html>");
    }

    TestFolder folder(sampleCollection());
    // The newest record's page, shown first.
    folder.writeFile(QStringLiteral("yao/buxu.htm"),
                     big5(QStringLiteral("<html><body><p>靜態內容</p>"
                                         "<script>document.body.innerHTML = '腳本執行了';</script>"
                                         "<img src=\"http://127.0.0.1:%1/picture.png\">"
                                         "<link rel=stylesheet href=\"http://127.0.0.1:%1/style.css\">"
                                         "</body></html>")
                              .arg(port)));
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("靜態內容")), 10000);
    QTest::qWait(500);
    QVERIFY(!paneText(main).contains(QStringLiteral("腳本執行了")));
    QVERIFY(!web.waitForNewConnection(0));
    QVERIFY(!web.hasPendingConnections());

    // Asked to show a file elsewhere on the machine, the pane stays where it was.
    main->Navigate(outside);
    QTest::qWait(500);
    QCOMPARE(main->readyPane()->url().adjusted(QUrl::RemoveQuery), QUrl::fromLocalFile(main->pagePath()));
    QVERIFY(!paneText(main).contains(QStringLiteral("outside secret")));

    // The help page of the collection still shows.
    main->Navigate(folder.path() + QStringLiteral("/Help.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("Morvessa 使用說明")), 10000);
}

REGISTER_TEST(RecordPaneTest)

void RecordPaneTest::aRecordWithoutItsPageIsShownFromItsText()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTest::qWait(300); // the list-all search's Page Up has come and gone
    const QString pageName = main->resultGrid()->TextMatrix(2, 1);
    const QString title = main->resultGrid()->TextMatrix(2, 0);
    QString relative = pageName;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QVERIFY(QFile::remove(folder.path() + QLatin1Char('/') + relative));

    // The record is shown from its text in the database, under a notice naming the page;
    // the box's words are marked in it as on a page.
    const QString term = title.left(2);
    main->queryBox()->setEditText(term);
    main->resultGrid()->setRow(2);
    main->Grd1_RowColChange();
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第2筆"));
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("無法讀取")), 10000);
    const QString text = paneText(main);
    QVERIFY(text.contains(pageName));
    QVERIFY(text.contains(QStringLiteral("檔案不存在")));
    QVERIFY(text.contains(title));
    QVERIFY2(text.size() > title.size() + pageName.size() + 60, qPrintable(text)); // the content too
    QVariant marks;
    main->readyPane()->page()->runJavaScript(
        QStringLiteral("Array.from(document.querySelectorAll('font')).filter("
                       "(e) => e.getAttribute('color') === 'red').map((e) => e.textContent).join('|')"),
        QWebEngineScript::ApplicationWorld, [&marks](const QVariant &result) { marks = result; });
    QTRY_VERIFY_WITH_TIMEOUT(marks.isValid(), 5000);
    QVERIFY2(marks.toString().startsWith(term), qPrintable(marks.toString()));

    // A readable page is shown again as usual.
    main->resultGrid()->setRow(1);
    main->Grd1_RowColChange();
    QTRY_VERIFY_WITH_TIMEOUT(!paneText(main).contains(QStringLiteral("無法讀取")), 10000);
    QVERIFY(main->readyPane()->url().isLocalFile());
    QVERIFY(recorder.messages.empty());
}

void RecordPaneTest::readingKeysWorkOnAPage()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openOnMarkedPage(folder);
    QVERIFY(main);

    // F3 and Shift+F3 select the marked terms in turn, wherever the focus is.
    main->resultGrid()->SetFocus();
    QTest::keyClick(main->resultGrid(), Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(selectedText(main), QStringLiteral("發熱"), 5000);
    // A new page, with nothing selected. Until it has loaded, the old one may still answer.
    QSignalSpy loaded(main->readyPane(), &QWebEngineView::loadFinished);
    main->Navigate(main->pagePath());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 10000);
    QVERIFY(selectedText(main).isEmpty());
    QVERIFY(paneText(main).contains(QStringLiteral("發熱")));
    QTest::keyClick(main->resultGrid(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(selectedText(main), QStringLiteral("發熱"), 5000);

    // Ctrl+F opens the find bar on its text field; typing finds and counts.
    QTest::keyClick(main->resultGrid(), Qt::Key_F, Qt::ControlModifier);
    QWidget *bar = main->reading()->findBar();
    QVERIFY(bar->isVisible());
    QTRY_VERIFY(main->reading()->findField()->hasFocus());
    // Where the first match is depends on what was selected when the search began; the
    // count and the step to the next one do not.
    const QRegularExpression counted(QStringLiteral("^第(\\d+)處，共(\\d+)處$"));
    main->reading()->findField()->setText(QStringLiteral("發熱"));
    QTRY_VERIFY_WITH_TIMEOUT(counted.match(main->reading()->findCount()->text()).hasMatch(), 5000);
    const QRegularExpressionMatch first = counted.match(main->reading()->findCount()->text());
    const int active = first.captured(1).toInt(), matches = first.captured(2).toInt();
    main->reading()->find(true);
    QTRY_COMPARE_WITH_TIMEOUT(main->reading()->findCount()->text(),
                              QStringLiteral("第%1處，共%2處").arg(active % matches + 1).arg(matches), 5000);
    main->reading()->findField()->setText(QStringLiteral("沒有這段文字"));
    QTRY_COMPARE_WITH_TIMEOUT(main->reading()->findCount()->text(), QStringLiteral("找不到"), 5000);
    // Another page with the bar open: the count is that page's, not the one before.
    main->reading()->findField()->setText(QStringLiteral("發熱"));
    QTRY_VERIFY_WITH_TIMEOUT(counted.match(main->reading()->findCount()->text()).hasMatch(), 5000);
    folder.writeFile(QStringLiteral("other.htm"), QByteArrayLiteral("<p>other page</p>"));
    loaded.clear();
    main->Navigate(folder.path() + QStringLiteral("/other.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(main->reading()->findCount()->text(), QStringLiteral("找不到"), 5000);
    // Esc in the find bar closes it; the next goes back to the query box as anywhere else.
    QVERIFY(main->reading()->findField()->hasFocus());
    QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(!main->queryBox()->hasFocus());
    QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(main->queryBox()->hasFocus());

    // Zoom keys, kept when another page is shown.
    const struct {
        Qt::Key key;
        double zoom;
    } steps[] = {{Qt::Key_Equal, 1.1}, {Qt::Key_Equal, 1.25}, {Qt::Key_Minus, 1.1},
                 {Qt::Key_0, 1.0},     {Qt::Key_Minus, 0.9},  {Qt::Key_Minus, 0.8}};
    for (const auto &step : steps) {
        QTest::keyClick(main->resultGrid(), step.key, Qt::ControlModifier);
        QCOMPARE(main->readyPane()->zoomFactor(), step.zoom);
    }
    main->resultGrid()->setRow(2);
    main->Grd1_RowColChange();
    QTest::qWait(500);
    QCOMPARE(main->readyPane()->zoomFactor(), 0.8);
    main->reading()->zoom(0);
    QVERIFY(recorder.messages.empty());
}

void RecordPaneTest::contextMenuItemsAllDoSomething()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openOnMarkedPage(folder);
    QVERIFY(main);
    main->readyPane();
    const auto actionNamed = [main](const QString &text) -> QAction * {
        QMenu *menu = main->reading()->makeContextMenu(main);
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    {
        std::unique_ptr<QMenu> menu(main->reading()->makeContextMenu(nullptr));
        QStringList texts;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("複製"), QStringLiteral("全選"), QStringLiteral("尋找…"),
                                     QStringLiteral("放大"), QStringLiteral("縮小"), QStringLiteral("原始大小")}));
        QVERIFY(!menu->actions().constFirst()->isEnabled()); // nothing selected: nothing to copy
        // Each entry shows its keys.
        QStringList keys;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                keys << action->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(keys,
                 (QStringList{QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+F"),
                              QStringLiteral("Ctrl+="), QStringLiteral("Ctrl+-"), QStringLiteral("Ctrl+0")}));
    }

    actionNamed(QStringLiteral("全選"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(selectedText(main).contains(QStringLiteral("發熱")), 5000);
    QGuiApplication::clipboard()->clear();
    QAction *copy = actionNamed(QStringLiteral("複製"));
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(QStringLiteral("發熱")), 5000);

    actionNamed(QStringLiteral("尋找…"))->trigger();
    QVERIFY(main->reading()->findBar()->isVisible());
    const struct {
        const char *item;
        double zoom;
    } zooms[] = {{"放大", 1.1}, {"原始大小", 1.0}, {"縮小", 0.9}, {"原始大小", 1.0}};
    for (const auto &step : zooms) {
        actionNamed(QString::fromUtf8(step.item))->trigger();
        QCOMPARE(main->readyPane()->zoomFactor(), step.zoom);
    }
    QVERIFY(recorder.messages.empty());
}

#include "recordpane_test.moc"

void RecordPaneTest::aNewRecordOpensAtItsTop()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTest::qWait(300); // the list-all search's Page Up has come and gone
    // Long pages for the first three records, the third shorter than the first.
    for (int row = 1; row <= 3; ++row) {
        QString name = main->resultGrid()->TextMatrix(row, 1);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString body = QStringLiteral("<html><body><h1>第%1頁的標題</h1>").arg(row);
        for (int line = 0; line < (row == 3 ? 60 : 200); ++line)
            body += QStringLiteral("<p>第%1行</p>").arg(line);
        folder.writeFile(name, big5(body + QStringLiteral("</body></html>")));
    }
    QSignalSpy loaded(main->readyPane(), &QWebEngineView::loadFinished);
    const auto show = [&](int row) {
        loaded.clear();
        main->resultGrid()->setRow(row);
        main->Grd1_RowColChange();
        return QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000) &&
               QTest::qWaitFor([&] { return paneText(main).contains(QStringLiteral("第%1頁").arg(row)); }, 5000);
    };
    const auto scrollFar = [&] {
        main->readyPane()->page()->runJavaScript(QStringLiteral("window.scrollTo(0, 100000)"),
                                                 QWebEngineScript::ApplicationWorld);
        return QTest::qWaitFor([&] { return main->readyPane()->page()->scrollPosition().y() > 500; }, 5000);
    };

    QVERIFY(show(1));
    QVERIFY(scrollFar());
    QVERIFY(show(2)); // another record: its top, not the depth the first was read to
    QCOMPARE(scrolledDown(main), 0.0);
    QVERIFY(scrollFar());
    QVERIFY(show(3)); // nor the bottom of a shorter page
    QCOMPARE(scrolledDown(main), 0.0);
    QVERIFY(scrollFar());
    QVERIFY(show(3)); // the same record chosen again starts at its top as well
    QCOMPARE(scrolledDown(main), 0.0);
    QVERIFY(recorder.messages.empty());
}
