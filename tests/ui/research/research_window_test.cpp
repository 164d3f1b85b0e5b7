// The research window offscreen on the test collection: a query fills the concordance, a
// sort reorders it, the spread and the collocates filter it, a line shows its page at its
// hit, and the export is what the terminal prints.
#include "registry.h"
#include "research/linesort.h"
#include "testdata.h"
#include "ui/research/concordancemodel.h"
#include "ui/research/optionsbar.h"
#include "ui/research/researchwindow.h"
#include "ui/research/similarpanel.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace morvessa;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray terminal(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MORVESSA_QUERY_PROGRAM), QStringList{QStringLiteral("--folder"), folder} + args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QStringList column(const ConcordanceModel &model, int col)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r, col), Qt::DisplayRole).toString();
    return out;
}

} // namespace

class ResearchWindowTest : public QObject {
    Q_OBJECT
private:
    morvessa::test::TestFolder m_folder{QStringLiteral(MORVESSA_TEST_DATA "/collection")};
    std::unique_ptr<ResearchWindow> m_window;

    void runQuery(const QString &query)
    {
        m_window->run(query);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->busy(), 30000);
    }

private slots:
    void init()
    {
        m_window = std::make_unique<ResearchWindow>(m_folder.collection(), false);
        m_window->show();
    }
    void cleanup() { m_window.reset(); }

    void aQueryFillsTheTableAndASortReordersIt()
    {
        runQuery(u("發熱"));
        ConcordanceModel &model = *m_window->concordance();
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(column(model, ConcordanceModel::Hit), QStringList(6, u("發熱")));
        m_window->setSortLevels({{SortField::Right, 1}});
        QTRY_VERIFY(!m_window->busy());
        // As morvessa-query -C 20 --sort right finds them: U+3000, 。 twice, 惡, ， twice.
        const QStringList after = column(model, ConcordanceModel::After);
        QVERIFY2(after[0].startsWith(QChar(0x3000)), qPrintable(after.join(u("|"))));
        QVERIFY(after[1].startsWith(u("。")) && after[2].startsWith(u("。")));
        QVERIFY(after[3].startsWith(u("惡")));
        // The accessible text of a cell is its text.
        QCOMPARE(model.data(model.index(0, ConcordanceModel::Hit), Qt::AccessibleTextRole).toString(), u("發熱"));
    }

    void theExportIsWhatTheTerminalPrints()
    {
        runQuery(u("發熱"));
        for (const auto &[order, key] :
             {std::pair{"right", SortField::Right}, std::pair{"left", SortField::Left}}) {
            m_window->setSortLevels({{key, 1}});
            QTRY_VERIFY(!m_window->busy());
            const QByteArray printed = terminal(
                m_folder.path(), {u("-C"), u("20"), u("--sort"), u(order), u("--format"), u("tsv"), u("發熱")});
            QVERIFY(!printed.isEmpty());
            QCOMPARE(m_window->exportText(ResearchWindow::Table::Concordance, TableFormat::Tsv), printed);
        }
        QCOMPARE(m_window->exportText(ResearchWindow::Table::Collocates, TableFormat::Tsv),
                 terminal(m_folder.path(), {u("--collocates"), u("3"), u("發熱")}));
        const QByteArray csv = m_window->exportText(ResearchWindow::Table::Concordance, TableFormat::Csv);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF" + u("標題,網頁,位置,前文,詞,後文\r\n").toUtf8()));
        QVERIFY(csv.contains("\"\r\n")); // 桂枝湯's line break, in its quoted field
    }

    // The row of options asks what the terminal's options ask: the same lines.
    void theOptionsRowGivesTheTerminalsLines()
    {
        auto *bar = m_window->findChild<ResearchOptionsBar *>();
        QVERIFY(bar);
        auto *prefix = bar->findChild<QLineEdit *>();
        auto *punctuation = bar->findChild<QCheckBox *>();
        QVERIFY(prefix && punctuation);
        prefix->setText(u("fang\\"));
        punctuation->setChecked(true);
        runQuery(u("發熱"));
        QVERIFY(m_window->concordance()->rowCount() > 0);
        const QByteArray printed =
            terminal(m_folder.path(), {u("-C"), u("20"), u("--in"), u("fang\\"), u("--ignore-punctuation"),
                                       u("--format"), u("tsv"), u("發熱")});
        QVERIFY(!printed.isEmpty());
        QCOMPARE(m_window->exportText(ResearchWindow::Table::Concordance, TableFormat::Tsv), printed);
        QVERIFY(printed != terminal(m_folder.path(), {u("-C"), u("20"), u("--format"), u("tsv"), u("發熱")}));
    }

    // A line whose record has no page file shows the record's own text, under a notice naming
    // the file, as the main window does: never a blank pane.
    void aRecordWithoutItsPageShowsItsText()
    {
        runQuery(u("發熱"));
        const QString page = m_window->concordance()
                                 ->data(m_window->concordance()->index(4, ConcordanceModel::Page), Qt::DisplayRole)
                                 .toString();
        QVERIFY(
            QFile::remove(m_folder.path() + QLatin1Char('/') + QString(page).replace(QLatin1Char('\\'), u("/"))));
        m_window->concordanceView()->setCurrentIndex(m_window->concordance()->index(4, 0));
        QCOMPARE(m_window->shownPage(), page);
        QFile shown(m_folder.path() + u("/tmp/TmpKELMAR.htm"));
        QVERIFY(shown.open(QIODevice::ReadOnly));
        const QByteArray bytes = shown.readAll();
        QVERIFY2(bytes.contains(page.toLatin1()) && bytes.contains("<font color=red>"), bytes.constData());
    }

    // The chosen line's record: the records sharing a passage with it, as --similar lists them.
    void aChosenLinesRecordShowsItsSimilarPassages()
    {
        runQuery(u("發熱"));
        m_window->concordanceView()->selectRow(0);
        SimilarPanel *panel = m_window->similar();
        auto *length = panel->findChild<QSpinBox *>();
        QVERIFY(length);
        length->setValue(2);
        panel->find();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->busy(), 30000);
        const QByteArray printed = terminal(m_folder.path(), {u("--similar"), u("1"), u("--min-length"), u("2"),
                                                              u("--format"), u("tsv"), u("發熱")});
        QStringList expected;
        for (const QByteArray &line : printed.split('\n'))
            if (!line.isEmpty())
                expected << QString::fromUtf8(line.split('\t').first());
        QVERIFY(!expected.isEmpty());
        QStringList shown;
        for (int r = 0; r < panel->model()->rowCount(); ++r)
            shown << panel->model()->item(r, 0)->text();
        QCOMPARE(shown, expected);
    }

    void theSpreadAndTheCollocatesFilterTheLines()
    {
        runQuery(u("發熱"));
        ConcordanceModel &model = *m_window->concordance();
        m_window->filterBySpread(1); // by folder: fang, zheng, zheng sub: zheng's three
        QCOMPARE(model.rowCount(), 3);
        for (const QString &page : column(model, ConcordanceModel::Page))
            QVERIFY(page.startsWith(u("zheng\\")));
        m_window->filterByCollocate(0); // 寒, within three characters of two hits
        QCOMPARE(model.rowCount(), 2);
        m_window->clearFilter();
        QCOMPARE(model.rowCount(), 6);
    }

    void aLineShowsItsPageAtTheHitAndCopiesAsACitation()
    {
        runQuery(u("發熱"));
        QTableView *view = m_window->concordanceView();
        view->setCurrentIndex(m_window->concordance()->index(4, 0));
        const QString page = m_window->concordance()
                                 ->data(m_window->concordance()->index(4, ConcordanceModel::Page), Qt::DisplayRole)
                                 .toString();
        QCOMPARE(m_window->shownPage(), page);
        QCOMPARE(m_window->shownMark(), 0);
        const QString citation = m_window->citations();
        QVERIFY2(citation.contains(u("發熱")) && citation.contains(page), qPrintable(citation));
    }

    // Nothing found, or no collection: the window says so and waits for the next query.
    void nothingFoundAndNoCollectionAreSaid()
    {
        runQuery(u("無此詞語"));
        QCOMPARE(m_window->concordance()->rowCount(), 0);
        QVERIFY2(m_window->statusText().contains(u("資料不存在")), qPrintable(m_window->statusText()));
        morvessa::test::TestFolder empty;
        m_window = std::make_unique<ResearchWindow>(empty.collection(), false);
        runQuery(u("發熱"));
        QVERIFY2(m_window->statusText().contains(u("jst.mdb")), qPrintable(m_window->statusText()));
    }

    // With variant forms taken as one, 发热 finds 發熱 too, and each line shows the form found.
    void variantFormsShowAsFound()
    {
        morvessa::test::TestFolder variants{QStringLiteral(MORVESSA_TEST_DATA "/variants")};
        m_window = std::make_unique<ResearchWindow>(variants.collection(), true);
        runQuery(u("发热"));
        const QStringList hits = column(*m_window->concordance(), ConcordanceModel::Hit);
        QVERIFY2(hits.contains(u("发热")) && hits.contains(u("發熱")), qPrintable(hits.join(u("|"))));
        QCOMPARE(
            m_window->exportText(ResearchWindow::Table::Concordance, TableFormat::Tsv),
            terminal(variants.path(), {u("--variants"), u("-C"), u("20"), u("--format"), u("tsv"), u("发热")}));
    }
};

REGISTER_TEST(ResearchWindowTest)

#include "research_window_test.moc"
