#include "fixtures.h"

#include "search/queryanalysis.h"
#include "ui/collectionpane.h"
#include "ui/frmini.h"
#include "ui/frmzendrelmain.h"
#include "ui/pagereading.h"
#include "ui/picturebutton.h"
#include "ui/resultgrid.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using morvessa::FrmIni;
using morvessa::FrmZendrelMain;
using morvessa::MessageKind;

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void sampleCollectionOpensOnItsNewestRecord();
    void arrowKeysWalkTheList();
    void theWindowGrowsWithItsUser();
    void everyControlHasANameForAScreenReader();
    void enterRunsTheQuery();
    void nothingFoundKeepsTheList();
    void failingQueryKeepsTheList();
    void headerRowBringsBackTheStartWindow();
    void operatorModesLeaveTheStartWindowAlone();
    void samePageIsReadAfresh();
    void closingDeletesTheRecordPage();
    void emptyTable();
    void missingDatabase();
    void waitCursorWhileLoadingAndSearching();
    void enterOnTheQueryButtonOpensAtOnceWithThePreparedPane();
};

namespace {
QByteArray sourcePage(const QString &folder, const QString &pageName)
{
    QString relative = pageName;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return readFile(folder + QLatin1Char('/') + relative);
}
} // namespace

void MainWindowTest::sampleCollectionOpensOnItsNewestRecord()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QVERIFY(recorder.messages.empty());
    QVERIFY(main->isVisible());
    QVERIFY(!FrmIni::loaded());

    QCOMPARE(main->windowTitle(), QStringLiteral("Morvessa-目錄瀏覽 & 關鍵字搜尋"));
    QCOMPARE(main->searchButton()->accessibleName(), QStringLiteral("搜尋"));
    QCOMPARE(main->pos(), QPoint(0, 0));
    QCOMPARE(main->size(), morvessa::clientSizeForOuterTwips(12120, 9100));
    QCOMPARE(main->resultGrid()->Rows(), 31);
    QCOMPARE(main->resultGrid()->TextMatrix(0, 0), QStringLiteral(" 內容標題 或 查詢結果"));
    QCOMPARE(main->resultGrid()->TextMatrix(0, 1), QStringLiteral("位置"));
    QVERIFY(main->resultGrid()->TextMatrix(1, 0).startsWith(QStringLiteral("補虛藥"))); // 2008-11-27
    QVERIFY(main->resultGrid()->TextMatrix(30, 0).startsWith(QStringLiteral("白芍")));  // 1996-06-18
    QCOMPARE(main->resultGrid()->ColWidth(1), 0);
    QCOMPARE(main->resultGrid()->model()->columnCount(), 1); // the page names are not shown
    QCOMPARE(main->resultGrid()->Left(), 200);
    QCOMPARE(main->queryBox()->x(), main->resultGrid()->x());
    QCOMPARE(main->SearchMode(), QStringLiteral("mod1"));
    QCOMPARE(main->sqlText(), QStringLiteral("select subject,htm from  maindata order by date desc"));
    QCOMPARE(main->queryBox()->count(), 3);
    QCOMPARE(main->queryBox()->itemText(1), QStringLiteral("條件存取"));
    QCOMPARE(main->queryBox()->itemText(2), QStringLiteral("條件清除"));

    QCOMPARE(main->resultGrid()->Row(), 1);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
    QCOMPARE(main->pagePath(), folder.path() + QStringLiteral("/tmp/TmpKELMAR.htm"));
    // The pane starts by itself once the window with its list is painted, and then shows
    // the page it was asked for before.
    QTRY_VERIFY_WITH_TIMEOUT(main->reading() && main->pagePane()->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(main->readyPane()->url().adjusted(QUrl::RemoveQuery),
                              QUrl::fromLocalFile(main->pagePath()), 10000);
    QCOMPARE(readFile(main->pagePath()), sourcePage(folder.path(), main->resultGrid()->TextMatrix(1, 1)));

    // The posted Page Up arrives once the event loop runs: still row 1.
    QTest::qWait(50);
    QCOMPARE(main->resultGrid()->Row(), 1);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
    QVERIFY(!FrmIni::loaded());
}

