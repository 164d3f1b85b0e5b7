/*
 * Runs the search on one std::jthread and the sorting on another, and hands results back to the
 * window's thread through queued calls. Each start or sort raises its generation counter. post
 * records the generation at the moment of posting, and the queued call runs its function only if
 * the counter still has that value, so a superseded run's results are dropped even when they are
 * already queued. fill posts found once, then line batches, then done; if the search cannot run,
 * it posts failed alone.
 */
#include "ui/research/researchjob.h"

#include "research/keptcharacters.h"
#include "research/refinedsearch.h"
#include "research/researchrun.h"
#include "search/contextsearch.h"

#include <QMetaObject>
#include <QPointer>

namespace morvessa {

ResearchJob::ResearchJob(QObject *parent) : QObject(parent) {}

ResearchJob::~ResearchJob()
{
    // Raising both counters first makes any call still waiting in the queue skip its function.
    ++m_searchGeneration;
    ++m_sortGeneration;
    // Assigning an empty jthread over a joinable one requests stop on the old thread and joins it.
    m_searcher = {}; // asks to stop, then joins
    m_sorter = {};
}

// counter is captured by reference and read when the queued call runs on this object's thread, not
// when it is posted; that is what lets a later start or sort cancel calls already queued.
void ResearchJob::post(const std::atomic<int> &counter, int generation, std::function<void()> f)
{
    QMetaObject::invokeMethod(
        this,
        [this, &counter, generation, f = std::move(f)] {
            if (counter.load() == generation)
                f();
        },
        Qt::QueuedConnection);
}

void ResearchJob::start(const ResearchRequest &request)
{
    // The old sort reads the model's lines, which a new search replaces, so it is stopped first.
    stopSorting();
    const int generation = ++m_searchGeneration;
    // Joining the old searcher before setting m_searching keeps the old fill from clearing the
    // flag for this run.
    m_searcher = {};
    m_searching = true;
    m_searcher =
        std::jthread([this, request, generation](std::stop_token stop) { fill(stop, request, generation); });
}

void ResearchJob::fill(std::stop_token stop, ResearchRequest request, int generation)
{
    const auto &counter = m_searchGeneration;
    const QueryAnalysis analysis = analyseQuery(request.query);
    ContextOptions options;
    options.width = request.width;
    // Options that do not go with the query are said as the terminal says them.
    const QString problem = researchProblem(request.options, analysis);
    Result<ContextSearch> searched =
        problem.isEmpty() ? runRefinedContextSearch(request.collection, analysis,
                                                    request.variants ? Matching::Variants : Matching::Exact,
                                                    options, request.options)
                          : Result<ContextSearch>(Failure{problem});
    if (!searched) {
        m_searching = false;
        post(counter, generation, [this, message = searched.message()] { failed(message); });
        return;
    }
    auto search = std::make_shared<const ContextSearch>(std::move(*searched));
    // When the outcome has nothing found, records is 0: the loop does not run and the totals come
    // from empty vectors.
    const int records = search->outcome.found() ? search->outcome.rows->count() : 0;
    RecordFacts facts = recordFacts(*search, records);
    post(counter, generation, [this, search, analysis, facts] { found(search, analysis, facts); });
    // Collocates can only be counted inside the shown context, so the span is clipped to the
    // width.
    CollocateCounter counting(std::min(request.span, request.width));
    std::vector<qint64> occurrences(std::size_t(records), 0);
    // A few records first, so the first lines show at once; then larger stretches.
    for (int from = 0, stretch = 64; from < records; from += stretch, stretch = 4096) {
        // Stop is checked only between batches; a stopped search returns before done is posted.
        if (stop.stop_requested())
            return;
        auto batch = std::make_shared<LineStore>();
        search->eachLineOfRows(from, std::min(stretch, records - from), [&](int row, const LinePieces &pieces) {
            batch->add(row, pieces);
            counting.addLine(pieces.before, pieces.after);
            // This counts the hits in each record; spreadOf uses the counts as occurrences per
            // folder and per year.
            ++occurrences[std::size_t(row)];
        });
        post(counter, generation, [this, batch] { lines(batch); });
    }
    ResearchTotals totals;
    const std::vector<QByteArray> &folders = facts.folder;
    std::vector<QByteArray> years(static_cast<std::size_t>(records));
    for (std::size_t r = 0; r < years.size(); ++r)
        years[r] = dateYear(facts.date[r], facts.hasDate[r]);
    // When there is no table or a stop was requested, the totals stay empty, but done is still
    // posted.
    if (search->table && !stop.stop_requested()) {
        totals.byFolder = spreadOf(folders, occurrences, collectionCounts(*search->table, SpreadKey::Folder));
        totals.byYear = spreadOf(years, occurrences, collectionCounts(*search->table, SpreadKey::Year));
        totals.collocates = collocatesOf(
            counting, keptTallyOf(*search->table, counting.counts(), request.collection.reading.keptFolder));
    }
    // The flag is cleared before done is posted, so busy() is already false when the window's done
    // handler runs.
    m_searching = false;
    post(counter, generation, [this, totals] { done(totals); });
}

// store and facts are captured by reference and read on the sorting thread. The progress callback
// posts only when the percent changes, and it returns false once stop is requested.
void ResearchJob::sort(const LineStore &store, const RecordFacts &facts, std::vector<SortKey> keys)
{
    const int generation = ++m_sortGeneration;
    m_sorter = {};
    m_sorter = std::jthread([this, &store, &facts, keys, generation](std::stop_token stop) {
        int shown = -1;
        auto order = sortedLines(store, facts, keys, [&](int percent) {
            if (percent != shown) {
                shown = percent;
                post(m_sortGeneration, generation, [this, percent] { sortProgress(percent); });
            }
            return !stop.stop_requested();
        });
        // Only a returned order is posted; otherwise the window receives nothing from this sort.
        if (order)
            post(m_sortGeneration, generation,
                 [this, result = std::move(*order)]() mutable { sorted(std::move(result)); });
    });
}

void ResearchJob::stopSorting()
{
    // Raising the counter before the join drops any progress or result that the old sort has
    // already queued.
    ++m_sortGeneration;
    m_sorter = {};
}

} // namespace morvessa
