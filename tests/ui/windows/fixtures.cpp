/*
 * Shared helpers for the window tests: folder paths built from build-time macros, a generated row
 * source that counts how many cells are read, Big5 encoding, a blocking read of the page pane's
 * text, opening the main window through the start window, typing a query and pressing Enter, and
 * reading a whole file.
 */
#include "fixtures.h"

#include "text/big5.h"
#include "ui/frmini.h"
#include "ui/frmzendrelmain.h"
#include "ui/picturebutton.h"

#include <QComboBox>
#include <QFile>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

QString sampleCollection()
{
    return QStringLiteral(MORVESSA_SAMPLE);
}

QString testData(const QString &name)
{
    return QStringLiteral(MORVESSA_TEST_DATA) + QLatin1Char('/') + name;
}

QString GeneratedRows::text(int row, int col) const
{
    ++cellsRead;
    // Rows are zero-based here, so row 0 gives "第1篇" in column 0 and "p\1.htm" in column 1; each
    // call also raises cellsRead, which the grid tests use to count reads.
    return col == 0 ? QStringLiteral("第%1篇").arg(row + 1) : QStringLiteral("p\\%1.htm").arg(row + 1);
}

QByteArray big5(const QString &text)
{
    return morvessa::big5Encode(text);
}

QString paneText(morvessa::FrmZendrelMain *main)
{
    QString text;
    bool done = false;
    // toPlainText answers through its callback later, so qWaitFor keeps the event loop running for
    // up to 5000 ms until the callback has set done.
    main->readyPane()->page()->toPlainText([&](const QString &plain) {
        text = plain;
        done = true;
    });
    // A pane that never answers leaves the text empty, which the caller's comparison reports.
    if (!QTest::qWaitFor([&done] { return done; }, 5000))
        return QString();
    return text;
}

morvessa::FrmZendrelMain *openMainWindow(const TestFolder &folder,
                                         std::shared_ptr<const morvessa::VariantTable> variants)
{
    using morvessa::FrmIni;
    FrmIni::Show(folder.collection(), std::move(variants));
    // A start window that did not load gives nullptr here.
    if (!FrmIni::loaded())
        return nullptr;
    FrmIni::loaded()->queryButton()->click();
    // The query button's click is what opens the main window.
    return morvessa::FrmZendrelMain::loaded();
}

void pressEnter(morvessa::FrmZendrelMain *main, const QString &query)
{
    main->queryBox()->setFocus();
    main->queryBox()->setEditText(query);
    QTest::keyClick(main->queryBox(), Qt::Key_Return);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
