// The windows started in variant search (morvessa --variants): simplified, traditional and
// variant forms found alike, every form found marked, the mode in the title; and the
// program as it always was without it.
#include "fixtures.h"

#include "search/queryanalysis.h"
#include "search/searchrun.h"
#include "text/variants.h"
#include "ui/frmini.h"
#include "ui/frmzendrelmain.h"
#include "ui/logic/startoptions.h"
#include "ui/picturebutton.h"
#include "ui/resultgrid.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using morvessa::FrmIni;
using morvessa::FrmZendrelMain;
using morvessa::StartOptions;

// Runs the main window with and without variant search on the sample collection and compares its
// grid with runSearch on the same collection, so the window and the search run outside it must
// agree.
class VariantSearchTest : public QObject {
    Q_OBJECT
private slots:
    void startOptions();
    void simplifiedQueryFindsAndMarksTheTraditionalForm();
    void everyQueryFindsWhatTheTerminalSearchFinds();
    void withoutTheModeNothingChanges();
    void unreadableDictionariesFallBackToExactSearch();
};

namespace {

// Reads column 0 from row 1 onward, leaving row 0 out, so an empty result gives an empty list like
// searchTitles does.
QStringList gridTitles(FrmZendrelMain *main)
{
    QStringList titles;
    for (int row = 1; row < main->resultGrid()->Rows(); ++row)
        titles << main->resultGrid()->TextMatrix(row, 0);
    return titles;
}

// What morvessa-query finds for the query in folder's collection, in its order.
QStringList searchTitles(const TestFolder &folder, const QString &query, morvessa::Matching matching)
{
    // A null result and one that found nothing both give an empty list.
    const auto searched = morvessa::runSearch(folder.collection(), morvessa::analyseQuery(query), matching);
    QStringList titles;
    if (searched && searched->found())
        for (int row = 0; row < searched->rows->count(); ++row)
            titles << searched->rows->text(row, 0);
    return titles;
}

// The main window title without variant search; the variant mode appends a suffix to it.
const QString kTitle = QStringLiteral("Morvessa-目錄瀏覽 & 關鍵字搜尋");

} // namespace

// Only the exact --variants turns the mode on: --variant does not, anything after -- is not read
// as an option, other options and plain words are passed over, and a help or version request wins
// over --variants.
void VariantSearchTest::startOptions()
{
    const struct {
        QStringList arguments;
        StartOptions::Action action;
        bool variants;
    } cases[] = {
        {{}, StartOptions::Run, false},
        {{QStringLiteral("--variants")}, StartOptions::Run, true},
        // Qt's and the browser engine's own options are theirs, wherever they stand.
        {{QStringLiteral("--no-sandbox"), QStringLiteral("--variants"), QStringLiteral("x")},
         StartOptions::Run,
         true},
        {{QStringLiteral("--variant")}, StartOptions::Run, false},
        {{QStringLiteral("--"), QStringLiteral("--variants")}, StartOptions::Run, false},
        {{QStringLiteral("--variants"), QStringLiteral("-h")}, StartOptions::ShowHelp, false},
        {{QStringLiteral("--help")}, StartOptions::ShowHelp, false},
        {{QStringLiteral("-v")}, StartOptions::ShowVersion, false},
        {{QStringLiteral("--version")}, StartOptions::ShowVersion, false},
    };
    for (const auto &c : cases) {
        const StartOptions options = morvessa::parseStartOptions(c.arguments);
        QCOMPARE(options.action, c.action);
        // The variants flag is compared only for Run; for help and version the text to print must
        // be non-empty instead.
        if (c.action == StartOptions::Run)
            QCOMPARE(options.variants, c.variants);
        else
            QVERIFY(!options.text.isEmpty());
    }
    // The help text must mention the new option.
    QVERIFY(morvessa::parseStartOptions({QStringLiteral("--help")}).text.contains(QStringLiteral("--variants")));
}

// A simplified query in variant mode must give exactly the grid an exact search for the
// traditional form gives, and each page shows the traditional form marked in red, written in Big5.
void VariantSearchTest::simplifiedQueryFindsAndMarksTheTraditionalForm()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    // chooseVariantSearch decides the mode from the loaded table; openMainWindow then starts the
    // window with that choice.
    const auto chosen = FrmZendrelMain::chooseVariantSearch(morvessa::variantTable());
    FrmZendrelMain *main = openMainWindow(folder, chosen);
    QVERIFY(main);
    QVERIFY(main->searchesVariants());
    QCOMPARE(main->windowTitle(), kTitle + QStringLiteral("（異體字）"));
    // Beside the query too.
    const QList<QAction *> signs = main->queryBox()->lineEdit()->actions();
    // A single action on the query line is the visible sign of the mode.
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs.first()->text(), QStringLiteral("異體字"));
    QVERIFY(signs.first()->isVisible());

    pressEnter(main, QStringLiteral("发热"));
    QVERIFY(recorder.messages.empty());
    QCOMPARE(main->queryBox()->currentText(), QStringLiteral("发热")); // the query stays as typed
    const QStringList traditional = searchTitles(folder, QStringLiteral("發熱"), morvessa::Matching::Exact);
    QVERIFY(!traditional.isEmpty());
    QCOMPARE(gridTitles(main), traditional);
    QVERIFY(readFile(main->pagePath()).contains(big5(QStringLiteral("<font color=red>發熱</font>"))));
    // Another row: its page too.
    QTest::keyClick(main->resultGrid(), Qt::Key_Down);
    QCOMPARE(main->recordLabel()->text(), QStringLiteral("第2筆"));
    QVERIFY(readFile(main->pagePath()).contains(big5(QStringLiteral("<font color=red>發熱</font>"))));

    // Nothing found: the message names the query as typed, not its folded form.
    pressEnter(main, QStringLiteral("-无此词汇"));
    QCOMPARE(recorder.messages.size(), size_t(1));
    QCOMPARE(recorder.messages.at(0).text, QStringLiteral(" 全文檢索搜尋　[ 无此词汇 ]　資料不存在"));
    // The failed search leaves the grid as it was.
    QCOMPARE(gridTitles(main), traditional);
}

