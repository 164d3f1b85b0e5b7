/*
 * A window that shows a concordance model filled by a ResearchJob. run starts a search. The job's
 * callbacks reset the model with the records' facts, append line batches as they come, then fill
 * the spread and collocate tables and apply the chosen sort. m_filled marks that every line is in,
 * and both sorting and busy() depend on it. Selecting a line writes its record's page to the
 * claimed path and loads it, scrolling to that hit's mark. Spread and collocate rows filter the
 * model without a new search, and any of the three tables can be exported as TSV or CSV.
 */
#include "ui/research/researchwindow.h"

#include "base/filereplace.h"
#include "page/marking.h"
#include "page/pageclaim.h"
#include "page/pagefile.h"
#include "page/pagelookup.h"
#include "research/collocates.h"
#include "search/contextsearch.h"
#include "search/recordtext.h"
#include "text/variants.h"
#include "ui/collectionpane.h"
#include "ui/research/barchart.h"
#include "ui/research/concordancemodel.h"
#include "ui/research/optionsbar.h"
#include "ui/research/researchparts.h"
#include "ui/research/similarpanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace morvessa {

ResearchWindow::ResearchWindow(const Collection &collection, bool variants, QWidget *parent)
    : QMainWindow(parent),
      m_collection(collection),
      m_model(new ConcordanceModel(this)),
      m_spreadModel(new QStandardItemModel(this)),
      m_collocateModel(new QStandardItemModel(this)),
      m_job(new ResearchJob(this)),
      m_claim(std::make_unique<RecordPageClaim>(collection.folder))
{
    setWindowTitle(variants ? QStringLiteral("語境研究（異體字）") : QStringLiteral("語境研究"));
    // m_variants is created in buildControls, so it can only be checked afterwards.
    buildControls();
    m_variants->setChecked(variants);
    m_job->failed = [this](const QString &message) {
        m_status->setText(message);
        m_progress->hide();
        // Setting m_filled here lets busy() turn false even though done never comes.
        m_filled = true; // nothing more comes
    };
    m_job->found = [this](std::shared_ptr<const ContextSearch> search, const QueryAnalysis &analysis,
                          RecordFacts facts) {
        // found arrives before any batch from the same search, so the model is reset before lines
        // are appended.
        m_search = std::move(search);
        m_analysis = analysis;
        m_model->reset(std::move(facts));
        // With no records the not-found message is shown, and showTotals leaves it in place.
        if (m_model->facts().count() == 0)
            m_status->setText(notFoundMessage(analysis.messageText()));
    };
    m_job->lines = [this](std::shared_ptr<LineStore> batch) {
        m_model->appendLines(std::move(*batch));
        // The trailing ellipsis marks running counts; showTotals replaces them with the final
        // ones.
        m_status->setText(
            QStringLiteral("%1 筆，%2 處……").arg(m_model->facts().count()).arg(m_model->lines().size()));
    };
    m_job->done = [this](const ResearchTotals &totals) { showTotals(totals); };
    m_job->sortProgress = [this](int percent) { m_progress->setValue(percent); };
    m_job->sorted = [this](std::vector<std::uint32_t> order) {
        m_model->setOrder(std::move(order));
        // Hiding the progress bar removes one of the conditions busy() checks.
        m_progress->hide();
    };
}

ResearchWindow::~ResearchWindow()
{
    // Deleting the child here also takes it off the children list, so QObject does not delete it
    // again.
    delete m_job; // its threads end before the lines they read go
    // A page file exists only once a line has been shown.
    if (!m_shownPage.isEmpty())
        deleteRecordPage(m_claim->path());
}