void MainWindowTest::arrowKeysWalkTheList()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QVERIFY(QTest::qWaitForWindowActive(main));
    main->resultGrid()->SetFocus();

    QTest::keyClick(main->resultGrid(), Qt::Key_Down);
    QTest::keyClick(main->resultGrid(), Qt::Key_Down);
    QCOMPARE(main->resultGrid()->Row(), 3);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第3筆"));
    QCOMPARE(readFile(main->pagePath()), sourcePage(folder.path(), main->resultGrid()->TextMatrix(3, 1)));
    QTest::keyClick(main->resultGrid(), Qt::Key_Up);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第2筆"));
    QCOMPARE(readFile(main->pagePath()), sourcePage(folder.path(), main->resultGrid()->TextMatrix(2, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(main->readyPane()->url().adjusted(QUrl::RemoveQuery),
                              QUrl::fromLocalFile(main->pagePath()), 10000);
    QVERIFY(recorder.messages.empty());
}

void MainWindowTest::theWindowGrowsWithItsUser()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(main->reading(), 10000);
    // The laid-out size comes first; the window is no fixed size.
    const QSize laidOut = morvessa::clientSizeForOuterTwips(12120, 9100);
    QCOMPARE(main->size(), laidOut);
    QVERIFY(main->maximumSize().width() > laidOut.width() && main->maximumSize().height() > laidOut.height());
    const QRect box = main->queryBox()->geometry(), label = main->recordLabel()->geometry(),
                button = main->searchButton()->geometry();
    const QRect grid = main->resultGrid()->geometry(), pane = main->pagePane()->geometry();
    const QRect bar = main->reading()->findBar()->geometry();

    // Larger: the list grows in height, the pane takes the rest, the rest stays.
    main->resize(laidOut + QSize(400, 300));
    QTRY_COMPARE(main->size(), laidOut + QSize(400, 300));
    QCOMPARE(main->resultGrid()->geometry(), grid.adjusted(0, 0, 0, 300));
    QCOMPARE(main->pagePane()->geometry(), pane.adjusted(0, 0, 400, 300));
    QCOMPARE(main->reading()->findBar()->geometry(), bar.translated(0, 300).adjusted(0, 0, 400, 0));
    QCOMPARE(main->queryBox()->geometry(), box);
    QCOMPARE(main->recordLabel()->geometry(), label);
    QCOMPARE(main->searchButton()->geometry(), button);
    // Rows go on showing the record chosen.
    main->resultGrid()->setRow(2);
    main->Grd1_RowColChange();
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第2筆"));

    // A record number of seven digits fits its label whole.
    main->resultGrid()->setDataSource(std::make_shared<GeneratedRows>(3118550));
    main->resultGrid()->setRow(3118550);
    main->Grd1_RowColChange();
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第3118550筆"));
    QVERIFY(main->recordLabel()->fontMetrics().horizontalAdvance(main->recordLabel()->text()) <=
            main->recordLabel()->contentsRect().width());

    // Back to the laid-out size, everything is where it was laid out.
    main->resize(laidOut);
    QTRY_COMPARE(main->pagePane()->geometry(), pane);
    QCOMPARE(main->resultGrid()->geometry(), grid);
    QVERIFY(recorder.messages.empty());
}

void MainWindowTest::everyControlHasANameForAScreenReader()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(main->reading(), 10000);
    const auto said = [](QObject *control, QAccessible::Text what) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
        return face ? face->text(what) : QString();
    };
    // The query box's field has its own name, empty or not (the box itself reads out its
    // text, as the toolkit has it); each control a name and a description.
    for (const QString &text : {QString(), QStringLiteral("桂枝")}) {
        main->queryBox()->setEditText(text);
        QCOMPARE(said(main->queryBox()->lineEdit(), QAccessible::Name), QStringLiteral("查詢"));
        QCOMPARE(said(main->queryBox()->lineEdit(), QAccessible::Value), text);
    }
    const QList<QWidget *> controls{main->queryBox(),   main->searchButton(), main->recordLabel(),
                                    main->resultGrid(), main->pagePane(),     main->reading()->findField()};
    for (QWidget *control : controls) {
        QVERIFY2(!said(control, QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        QVERIFY2(!said(control, QAccessible::Description).isEmpty(), qPrintable(control->objectName()));
    }
    QCOMPARE(said(main->resultGrid(), QAccessible::Name), QStringLiteral("查詢結果"));
    // The titles alone: the hidden page names are not read out.
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(main->resultGrid())->tableInterface();
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), main->resultGrid()->TextMatrix(1, 0));
}

