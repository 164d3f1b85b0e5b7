#include "research/refinedsearch.h"

#include "research/punctuation.h"
#include "research/scope.h"
#include "research/stretchreader.h"
#include "research/termplaces.h"
#include "research/within.h"
#include "store/storetable.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace morvessa {

namespace {

// Some rows of a result, in an order of their own.
class PickedRows : public ResultRows {
public:
    PickedRows(std::shared_ptr<const ResultRows> rows, std::vector<int> picked)
        : m_rows(std::move(rows)), m_picked(std::move(picked))
    {}
    int count() const override { return int(m_picked.size()); }
    QString text(int row, int col) const override { return inRange(row) ? m_rows->text(at(row), col) : QString(); }
    QByteArray utf8(int row, int col) const override
    {
        return inRange(row) ? m_rows->utf8(at(row), col) : QByteArray();
    }
    qint64 tableRow(int row) const override { return inRange(row) ? m_rows->tableRow(at(row)) : -1; }

private:
    bool inRange(int row) const { return row >= 0 && std::size_t(row) < m_picked.size(); }
    int at(int row) const { return m_picked[std::size_t(row)]; }

    std::shared_ptr<const ResultRows> m_rows;
    std::vector<int> m_picked;
};

// What the options ask of a record's text, and the occurrences its lines show.
class TextRule : public HitPlaces {
public:
    TextRule(TermPlaces places, const ResearchOptions &options, QueryMode mode)
        : m_places(std::move(places)), m_options(options), m_anyTerm(mode == QueryMode::PlusOperator)
    {}

    // Whether content (as held) keeps its record; held: one flag a term, with atLeast.
    bool keeps(std::string_view content, std::vector<char> &held, std::string &folded,
               TermPlaces::Room &room) const
    {
        const std::string_view text = m_places.textOf(content, folded);
        if (m_options.within > 0) {
            std::vector<TermPlace> places;
            m_places.everyPlace(text, places, room);
            keepPlacesWithin(text, places, m_places.termCount(), m_options.within);
            return !places.empty();
        }
        const std::size_t count = m_places.held(text, held, room);
        if (m_options.atLeast > 0)
            return count >= std::size_t(m_options.atLeast);
        if (m_anyTerm)
            return count > 0 || m_places.hasEmptyTerm();
        return count == m_places.termCount();
    }

    void placesIn(std::string_view text, bool folded, std::vector<Place> &places) const override
    {
        TermPlaces::Room room;
        room.folded = folded;
        std::vector<TermPlace> found;
        if (m_options.within > 0) {
            m_places.everyPlace(text, found, room);
            keepPlacesWithin(text, found, m_places.termCount(), m_options.within);
        } else {
            m_places.successivePlaces(text, found, room);
        }
        places.clear();
        for (const TermPlace &p : found)
            places.push_back({p.begin, p.end, p.term});
    }

    std::size_t termCount() const { return m_places.termCount(); }

private:
    TermPlaces m_places;
    ResearchOptions m_options;
    bool m_anyTerm;
};

Result<std::shared_ptr<const TextRule>> textRuleFor(const QueryAnalysis &analysis, Matching matching,
                                                    const ResearchOptions &options)
{
    if (!options.readsContent())
        return std::shared_ptr<const TextRule>();
    Result<TermPlaces> places = TermPlaces::make(analysis, matching, options.ignorePunctuation);
    if (!places)
        return places.failure();
    return std::shared_ptr<const TextRule>(std::make_shared<TextRule>(std::move(*places), options, analysis.mode));
}

// Positions in the table's date order (newest first, no date last, ties in file order).
std::vector<std::uint32_t> dateRanks(const StoreTable &table)
{
    std::vector<std::uint32_t> ranks(table.rowCount(), std::uint32_t(table.rowCount()));
    const std::span<const std::uint32_t> order = table.newestFirst();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] < ranks.size())
            ranks[order[i]] = std::uint32_t(i);
    return ranks;
}

// Most terms held first, then in date order: kept (rows of rows) and held alike.
void orderByTermsHeld(const StoreTable &table, const ResultRows &rows, std::vector<int> &kept,
                      std::vector<TermsHeld> &held)
{
    const std::vector<std::uint32_t> ranks = dateRanks(table);
    std::vector<std::size_t> order(kept.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    auto rank = [&](std::size_t k) { return ranks[std::size_t(rows.tableRow(kept[k]))]; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (held[a].held != held[b].held)
            return held[a].held > held[b].held;
        return rank(a) < rank(b);
    });
    std::vector<int> sortedRows;
    std::vector<TermsHeld> sortedHeld;
    for (const std::size_t k : order) {
        sortedRows.push_back(kept[k]);
        sortedHeld.push_back(std::move(held[k]));
    }
    kept = std::move(sortedRows);
    held = std::move(sortedHeld);
}