void ResearchWindow::buildControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    m_query = new QLineEdit(central);
    m_query->setAccessibleName(QStringLiteral("查詢"));
    m_variants = new QCheckBox(QStringLiteral("異體字"), central);
    m_width = new QSpinBox(central);
    m_width->setRange(1, 200);
    m_width->setValue(20);
    m_width->setPrefix(QStringLiteral("前後 "));
    m_width->setSuffix(QStringLiteral(" 字"));
    m_span = new QSpinBox(central);
    m_span->setRange(1, 20);
    m_span->setValue(3);
    m_span->setPrefix(QStringLiteral("搭配 ±"));
    auto *runButton = new QPushButton(QStringLiteral("檢索"), central);
    bar->addWidget(m_query, 1);
    bar->addWidget(m_variants);
    bar->addWidget(m_width);
    bar->addWidget(m_span);
    bar->addWidget(runButton);
    layout->addLayout(bar);
    m_options = new ResearchOptionsBar(central);
    layout->addWidget(m_options);
    auto *sortBar = new QHBoxLayout;
    sortBar->addWidget(new QLabel(QStringLiteral("排序："), central));
    // Each of the sort boxes lists every choice in sortChoices order, and changing any level sorts
    // again.
    for (QComboBox *&box : m_sort) {
        box = new QComboBox(central);
        for (const SortChoice &choice : sortChoices())
            box->addItem(QString::fromUtf8(choice.name));
        sortBar->addWidget(box);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { applySort(); });
    }
    auto *exportButton = new QPushButton(QStringLiteral("匯出…"), central);
    auto *exportMenu = new QMenu(exportButton);
    const std::pair<Table, QString> tables[]{{Table::Concordance, QStringLiteral("語境")},
                                             {Table::Spread, QStringLiteral("分布")},
                                             {Table::Collocates, QStringLiteral("搭配詞")}};
    // Three tables times two formats give six menu entries.
    for (const auto &[table, name] : tables)
        for (const auto &[format, suffix] : {std::pair{TableFormat::Tsv, QStringLiteral("TSV")},
                                             std::pair{TableFormat::Csv, QStringLiteral("CSV")}})
            exportMenu->addAction(name + QLatin1Char(' ') + suffix, this,
                                  [this, t = table, f = format] { exportChosen(t, f); });
    exportButton->setMenu(exportMenu);
    auto *unfilter = new QPushButton(QStringLiteral("顯示全部"), central);
    m_progress = new QProgressBar(central);
    m_progress->setRange(0, 100);
    m_progress->hide();
    m_status = new QLabel(central);
    // A long message (a missing collection's) wraps instead of widening the window past the screen.
    m_status->setWordWrap(true);
    // The ignored horizontal policy lets the label shrink below the width of its text.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sortBar->addWidget(unfilter);
    sortBar->addWidget(exportButton);
    sortBar->addWidget(m_progress);
    sortBar->addWidget(m_status, 1);
    layout->addLayout(sortBar);

    auto *split = new QSplitter(Qt::Vertical, central);
    auto *top = new QSplitter(Qt::Horizontal, split);
    m_lines = tableView(m_model, top);
    m_lines->setAccessibleName(QStringLiteral("語境"));
    auto *tabs = new QTabWidget(top);
    auto *spreadPage = new QWidget(tabs);
    auto *spreadLayout = new QVBoxLayout(spreadPage);
    m_spreadKey = new QComboBox(spreadPage);
    m_spreadKey->addItems({QStringLiteral("依資料夾"), QStringLiteral("依年份")});
    m_chart = new BarChart(spreadPage);
    m_spread = tableView(m_spreadModel, spreadPage);
    spreadLayout->addWidget(m_spreadKey);
    spreadLayout->addWidget(m_chart, 1);
    spreadLayout->addWidget(m_spread, 1);
    tabs->addTab(spreadPage, QStringLiteral("分布"));
    m_collocates = tableView(m_collocateModel, tabs);
    tabs->addTab(m_collocates, QStringLiteral("搭配詞"));
    m_similar = new SimilarPanel(tabs);
    tabs->addTab(m_similar, QStringLiteral("相似段落"));
    m_pane = new QWebEngineView(split);
    m_pane->setPage(CollectionPane::take(m_collection.folder, m_pane));
    layout->addWidget(split, 1);
    setCentralWidget(central);
    resize(1200, 860);
    top->setSizes({780, 420});
    split->setSizes({520, 300});
    // The sides as wide as their characters, the hit between them.
    const int character = m_lines->fontMetrics().horizontalAdvance(QChar(0x4E00));
    m_lines->setColumnWidth(ConcordanceModel::Before, character * 12);
    m_lines->setColumnWidth(ConcordanceModel::Hit, character * 4);
    m_lines->setColumnWidth(ConcordanceModel::After, character * 12);

    connect(m_query, &QLineEdit::returnPressed, this, [this] { run(m_query->text()); });
    connect(runButton, &QPushButton::clicked, this, [this] { run(m_query->text()); });
    connect(unfilter, &QPushButton::clicked, this, [this] { clearFilter(); });
    connect(m_spreadKey, &QComboBox::currentIndexChanged, this, [this] { showSpread(); });
    connect(m_chart, &BarChart::barClicked, this, [this](int row) { filterBySpread(row); });
    connect(m_spread, &QTableView::clicked, this, [this](const QModelIndex &i) { filterBySpread(i.row()); });
    connect(m_collocates, &QTableView::clicked, this,
            [this](const QModelIndex &i) { filterByCollocate(i.row()); });
    connect(m_lines->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showLine(current); });
    // After each load, the m_shownMark-th red font element is scrolled to the centre; with fewer
    // marks nothing moves. The script runs in the application world, apart from the page's own
    // scripts.
    connect(m_pane, &QWebEngineView::loadFinished, this, [this] {
        m_pane->page()->runJavaScript(QStringLiteral("var m = document.querySelectorAll('font[color=\"red\"]');"
                                                     "if (m.length > %1) m[%1].scrollIntoView({block: 'center'});")
                                          .arg(m_shownMark),
                                      QWebEngineScript::ApplicationWorld);
    });
    auto *copy = new QAction(QStringLiteral("複製引文"), m_lines);
    copy->setShortcut(QKeySequence::Copy);
    m_lines->addAction(copy);
    // With the action on the view, Ctrl+C and the context menu both copy the citations.
    m_lines->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(citations()); });
}

