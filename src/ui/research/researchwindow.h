#pragma once
// 語境研究: every occurrence of a query's terms in its context, sorted as the reader asks,
// the hits' spread over folders and years as a table and as bars, the characters that
// keep them company, the page of the line chosen, and all of it copied or exported.
#include "research/tabular.h"
#include "search/queryanalysis.h"
#include "ui/research/researchjob.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTabWidget;
class QWebEngineView;

namespace morvessa {

class BarChart;
class ConcordanceModel;
class ContextSearch;
class ResearchOptionsBar;
class SimilarPanel;
class RecordPageClaim;

class ResearchWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window on the collection; with variants, variant forms are taken as one.
    ResearchWindow(const Collection &collection, bool variants, QWidget *parent = nullptr);
    ~ResearchWindow() override;

    enum class Table { Concordance, Spread, Collocates };
    // The table as shown, as its export writes it.
    QByteArray exportText(Table table, TableFormat format) const;

    // Runs the query (as the box would on Enter).
    void run(const QString &query);
    bool busy() const;
    // The lines as shown, the sort levels (the first `levels` of them), a filter by spread key
    // or collocate (row of its table), or none.
    void setSortLevels(const std::vector<SortKey> &keys);
    void filterBySpread(int row);
    void filterByCollocate(int row);
    void clearFilter();
    // The page the pane was asked to show and which marked place of it (from 0) it scrolls to.
    QString shownPage() const { return m_shownPage; }
    int shownMark() const { return m_shownMark; }
    // The selected lines as citations, as Ctrl+C copies them.
    QString citations() const;
    // What the line beside the sort levels says: the counts, or why there are none.
    QString statusText() const;

    ConcordanceModel *concordance() const { return m_model; }
    QTableView *concordanceView() const { return m_lines; }
    QLineEdit *queryBox() const { return m_query; }
    SimilarPanel *similar() const { return m_similar; }

private:
    void buildControls();
    void showTotals(const ResearchTotals &totals);
    void showSpread();
    void applySort();
    void showLine(const QModelIndex &index);
    void exportChosen(Table table, TableFormat format);
    std::vector<SortKey> chosenKeys() const;

    Collection m_collection; // every search's, sharing its read tables
    QLineEdit *m_query;
    QCheckBox *m_variants;
    QSpinBox *m_width, *m_span;
    ResearchOptionsBar *m_options;
    SimilarPanel *m_similar;
    QComboBox *m_sort[3];
    QComboBox *m_spreadKey;
    QLabel *m_status;
    QProgressBar *m_progress;
    QTableView *m_lines, *m_spread, *m_collocates;
    ConcordanceModel *m_model;
    QStandardItemModel *m_spreadModel, *m_collocateModel;
    BarChart *m_chart;
    QWebEngineView *m_pane;
    ResearchJob *m_job;
    std::shared_ptr<const ContextSearch> m_search;
    QueryAnalysis m_analysis;
    ResearchTotals m_totals;
    bool m_filled = false;
    std::unique_ptr<RecordPageClaim> m_claim;
    QString m_shownPage;
    int m_shownMark = -1;
};

} // namespace morvessa