// Which of rows (indexes into found rows, with their table rows) rule keeps, read a stretch
// of the file at a time in file order; held: the terms each one holds, with atLeast.
std::vector<char> judged(const StoreTable &table, const std::vector<std::uint32_t> &tableRows,
                         const TextRule &rule, std::vector<TermsHeld> *held, const QStringList &distinct)
{
    std::vector<std::size_t> order(tableRows.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return tableRows[a] < tableRows[b]; });
    std::vector<std::uint32_t> ascending;
    for (const std::size_t k : order)
        ascending.push_back(tableRows[k]);
    std::vector<char> keeps(tableRows.size(), 0);
    if (held)
        held->assign(tableRows.size(), {});
    auto judge = [&](std::size_t from, std::size_t to) {
        StretchReader reader(table.content, ascending);
        std::vector<char> flags;
        std::string folded;
        TermPlaces::Room room;
        room.folded = table.contentFolded;
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t k = order[i];
            if (table.content.null(ascending[i]) || !rule.keeps(reader.at(i), flags, folded, room))
                continue;
            keeps[k] = 1;
            for (std::size_t t = 0; held && t < flags.size(); ++t) {
                if (flags[t])
                    ++(*held)[k].held;
                else
                    (*held)[k].missing << distinct.value(qsizetype(t));
            }
        }
    };
    // Many records are decided in two halves at once, as the scan found them in two lanes.
    constexpr std::size_t kManyRecords = 4096;
    const std::size_t half = order.size() >= kManyRecords ? order.size() / 2 : order.size();
    std::thread other;
    if (half < order.size()) {
        try {
            other = std::thread(judge, half, order.size());
        } catch (const std::system_error &) { // no thread to be had: all on this one
            judge(half, order.size());
        }
    }
    judge(0, half);
    if (other.joinable())
        other.join();
    return keeps;
}

// The rows of found that options keep, as a refined search: most terms held first, then
// in date order, with atLeast; else in the order found.
RefinedSearch refine(SearchOutcome found, const StoreTable &table, const QueryAnalysis &analysis,
                     const ResearchOptions &options, const TextRule *rule)
{
    RefinedSearch refined;
    const QStringList distinct = distinctTerms(analysis, options.ignorePunctuation);
    refined.termCount = int(distinct.size());
    refined.outcome.analysis = analysis;
    if (!found.found() || !options.any()) {
        refined.outcome.rows = std::move(found.rows);
        return refined;
    }
    const ResultRows &rows = *found.rows;
    const ScopeTest scope(options.scope);
    std::vector<int> kept;
    std::vector<std::uint32_t> tableRows;
    for (int i = 0; i < rows.count(); ++i) {
        const qint64 at = rows.tableRow(i);
        if (at < 0 || std::size_t(at) >= table.rowCount())
            continue; // not a record of the table: nothing can be said of it
        const auto r = std::size_t(at);
        if (!scope.keeps(table.htm.at(r), table.date[r], !table.dateNull[r]))
            continue;
        kept.push_back(i);
        tableRows.push_back(std::uint32_t(r));
    }
    if (rule) {
        std::vector<TermsHeld> held;
        const std::vector<char> keeps =
            judged(table, tableRows, *rule, options.atLeast > 0 ? &held : nullptr, distinct);
        std::size_t n = 0;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (!keeps[k])
                continue;
            kept[n] = kept[k];
            if (!held.empty())
                held[n] = std::move(held[k]);
            ++n;
        }
        kept.resize(n);
        held.resize(std::min(held.size(), n));
        if (options.atLeast > 0)
            orderByTermsHeld(table, rows, kept, held);
        refined.held = std::move(held);
    }
    if (!kept.empty())
        refined.outcome.rows = std::make_shared<PickedRows>(std::move(found.rows), std::move(kept));
    return refined;
}

} // namespace

QueryAnalysis searchedAnalysis(const QueryAnalysis &analysis, const ResearchOptions &options)
{
    QueryAnalysis searched = analysis;
    SearchStatement &statement = searched.statement;
    if (options.atLeast > 0) {
        // Any of the terms: how many a record holds is counted on its text.
        statement.kind = SearchStatement::AnyTerm;
        statement.patterns.clear();
        for (const QString &term : distinctTerms(analysis, options.ignorePunctuation))
            statement.patterns << QLatin1Char('%') + term + QLatin1Char('%');
    }
    if (options.ignorePunctuation)
        for (QString &pattern : statement.patterns) {
            const QString spread = QLatin1Char('%') + spreadTerm(pattern) + QLatin1Char('%');
            pattern.clear();
            for (const QChar c : spread) // "%%" is "%": the statement reads as it means
                if (c != QLatin1Char('%') || !pattern.endsWith(QLatin1Char('%')))
                    pattern += c;
        }
    searched.sqlText = statement.sqlText();
    return searched;
}

Result<RefinedSearch> runRefinedSearchOn(Connection &connection, const QueryAnalysis &analysis, Matching matching,
                                         const ResearchOptions &options)
{
    const Result<std::shared_ptr<const TextRule>> rule = textRuleFor(analysis, matching, options);
    if (!rule)
        return rule.failure();
    Result<SearchOutcome> found = runSearchOn(connection, searchedAnalysis(analysis, options), matching);
    if (!found)
        return found.failure();
    return refine(std::move(*found), *connection.table(), analysis, options, rule->get());
}

Result<RefinedSearch> runRefinedSearch(const QString &connString, const QueryAnalysis &analysis, Matching matching,
                                       const Collection &collection, const ResearchOptions &options)
{
    Connection connection(collection);
    if (const Result<void> opened = connection.open(connString); !opened)
        return opened.failure();
    return runRefinedSearchOn(connection, analysis, matching, options);
}

Result<ContextSearch> runRefinedContextSearch(const QString &connString, const QueryAnalysis &analysis,
                                              Matching matching, const Collection &collection,
                                              const ContextOptions &context, const ResearchOptions &options)
{
    const Result<std::shared_ptr<const TextRule>> rule = textRuleFor(analysis, matching, options);
    if (!rule)
        return rule.failure();
    ContextOptions lines = context;
    if (options.within > 0 || options.ignorePunctuation)
        lines.places = *rule;
    Result<ContextSearch> searched =
        runContextSearch(connString, searchedAnalysis(analysis, options), matching, collection, lines);
    if (!searched || !options.any())
        return searched;
    ContextSearch &search = *searched;
    search.outcome = refine(std::move(search.outcome), *search.table, analysis, options, rule->get()).outcome;
    return searched;
}

} // namespace morvessa