// m_filled turns false so that sort changes wait for the new lines. The lines model itself is left
// for found to reset. The span is clipped to the width, as the job also does.
void ResearchWindow::run(const QString &query)
{
    m_query->setText(query);
    m_filled = false;
    m_totals = {};
    m_spreadModel->clear();
    m_collocateModel->clear();
    m_chart->setRows({});
    m_status->setText(QStringLiteral("檢索中……"));
    m_job->start({m_collection, query, m_variants->isChecked(), m_width->value(),
                  std::min(m_span->value(), m_width->value()), m_options->options()});
}

bool ResearchWindow::busy() const
{
    // Busy while the job searches, until done or failed arrives, and while a sort's progress bar
    // is shown.
    return m_job->busy() || !m_filled || m_progress->isVisible();
}

void ResearchWindow::showTotals(const ResearchTotals &totals)
{
    m_totals = totals;
    m_filled = true;
    if (m_model->facts().count() > 0) // else the not-found message stays
        m_status->setText(
            QStringLiteral("%1 筆，%2 處").arg(m_model->facts().count()).arg(m_model->lines().size()));
    m_collocateModel->setHorizontalHeaderLabels(
        {QStringLiteral("字"), QStringLiteral("次數"), QStringLiteral("對數似然比 G²")});
    for (const Collocate &c : m_totals.collocates)
        m_collocateModel->appendRow(itemRow(
            {QString::fromUtf8(c.text()), QString::number(c.count), QString::fromLatin1(scoreText(c.score))}));
    showSpread();
    // This sorts even when every level is empty, passing an empty key list.
    applySort();
}