// Variant-mode grids must equal runSearch with Matching::Variants for the opening list and for
// queries with - and + signs, an underscore and only spaces; each expected list must be non-empty
// so that two empty lists cannot pass.
void VariantSearchTest::everyQueryFindsWhatTheTerminalSearchFinds()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    const auto chosen = FrmZendrelMain::chooseVariantSearch(morvessa::variantTable());
    FrmZendrelMain *main = openMainWindow(folder, chosen);
    QVERIFY(main);
    // The list-all of the load step.
    QCOMPARE(gridTitles(main), searchTitles(folder, QString(), morvessa::Matching::Variants));

    const QString queries[] = {QStringLiteral("-发热 头痛"), QStringLiteral("+脉 咳嗽"), QStringLiteral("脾_气"),
                               QStringLiteral("  ")};
    for (const QString &query : queries) {
        const QStringList expected = searchTitles(folder, query, morvessa::Matching::Variants);
        QVERIFY2(!expected.isEmpty(), qPrintable(query));
        pressEnter(main, query);
        QCOMPARE(gridTitles(main), expected);
    }
    // Run with the button, then chosen again from the box's history.
    main->queryBox()->setEditText(QStringLiteral("头痛"));
    // The button run and a later pick from the box's history must give the same rows, equal to an
    // exact search for the traditional form.
    main->searchButton()->click();
    const QStringList headache = gridTitles(main);
    QCOMPARE(headache, searchTitles(folder, QStringLiteral("頭痛"), morvessa::Matching::Exact));
    // An empty query in between changes the grid, so the next comparison shows that the history
    // pick ran the search again.
    pressEnter(main, QString());
    main->queryBox()->setCurrentIndex(main->queryBox()->findText(QStringLiteral("头痛")));
    QTest::keyClick(main->queryBox(), Qt::Key_Return);
    QCOMPARE(gridTitles(main), headache);
    QVERIFY(readFile(main->pagePath()).contains(big5(QStringLiteral("<font color=red>頭痛</font>"))));
    QVERIFY(recorder.messages.empty());
}

// Without the mode the simplified query is searched as typed: nothing is found, the message quotes
// it, and the SQL holds a plain like pattern on it.
void VariantSearchTest::withoutTheModeNothingChanges()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmZendrelMain *main = openMainWindow(folder);
    QVERIFY(main);
    QVERIFY(!main->searchesVariants());
    QCOMPARE(main->windowTitle(), kTitle);
    QVERIFY(main->queryBox()->lineEdit()->actions().isEmpty());
    pressEnter(main, QStringLiteral("发热"));
    QCOMPARE(recorder.messages.size(), size_t(1));
    QCOMPARE(recorder.messages.at(0).text, QStringLiteral(" 全文檢索搜尋　[ 发热 ]　資料不存在"));
    QVERIFY(main->sqlText().contains(QStringLiteral("content like '%发热%'")));
}

// A missing folder and a copy with TSCharacters.ocd2 overwritten both fail to load; one failure
// message naming the folder is shown, and the window then runs exact search.
void VariantSearchTest::unreadableDictionariesFallBackToExactSearch()
{
    // The dictionaries missing, and all there with one of them damaged.
    QTemporaryDir missing, damaged;
    QVERIFY(missing.isValid() && damaged.isValid());
    const QDir system(morvessa::variantDataFolder());
    for (const QString &name : system.entryList({QStringLiteral("*.ocd2")}, QDir::Files))
        QVERIFY(QFile::copy(system.filePath(name), damaged.filePath(name)));
    QFile broken(damaged.filePath(QStringLiteral("TSCharacters.ocd2")));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 4096 bytes of one repeated value replace the file's contents.
    broken.write(QByteArray(4096, '\x5a'));
    broken.close();

    for (const QString &dictionaries : {missing.path(), damaged.path()}) {
        TestFolder folder(sampleCollection());
        Recorder recorder;
        const auto chosen = FrmZendrelMain::chooseVariantSearch(morvessa::VariantTable::load(dictionaries));
        // The message is raised by chooseVariantSearch itself, before any window exists.
        QCOMPARE(recorder.messages.size(), size_t(1));
        const QString said = recorder.messages.at(0).text;
        QCOMPARE(recorder.messages.at(0).kind, morvessa::MessageKind::Failure);
        QVERIFY2(said.contains(QStringLiteral("改用一般檢索")) && said.contains(dictionaries), qPrintable(said));

        FrmZendrelMain *main = openMainWindow(folder, chosen);
        QVERIFY(main);
        QVERIFY(!main->searchesVariants());
        QCOMPARE(main->windowTitle(), kTitle);
        pressEnter(main, QStringLiteral("發熱"));
        QCOMPARE(gridTitles(main), searchTitles(folder, QStringLiteral("發熱"), morvessa::Matching::Exact));
        pressEnter(main, QStringLiteral("发热"));
        // The simplified query now finds nothing, which shows exact search is in use, and adds the
        // second message.
        QCOMPARE(recorder.messages.size(), size_t(2));
        QCOMPARE(recorder.messages.at(1).text, QStringLiteral(" 全文檢索搜尋　[ 发热 ]　資料不存在"));
    }
}

REGISTER_TEST(VariantSearchTest)

#include "variantsearch_test.moc"