void MainWindowTest::enterRunsTheQuery()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QVERIFY(QTest::qWaitForWindowActive(main));

    pressEnter(main, QStringLiteral("  發熱 "));
    QVERIFY(recorder.messages.empty());
    QCOMPARE(main->queryBox()->currentText(), QStringLiteral("發熱"));
    QCOMPARE(main->SearchMode(), QStringLiteral("mod3a"));
    QCOMPARE(main->resultGrid()->Rows(), 17);
    QCOMPARE(main->resultGrid()->Row(), 1);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
    QCOMPARE(QApplication::focusWidget(), main->resultGrid());
    QVERIFY(readFile(main->pagePath()).contains(big5(QStringLiteral("<font color=red>發熱</font>"))));

    // Both terms of an all-terms query are marked; the operator is not.
    pressEnter(main, QStringLiteral("-發熱 頭痛"));
    QCOMPARE(main->SearchMode(), QStringLiteral("mod3"));
    QVERIFY(main->resultGrid()->Rows() > 1 && main->resultGrid()->Rows() < 17);
    const QByteArray page = readFile(main->pagePath());
    QVERIFY(page.contains(big5(QStringLiteral("<font color=red>發熱</font>"))));
    QVERIFY(page.contains(big5(QStringLiteral("<font color=red>頭痛</font>"))));

    // An empty query from the shown window lists everything: the grid takes the focus,
    // walks down a page and, once the search has returned, back up to row 1.
    QSignalSpy rowChanges(main->resultGrid(), &morvessa::ResultGrid::RowColChange);
    pressEnter(main, QStringLiteral("   "));
    QCOMPARE(main->SearchMode(), QStringLiteral("mod1"));
    QCOMPARE(main->resultGrid()->Rows(), 31);
    QCOMPARE(rowChanges.count(), 1); // the Page Down
    QVERIFY(main->resultGrid()->Row() > 1);
    QTRY_COMPARE(main->resultGrid()->Row(), 1);
    QCOMPARE(rowChanges.count(), 2); // the Page Up
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
    QCOMPARE(readFile(main->pagePath()), sourcePage(folder.path(), main->resultGrid()->TextMatrix(1, 1)));

    // Typing is not completed from the list: 條 stays 條, not 條件存取.
    main->queryBox()->setEditText(QString());
    main->queryBox()->setFocus();
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("條"));
    QCoreApplication::sendEvent(main->queryBox(), &typed);
    QCOMPARE(main->queryBox()->currentText(), QStringLiteral("條"));

    // The search button runs the same search.
    main->queryBox()->setEditText(QStringLiteral("脾胃"));
    main->searchButton()->click();
    QCOMPARE(main->resultGrid()->Rows(), 21);
    QVERIFY(recorder.messages.empty());
}

void MainWindowTest::nothingFoundKeepsTheList()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    pressEnter(main, QStringLiteral("發熱"));
    main->resultGrid()->setRow(4);
    main->Grd1_RowColChange();
    const QByteArray pageBefore = readFile(main->pagePath());

    const struct {
        QString query;
        QString message;
    } cases[] = {
        {QStringLiteral("-無此詞彙"), QStringLiteral(" 全文檢索搜尋　[ 無此詞彙 ]　資料不存在")},
        {QStringLiteral("+"), QStringLiteral(" 全文檢索搜尋　[  ]　資料不存在")},
        {QStringLiteral("a'b"), QStringLiteral(" 全文檢索搜尋　[ a'&chr(39)&'b ]　資料不存在")},
    };
    for (const auto &c : cases) {
        recorder.messages.clear();
        pressEnter(main, c.query);
        QCOMPARE(recorder.messages.size(), size_t(1));
        QCOMPARE(recorder.messages.at(0).text, c.message);
        QCOMPARE(recorder.messages.at(0).kind, MessageKind::Plain);
        QCOMPARE(main->resultGrid()->Rows(), 17);
        QCOMPARE(main->resultGrid()->Row(), 4);
        QCOMPARE(main->SearchMode(), QStringLiteral("mod3a"));
        QCOMPARE(main->recordLabel()->text(), QStringLiteral("第4筆"));
        QCOMPARE(readFile(main->pagePath()), pageBefore);
    }
}