void ResearchWindow::showSpread()
{
    // Index 0 of the key box means by folder; any other index means by year.
    const std::vector<SpreadRow> &rows = m_spreadKey->currentIndex() == 0 ? m_totals.byFolder : m_totals.byYear;
    m_spreadModel->clear();
    m_spreadModel->setHorizontalHeaderLabels(
        {m_spreadKey->currentIndex() == 0 ? QStringLiteral("資料夾") : QStringLiteral("年份"),
         QStringLiteral("筆數"), QStringLiteral("處數"), QStringLiteral("資料集筆數"), QStringLiteral("每萬筆")});
    for (const SpreadRow &r : rows)
        m_spreadModel->appendRow(
            itemRow({QString::fromUtf8(r.key), QString::number(r.records), QString::number(r.occurrences),
                     QString::number(r.collectionRecords), QString::fromLatin1(rateText(r.rate()))}));
    // The chart gets the same rows as the table, so a bar's index is the table row that
    // filterBySpread reads.
    m_chart->setRows(rows);
}

// Levels with no key are skipped, so later levels move up. For example, the levels (none, 後文 1R,
// 日期) give [Right 1, Date 1]. The max guards against a current index of -1.
std::vector<SortKey> ResearchWindow::chosenKeys() const
{
    std::vector<SortKey> keys;
    for (const QComboBox *box : m_sort)
        if (const auto &key = sortChoices()[std::size_t(std::max(0, box->currentIndex()))].key)
            keys.push_back(*key);
    return keys;
}

void ResearchWindow::setSortLevels(const std::vector<SortKey> &keys)
{
    // Each level takes the choice whose field and from match its key. A level beyond keys.size(),
    // or one with no match, gets index 0, meaning no sorting.
    for (std::size_t level = 0; level < 3; ++level) {
        int chosen = 0;
        for (std::size_t k = 0; level < keys.size() && k < sortChoices().size(); ++k)
            if (const auto &key = sortChoices()[k].key;
                key && key->field == keys[level].field && key->from == keys[level].from)
                chosen = int(k);
        // Signals are blocked so that the sort runs once at the end rather than once for each box.
        const QSignalBlocker quiet(m_sort[level]);
        m_sort[level]->setCurrentIndex(chosen);
    }
    applySort();
}

void ResearchWindow::applySort()
{
    // Sort changes made while lines still arrive take effect when showTotals calls this.
    if (!m_filled) // the lines are sorted once they are all in
        return;
    // The bar restarts at 0; the job's sorted callback hides it again.
    m_progress->setValue(0);
    m_progress->show();
    m_job->sort(m_model->lines(), m_model->facts(), chosenKeys());
}

void ResearchWindow::filterBySpread(int row)
{
    const bool byFolder = m_spreadKey->currentIndex() == 0;
    const std::vector<SpreadRow> &rows = byFolder ? m_totals.byFolder : m_totals.byYear;
    // An out-of-range row, from the chart or the table, is ignored.
    if (row < 0 || row >= int(rows.size()))
        return;
    const QByteArray key = rows[std::size_t(row)].key;
    const ConcordanceModel *model = m_model;
    // The filter captures the model rather than the window. It compares the line's record folder,
    // or the year from dateYear as the job computed it, with the row's key.
    m_model->setFilter([model, key, byFolder](std::size_t i) {
        const auto record = std::size_t(model->lines().row(i));
        const RecordFacts &facts = model->facts();
        return (byFolder ? facts.folder[record] : dateYear(facts.date[record], facts.hasDate[record])) == key;
    });
}

void ResearchWindow::filterByCollocate(int row)
{
    if (row < 0 || row >= int(m_totals.collocates.size()))
        return;
    const char32_t c = m_totals.collocates[std::size_t(row)].character;
    // This uses the boxes' current values, clipped to the width in the same way as in run.
    const int span = std::min(m_span->value(), m_width->value());
    const ConcordanceModel *model = m_model;
    m_model->setFilter([model, c, span](std::size_t i) {
        return spanHolds(model->lines().before(i), model->lines().after(i), span, c);
    });
}

