// Query analysis with the engine: bytes -> query box text -> analyseQuery -> the statement
// run over the test collection's table in memory, on the fast path and on the plain path.
// Both answer with the same rows in the same order, or both fail. The same again refined
// by research options chosen from the bytes (terms near each other, some of the terms,
// punctuation passed over, a scope).
#include "fuzztarget.h"

#include "engine/recordstore.h"
#include "research/refinedsearch.h"
#include "search/queryanalysis.h"
#include "store/mdbreader.h"

#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// The box holds one line of a few hundred characters at most; longer texts only make a
// run slower.
constexpr std::size_t kLongestBox = 512;

// Read once in LLVMFuzzerInitialize and shared by every input; each run opens its own Connection
// over it, so the fast path and the plain path search the same rows.
std::shared_ptr<const morvessa::StoreTable> g_table;

// One search's outcome, flattened so two paths can be compared. Equality looks only at the failure
// flag and the cells, not at the error text, so two failures with different messages count as the
// same answer.
struct Answer {
    bool failed = false;
    QString error;
    QStringList cells;
    bool operator==(const Answer &other) const { return failed == other.failed && cells == other.cells; }
    QString summary() const
    {
        // Cells come two per row, so the count is halved: six cells print as "3 rows".
        return failed
                   ? QStringLiteral("error: ") + error
                   : QString::number(cells.size() / 2) + QStringLiteral(" rows: ") + cells.join(QLatin1Char('|'));
    }
};

// A fresh Collection with plainSearch set chooses the path. Opening the table or the recordset can
// fail, and either failure is recorded with its message. When the recordset opens but gives no
// rows object, the answer has no cells and is not a failure.
Answer run(const morvessa::SearchStatement &statement, bool plain)
{
    Answer a;
    morvessa::Collection collection;
    collection.plainSearch = plain;
    morvessa::Connection connection(collection);
    morvessa::Result<void> done = connection.openTable(g_table, QStringLiteral("jst.mdb"));
    morvessa::Recordset rs;
    if (done)
        done = rs.open(statement, connection);
    if (!done) {
        a.failed = true;
        a.error = done.message();
    } else if (const auto rows = rs.rows()) {
        for (int r = 0; r < rows->count(); ++r)
            a.cells << rows->text(r, 0) << rows->text(r, 1);
    }
    return a;
}

// Research options the bytes choose: every input tries some.
morvessa::ResearchOptions optionsFrom(const std::uint8_t *data, std::size_t size)
{
    // A 32-bit rolling hash of the bytes; its slices pick each option. Example: "ab" (97, 98)
    // gives h = 97*31 + 98 = 3105. 3105 % 4 = 1, so within = 1 + 776 % 12 = 9. 3105 / 64 % 2 = 0,
    // so punctuation is kept. 3105 / 128 % 3 = 0 picks the empty prefix. 3105 / 384 % 3 = 2 sets
    // until = 2004.
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < size; ++i)
        h = h * 31 + data[i];
    morvessa::ResearchOptions options;
    // Remainders 0 and 3 set neither within nor atLeast.
    if (h % 4 == 1)
        options.within = 1 + int(h / 4 % 12);
    else if (h % 4 == 2)
        options.atLeast = 1 + int(h / 4 % 3);
    options.ignorePunctuation = h / 64 % 2;
    const char *prefixes[] = {"", "zheng", "zheng\\k"};
    options.scope.prefix = QString::fromUtf8(prefixes[h / 128 % 3]);
    if (h / 384 % 3 == 1)
        options.scope.since = 2003;
    else if (h / 384 % 3 == 2)
        options.scope.until = 2004;
    return options;
}

// Like run, but through runRefinedSearchOn with exact matching. Each row's second cell gets "/"
// and its held count when found->held reaches that row, so differing held counts also make the
// answers differ.
Answer refined(const morvessa::QueryAnalysis &analysis, const morvessa::ResearchOptions &options, bool plain)
{
    Answer a;
    morvessa::Collection collection;
    collection.plainSearch = plain;
    morvessa::Connection connection(collection);
    morvessa::Result<void> opened = connection.openTable(g_table, QStringLiteral("jst.mdb"));
    if (!opened) {
        a.failed = true;
        a.error = opened.message();
        return a;
    }
    const auto found = morvessa::runRefinedSearchOn(connection, analysis, morvessa::Matching::Exact, options);
    if (!found) {
        a.failed = true;
        a.error = found.message();
    } else if (const auto &rows = found->outcome.rows) {
        for (int r = 0; r < rows->count(); ++r) {
            a.cells << rows->text(r, 0) << rows->text(r, 1);
            if (std::size_t(r) < found->held.size())
                a.cells.last() += QLatin1Char('/') + QString::number(found->held[std::size_t(r)].held);
        }
    }
    return a;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::useFormat(argc, argv, {kLongestBox, "query"});
    // The table is read in this process; if it cannot be read, the whole run stops before any
    // input.
    const auto table = morvessa::readMaindataInProcess(QStringLiteral(MORVESSA_TEST_DATA "/collection/jst.mdb"));
    if (!table)
        fuzz::fail("the collection cannot be read");
    g_table = *table;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Longer inputs are passed over, matching the -max_len set from kLongestBox.
    if (size > kLongestBox)
        return 0;
    // Bytes that are not valid UTF-8 become replacement characters, so every input gives some box
    // text.
    const QString box = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const morvessa::QueryAnalysis analysis = morvessa::analyseQuery(box);
    morvessa::notFoundMessage(analysis.messageText());
    // Without SQL text there is no statement to run, and the input ends here.
    if (analysis.sqlText().isEmpty())
        return 0;
    const Answer fast = run(analysis.statement, false);
    const Answer plain = run(analysis.statement, true);
    if (!(fast == plain)) {
        // The box, the statement and both answers are printed before stopping, so the log shows
        // how the paths differ.
        std::fprintf(stderr, "query [%s]\nstatement %s\nfast: %s\nplain: %s\n", box.toUtf8().constData(),
                     analysis.sqlText().toUtf8().constData(), fast.summary().toUtf8().constData(),
                     plain.summary().toUtf8().constData());
        fuzz::fail("the fast path and the plain path answer differently");
    }
    const morvessa::ResearchOptions options = optionsFrom(data, size);
    // Options that researchProblem objects to for this analysis end the input; only accepted
    // options are compared.
    if (!morvessa::researchProblem(options, analysis).isEmpty())
        return 0;
    const Answer fastRefined = refined(analysis, options, false);
    const Answer plainRefined = refined(analysis, options, true);
    if (!(fastRefined == plainRefined)) {
        std::fprintf(stderr, "query [%s] within %d at least %d punctuation %d in [%s]\nfast: %s\nplain: %s\n",
                     box.toUtf8().constData(), options.within, options.atLeast, int(options.ignorePunctuation),
                     options.scope.prefix.toUtf8().constData(), fastRefined.summary().toUtf8().constData(),
                     plainRefined.summary().toUtf8().constData());
        fuzz::fail("the fast path and the plain path answer differently with research options");
    }
    return 0;
}
