/*
 * Builds research tables from the first rows of a context search. recordFacts takes title and page
 * from result columns 0 and 1, and the date from the search's table. keptLines, occurrencesByRow
 * and collocatesOfSearch each walk the lines through eachLineOfRows. spreadOfSearch combines the
 * facts and the line count of each row with the collection's own counts for the key.
 */
#include "research/researchrun.h"

#include "research/keptcharacters.h"
#include "search/contextsearch.h"
#include "store/storetable.h"

namespace morvessa {

RecordFacts recordFacts(const ContextSearch &search, int records)
{
    RecordFacts facts;
    if (!search.outcome.rows)
        return facts;
    const ResultRows &rows = *search.outcome.rows;
    // A records value larger than the result is cut to the row count, and zero or less yields
    // empty facts.
    records = std::min(records, rows.count());
    const StoreTable *table = search.table.get();
    facts.title.reserve(std::size_t(records));
    for (int r = 0; r < records; ++r) {
        facts.title.push_back(rows.utf8(r, 0));
        facts.page.push_back(rows.utf8(r, 1));
        facts.folder.push_back(pageFolder({facts.page.back().constData(), std::size_t(facts.page.back().size())}));
        const qint64 at = rows.tableRow(r);
        // A row with no table, or whose table row lies outside it, counts as undated, with date 0.
        const bool known = table && at >= 0 && std::size_t(at) < table->rowCount();
        facts.hasDate.push_back(known && !table->dateNull[std::size_t(at)]);
        facts.date.push_back(facts.hasDate.back() ? table->date[std::size_t(at)] : 0.0);
    }
    return facts;
}

LineStore keptLines(const ContextSearch &search, int records)
{
    LineStore store;
    search.eachLineOfRows(0, records, [&](int row, const LinePieces &pieces) { store.add(row, pieces); });
    return store;
}

std::vector<qint64> occurrencesByRow(const ContextSearch &search, int records)
{
    // One zeroed counter is made for each of the first records rows, and a negative records value
    // gives none.
    std::vector<qint64> counts(std::size_t(std::max(0, records)), 0);
    search.eachLineOfRows(0, records, [&](int row, const LinePieces &) { ++counts[std::size_t(row)]; });
    return counts;
}

std::vector<SpreadRow> spreadOfSearch(const ContextSearch &search, int records, SpreadKey key)
{
    const RecordFacts facts = recordFacts(search, records);
    std::vector<QByteArray> found(std::size_t(facts.count()));
    for (std::size_t r = 0; r < found.size(); ++r)
        found[r] = key == SpreadKey::Folder ? facts.folder[r] : dateYear(facts.date[r], facts.hasDate[r]);
    // The counts are asked for facts.count() rows, so they line up by index with found.
    const std::vector<qint64> occurrences = occurrencesByRow(search, facts.count());
    return spreadOf(found, occurrences,
                    search.table ? collectionCounts(*search.table, key) : std::map<std::string, qint64>());
}

std::vector<Collocate> collocatesOfSearch(const ContextSearch &search, int records, int span,
                                          const QString &keptFolder)
{
    CollocateCounter counter(span);
    search.eachLineOfRows(0, records,
                          [&](int, const LinePieces &pieces) { counter.addLine(pieces.before, pieces.after); });
    const CharacterTally tally =
        search.table ? keptTallyOf(*search.table, counter.counts(), keptFolder) : CharacterTally();
    return collocatesOf(counter, tally);
}

} // namespace morvessa