void MainWindowTest::failingQueryKeepsTheList()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    // An unclosed "[" is no pattern the engine accepts.
    pressEnter(main, QStringLiteral("[發熱"));
    QCOMPARE(recorder.messages.size(), size_t(1));
    QCOMPARE(recorder.messages.at(0).kind, MessageKind::Failure);
    QVERIFY(!recorder.messages.at(0).text.isEmpty());
    QCOMPARE(main->resultGrid()->Rows(), 31);
    QCOMPARE(main->SearchMode(), QStringLiteral("mod1"));
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
    QVERIFY(main->isVisible());

    // The program goes on: the next search works.
    pressEnter(main, QStringLiteral("發熱"));
    QCOMPARE(main->resultGrid()->Rows(), 17);
    QCOMPARE(recorder.messages.size(), size_t(1));
}

void MainWindowTest::headerRowBringsBackTheStartWindow()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QVERIFY(!FrmIni::loaded());

    main->resultGrid()->setRow(0);
    main->Grd1_RowColChange();
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第0筆"));
    QVERIFY(FrmIni::loaded());
    QVERIFY(FrmIni::loaded()->isVisible());
    // "位置" names no page: the pane shows an empty page.
    QCOMPARE(readFile(main->pagePath()), QByteArray());

    main->resultGrid()->setRow(2);
    main->Grd1_RowColChange();
    QVERIFY(!FrmIni::loaded());
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第2筆"));
    QVERIFY(recorder.messages.empty());
}

void MainWindowTest::operatorModesLeaveTheStartWindowAlone()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    pressEnter(main, QStringLiteral("+汗出 咳嗽"));
    QCOMPARE(main->SearchMode(), QStringLiteral("mod4"));
    main->resultGrid()->setRow(0);
    main->Grd1_RowColChange();
    QVERIFY(!FrmIni::loaded());
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第0筆"));

    FrmIni::Show(folder.collection());
    main->resultGrid()->setRow(1);
    main->Grd1_RowColChange();
    QVERIFY(FrmIni::loaded() && FrmIni::loaded()->isVisible());
    QVERIFY(readFile(main->pagePath()).contains(big5(QStringLiteral("<font color=red>"))));
}

void MainWindowTest::samePageIsReadAfresh()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("補虛藥")), 10000);

    // The record's page changes on disk; showing the same row again shows the change,
    // although the pane is pointed at the same file as before. The new page declares no
    // character set: it is read as Big5.
    folder.writeFile(QStringLiteral("yao/buxu.htm"),
                     big5(QStringLiteral("<html><body>改寫後的頁面</body></html>")));
    main->Grd1_RowColChange();
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("改寫後的頁面")), 10000);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第1筆"));
}

void MainWindowTest::closingDeletesTheRecordPage()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    const QString page = main->pagePath();
    QVERIFY(QFile::exists(page));
    main->close();
    QVERIFY(!FrmZendrelMain::loaded());
    QVERIFY(!QFile::exists(page));
    QVERIFY(QDir(folder.path() + QStringLiteral("/tmp")).exists());
}

void MainWindowTest::emptyTable()
{
    TestFolder folder(testData(QStringLiteral("empty")));
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QCOMPARE(recorder.messages.size(), size_t(1));
    QCOMPARE(recorder.messages.at(0).text, QStringLiteral(" 全文檢索搜尋　[  ]　資料不存在"));
    QCOMPARE(recorder.messages.at(0).kind, MessageKind::Plain);
    QVERIFY(!recorder.messages.at(0).waitCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(main->isVisible());
    // The folder has no Help.htm: the program's own help, not the engine's error page.
    QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("/Help.htm")));
    QTRY_VERIFY_WITH_TIMEOUT(paneText(main).contains(QStringLiteral("使用說明")), 10000);
    QVERIFY(paneText(main).contains(QStringLiteral("發熱 頭痛")));
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第100000筆"));
    QCOMPARE(main->resultGrid()->Rows(), 2);
    QCOMPARE(main->resultGrid()->TextMatrix(0, 0), QStringLiteral("內容標題 或 查詢結果"));
    QCOMPARE(main->SearchMode(), QString());
    QVERIFY(FrmIni::loaded());
    QVERIFY(FrmIni::loaded()->isVisible());

    // The query button again only shows the window: no second load, no second search.
    FrmIni::loaded()->queryButton()->click();
    QCOMPARE(FrmZendrelMain::loaded(), main);
    QCOMPARE(recorder.messages.size(), size_t(1));
}