void ResearchWindow::clearFilter()
{
    // A null filter shows every line again.
    m_model->setFilter(nullptr);
}

void ResearchWindow::showLine(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const LineStore &lines = m_model->lines();
    // lineAt maps the view row, after sorting and filtering, to the line's index in the store.
    const std::size_t i = m_model->lineAt(index.row());
    // The line's place among its record's lines: the mark the page scrolls to.
    int mark = 0;
    for (std::size_t k = i; k > 0 && lines.row(k - 1) == lines.row(i); --k)
        ++mark;
    const QString page = QString::fromUtf8(m_model->facts().page[std::size_t(lines.row(i))]);
    std::optional<MarkingFold> fold; // with variants every form found is marked
    if (m_variants->isChecked())
        if (const auto variants = variantTable())
            fold.emplace([table = *variants](char32_t c) { return table->fold(c); });
    m_shownPage = page;
    m_shownMark = mark;
    if (m_search && m_search->outcome.rows) // the record's passages, found beside its page
        if (const qint64 row = m_search->outcome.rows->tableRow(lines.row(i)); row >= 0)
            m_similar->setSource(m_search->table, std::uint32_t(row), m_variants->isChecked());
    // A record whose page cannot be read is shown from its own text, as the main window does.
    PageProblem problem = PageProblem::None;
    // The path is not used here; the call is made for the problem it reports.
    sourcePagePath(m_collection.folder, page, problem);
    std::optional<RecordText> standIn;
    // The record's own text is produced only when its page has a problem.
    if (problem != PageProblem::None && m_search && m_search->outcome.rows)
        standIn = recordText(m_collection, *m_search->outcome.rows, lines.row(i));
    const auto written = WriteRecordPage(m_collection.folder, m_claim->path(), page, m_analysis.keywordText(),
                                         fold ? &*fold : nullptr, standIn ? &*standIn : nullptr);
    // When the page cannot be written, an explanation page about the unwritable folder is shown
    // and nothing is loaded.
    if (!written) {
        m_pane->setHtml(unwritableFolderPage(written.failure().folder));
        return;
    }
    // The load fires loadFinished, which scrolls to m_shownMark as set above.
    m_pane->load(QUrl::fromLocalFile(m_claim->path()));
}

QString ResearchWindow::statusText() const
{
    return m_status->text();
}

QString ResearchWindow::citations() const
{
    QStringList lines;
    const QModelIndexList rows = m_lines->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows)
        lines << m_model->citation(index.row());
    // When nothing is selected, the current row is copied alone; with neither, the text is empty.
    if (lines.isEmpty() && m_lines->currentIndex().isValid())
        lines << m_model->citation(m_lines->currentIndex().row());
    return lines.join(QLatin1Char('\n'));
}

QByteArray ResearchWindow::exportText(Table table, TableFormat format) const
{
    switch (table) {
    case Table::Concordance:
        return m_model->exportTable(format);
    case Table::Spread:
        // The spread export follows the key chosen in the box: by folder or by year.
        return spreadTable(format, m_spreadKey->currentIndex() == 0 ? m_totals.byFolder : m_totals.byYear, true);
    case Table::Collocates:
        return collocateTable(format, m_totals.collocates);
    }
    // Reached only by a value outside the three handled cases; the export is then empty.
    return {};
}

void ResearchWindow::exportChosen(Table table, TableFormat format)
{
    const QString suffix = format == TableFormat::Tsv ? QStringLiteral("tsv") : QStringLiteral("csv");
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("匯出"), QStringLiteral("語境.") + suffix,
                                     suffix.toUpper() + QStringLiteral(" (*.") + suffix + QLatin1Char(')'));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The path is passed both encoded for the file system and as the text used in messages; a
    // failure is shown in a warning box.
    const auto written = replaceFileContent(QFile::encodeName(path), exportText(table, format), path);
    if (!written)
        QMessageBox::warning(this, QStringLiteral("匯出"), written.failure().message);
}

} // namespace morvessa
