#pragma once
// The work behind the research window, off its thread: the search, the lines in batches as
// they are made (the first few at once), the spread and the collocates once every line is
// in, and sorting. What it finds comes back to the window's thread through the callbacks;
// a new search or sort drops what the one before would still have given.
#include "research/collocates.h"
#include "research/linesort.h"
#include "research/linestore.h"
#include "research/researchoptions.h"
#include "research/spread.h"
#include "search/queryanalysis.h"
#include "store/collection.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace morvessa {

class ContextSearch;

struct ResearchRequest {
    Collection collection;
    QString query;
    bool variants = false;
    int width = 20;          // characters on each side of a hit
    int span = 3;            // collocates within so many characters; at most width
    ResearchOptions options; // scope and what the terms must do in a record
};

struct ResearchTotals {
    std::vector<SpreadRow> byFolder, byYear;
    std::vector<Collocate> collocates;
};

class ResearchJob : public QObject {
    Q_OBJECT
public:
    explicit ResearchJob(QObject *parent = nullptr);
    ~ResearchJob() override; // stops and waits for the threads

    std::function<void(const QString &message)> failed;
    std::function<void(std::shared_ptr<const ContextSearch>, const QueryAnalysis &, RecordFacts)> found;
    std::function<void(std::shared_ptr<LineStore>)> lines;
    std::function<void(const ResearchTotals &)> done;
    std::function<void(int percent)> sortProgress;
    std::function<void(std::vector<std::uint32_t>)> sorted;

    void start(const ResearchRequest &request);
    // Sorts store (which must not change meanwhile) by keys.
    void sort(const LineStore &store, const RecordFacts &facts, std::vector<SortKey> keys);
    void stopSorting();
    bool busy() const { return m_searching.load(); }

private:
    // Runs f on the window's thread, unless a newer search or sort came since `generation`.
    void post(const std::atomic<int> &counter, int generation, std::function<void()> f);
    void fill(std::stop_token stop, ResearchRequest request, int generation);

    std::atomic<int> m_searchGeneration{0}, m_sortGeneration{0};
    std::atomic<bool> m_searching{false};
    std::jthread m_searcher, m_sorter;
};

} // namespace morvessa
