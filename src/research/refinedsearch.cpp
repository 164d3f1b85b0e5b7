/*
 * Runs the engine with a statement widened by the research options, then filters and reorders the
 * rows it found. searchedAnalysis rewrites the statement. refine drops rows outside the scope,
 * asks judged whether each record's text qualifies and, with atLeast, sorts by terms held and then
 * by date. PickedRows presents the surviving rows as a view over the original result.
 * runRefinedSearchOn records decisions in SeenDecisions while the scan reads each row, and hands
 * them to refine only when the scan's table is still the connection's.
 */
#include "research/refinedsearch.h"

#include "research/judging.h"
#include "research/punctuation.h"
#include "research/scope.h"
#include "store/storetable.h"

#include <algorithm>
#include <optional>

namespace morvessa {

namespace {

// Some rows of a result, in an order of their own.
class PickedRows : public ResultRows {
public:
    // The shared pointer keeps the underlying rows alive as long as this view; each value in
    // picked is a row index into that result.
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
    // A row outside the picked range answers an empty value, or -1 for tableRow, and never indexes
    // m_picked.
    bool inRange(int row) const { return row >= 0 && std::size_t(row) < m_picked.size(); }
    int at(int row) const { return m_picked[std::size_t(row)]; }

    std::shared_ptr<const ResultRows> m_rows;
    std::vector<int> m_picked;
};

// Positions in the table's date order (newest first, no date last, ties in file order).
std::vector<std::uint32_t> dateRanks(const StoreTable &table)
{
    // Every rank starts at rowCount, which is past any real position, so a row the date order does
    // not list sorts after every listed row; entries of the order outside the table are skipped.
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
    // refine keeps only rows whose table row lies inside the table, so this index into ranks is in
    // range.
    auto rank = [&](std::size_t k) { return ranks[std::size_t(rows.tableRow(kept[k]))]; };
    // Sorting indices keeps kept and held paired. Example: 3 terms held at rank 10 comes before 3
    // at rank 40, and both come before 2 held at rank 0.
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

// The rows of found that options keep, as a refined search: most terms held first, then
// in date order, with atLeast; else in the order found.
RefinedSearch refine(SearchOutcome found, const StoreTable &table, const QueryAnalysis &analysis,
                     const ResearchOptions &options, const TextRule *rule, const SeenDecisions *seen = nullptr)
{
    RefinedSearch refined;
    const QStringList distinct = distinctTerms(analysis, options.ignorePunctuation);
    refined.termCount = int(distinct.size());
    refined.outcome.analysis = analysis;
    // When nothing was found or no option is set, the engine's rows go out unchanged and held
    // stays empty.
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
        // judged returns one flag for each entry of tableRows, in the same order as kept; held is
        // filled only when atLeast asks for it.
        const std::vector<char> keeps =
            judged(table, tableRows, *rule, options.atLeast > 0 ? &held : nullptr, distinct, seen);
        // Compacts kept and held in place, moving them together. Example: flags 1,0,1 leave
        // kept[0], move kept[2] to kept[1], and end with n = 2.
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
        // Without atLeast, held is empty, so this only ever shrinks it and never pads it with
        // blank entries.
        held.resize(std::min(held.size(), n));
        if (options.atLeast > 0)
            orderByTermsHeld(table, rows, kept, held);
        refined.held = std::move(held);
    }
    // When no row survives, outcome.rows is left default-constructed rather than set to an empty
    // PickedRows.
    if (!kept.empty())
        refined.outcome.rows = std::make_shared<PickedRows>(std::move(found.rows), std::move(kept));
    return refined;
}

} // namespace

QueryAnalysis searchedAnalysis(const QueryAnalysis &analysis, const ResearchOptions &options)
{
    QueryAnalysis searched = analysis;
    SearchStatement &statement = searched.statement;
    // The engine receives "%term%" for each distinct term as an any-term statement. Example: terms
    // 甲 and 乙 give "%甲%" and "%乙%", so every record holding either one returns.
    if (options.atLeast > 0) {
        // Any of the terms: how many a record holds is counted on its text.
        statement.kind = SearchStatement::AnyTerm;
        statement.patterns.clear();
        for (const QString &term : distinctTerms(analysis, options.ignorePunctuation))
            statement.patterns << QLatin1Char('%') + term + QLatin1Char('%');
    }
    if (options.ignorePunctuation)
        for (QString &pattern : statement.patterns) {
            // Example: "%行，路%" spreads to "%%行%路%%", and wrapping it gives "%%%行%路%%%"; collapsing
            // the runs of "%" then yields "%行%路%".
            const QString spread = QLatin1Char('%') + spreadTerm(pattern) + QLatin1Char('%');
            pattern.clear();
            for (const QChar c : spread) // "%%" is "%": the statement reads as it means
                if (c != QLatin1Char('%') || !pattern.endsWith(QLatin1Char('%')))
                    pattern += c;
        }
    return searched;
}

Result<RefinedSearch> runRefinedSearchOn(Connection &connection, const QueryAnalysis &analysis, Matching matching,
                                         const ResearchOptions &options)
{
    // A failing rule fails the whole search before any scan runs; a null rule means no record's
    // text needs judging, so nothing is watched.
    const Result<std::shared_ptr<const TextRule>> rule = textRuleFor(analysis, matching, options);
    if (!rule)
        return rule.failure();
    // Records are decided while the scan has them at hand (the plain path shows none).
    const std::shared_ptr<const StoreTable> watched = connection.table();
    std::optional<SeenDecisions> seen;
    if (*rule && watched)
        seen.emplace(**rule, watched->rowCount());
    // The watcher is passed only when seen holds a value, so seen-> is never reached while it is
    // empty.
    const RowWatcher watcher = [&](unsigned lane, std::uint32_t row, std::string_view text, std::size_t) {
        seen->see(lane, row, text);
    };
    Result<SearchOutcome> found =
        runSearchOn(connection, searchedAnalysis(analysis, options), matching, seen ? &watcher : nullptr);
    if (!found)
        return found.failure();
    // What was seen counts only where the answer is that scan's (its bytes all checked).
    const bool seenHolds = seen && connection.table() == watched && found->watched == watched;
    if (seenHolds)
        seen->finish();
    return refine(std::move(*found), *connection.table(), analysis, options, rule->get(),
                  seenHolds ? &*seen : nullptr);
}

Result<RefinedSearch> runRefinedSearch(const Collection &collection, const QueryAnalysis &analysis,
                                       Matching matching, const ResearchOptions &options)
{
    Connection connection(collection);
    if (const Result<void> opened = connection.open(); !opened)
        return opened.failure();
    return runRefinedSearchOn(connection, analysis, matching, options);
}

Result<ContextSearch> runRefinedContextSearch(const Collection &collection, const QueryAnalysis &analysis,
                                              Matching matching, const ContextOptions &context,
                                              const ResearchOptions &options)
{
    const Result<std::shared_ptr<const TextRule>> rule = textRuleFor(analysis, matching, options);
    if (!rule)
        return rule.failure();
    ContextOptions lines = context;
    // With within or ignorePunctuation, the context lines take the rule as their places, so they
    // follow the occurrences the rule counts rather than the engine's plain matches.
    if (options.within > 0 || options.ignorePunctuation)
        lines.places = *rule;
    Result<ContextSearch> searched =
        runContextSearch(collection, searchedAnalysis(analysis, options), matching, lines);
    // On failure, or when no option is set, the context search is returned just as the engine made
    // it.
    if (!searched || !options.any())
        return searched;
    ContextSearch &search = *searched;
    // Only the outcome is refined, against the table the context search used; no seen decisions
    // are passed here.
    search.outcome = refine(std::move(search.outcome), *search.table, analysis, options, rule->get()).outcome;
    return searched;
}

} // namespace morvessa