void MainWindowTest::missingDatabase()
{
    // No database, and one that is no database at all.
    for (const QByteArray &database : {QByteArray(), QByteArrayLiteral("not an Access database")}) {
        TestFolder folder;
        if (!database.isEmpty())
            folder.writeFile(QStringLiteral("jst.mdb"), database);
        Recorder recorder;
        // The message names the file and what to do; the user stays on the start window.
        QVERIFY(!openMainWindow(folder));
        QCOMPARE(recorder.messages.size(), size_t(1));
        QCOMPARE(recorder.messages.at(0).kind, MessageKind::Failure);
        QVERIFY(recorder.messages.at(0).text.contains(QStringLiteral("jst.mdb")));
        QVERIFY(recorder.messages.at(0).text.contains(QStringLiteral("進入檢索")));
        QTRY_VERIFY(!FrmZendrelMain::loaded());
        QVERIFY(FrmIni::loaded() && FrmIni::loaded()->isVisible());

        // The button tries again, and says so again.
        FrmIni::loaded()->queryButton()->click();
        QCOMPARE(recorder.messages.size(), size_t(2));
        QTRY_VERIFY(!FrmZendrelMain::loaded());
        QVERIFY(FrmIni::loaded()->isVisible());

        // Without a collection nothing is written into the folder: no tmp, no lock, no page.
        const QStringList left =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, database.isEmpty() ? QStringList() : QStringList{QStringLiteral("jst.mdb")});
        closeAllWindows();
    }
}

namespace {
// The cursor the program shows over its windows now: the wait cursor or the ordinary one.
bool waitCursorShown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}
} // namespace

void MainWindowTest::waitCursorWhileLoadingAndSearching()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmIni::Show(folder.collection());
    FrmIni *start = FrmIni::loaded();
    QVERIFY(start);

    // Opening the main window: the first search hides the start window, inside the load.
    std::vector<bool> cursors;
    struct HideWatch : QObject {
        std::vector<bool> *seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Hide)
                seen->push_back(waitCursorShown());
            return false;
        }
    } watch;
    watch.seen = &cursors;
    start->installEventFilter(&watch);
    start->queryButton()->click();
    FrmZendrelMain *main = FrmZendrelMain::loaded();
    QVERIFY(main);
    QCOMPARE(cursors, std::vector<bool>{true});
    QVERIFY(!QGuiApplication::overrideCursor());

    // A search binds its rows under the wait cursor.
    cursors.clear();
    connect(main->resultGrid()->gridModel(), &QAbstractItemModel::modelReset, &watch,
            [&cursors] { cursors.push_back(waitCursorShown()); });
    pressEnter(main, QStringLiteral("發熱"));
    QCOMPARE(cursors, std::vector<bool>{true});
    QVERIFY(!QGuiApplication::overrideCursor());

    // A message on the way waits for the user with the ordinary cursor; a failure leaves
    // no wait cursor behind.
    pressEnter(main, QStringLiteral("無此字樣"));
    pressEnter(main, QStringLiteral("[發熱"));
    QCOMPARE(recorder.messages.size(), size_t(2));
    QVERIFY(!recorder.messages.at(0).waitCursor);
    QVERIFY(!recorder.messages.at(1).waitCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void MainWindowTest::enterOnTheQueryButtonOpensAtOnceWithThePreparedPane()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmIni::Show(folder.collection());
    FrmIni *start = FrmIni::loaded();
    QVERIFY(QTest::qWaitForWindowActive(start));
    // While the start window waits, the browser pane is made ready for the main window.
    QTRY_VERIFY(morvessa::CollectionPane::prepared());
    const morvessa::CollectionPane *pane = morvessa::CollectionPane::prepared();

    QTest::keyClick(start->queryButton(), Qt::Key_Return);
    FrmZendrelMain *main = FrmZendrelMain::loaded(); // no event loop in between
    QVERIFY(main);
    QVERIFY(main->readyPane()->page() == pane);
    QVERIFY(!morvessa::CollectionPane::prepared());
    QCOMPARE(main->resultGrid()->Rows(), 31);
    QVERIFY(recorder.messages.empty());
}

REGISTER_TEST(MainWindowTest)

#include "mainwindow_test.moc"
