// morvessa-query: the search of the main window, from a terminal.
//
//   morvessa-query [--folder DIR] [--explain] [--page N] [--format text|tsv|json]
//                  [--variants] [-C N [--sort right|left]] [--max-hits K] [-m K] [-c] [--color WHEN]
//                  [--by folder|year | --collocates N] [--] [QUERY...]
//
// Prints each result row (title and page name) in result order; exit 0.
// --page N then shows row N (1 for the first) as the viewer does: writes the temporary
// record page and prints its path (another name than tmp/TmpKELMAR.htm while a window
// of the collection shows that one); no row N, or a page that could not be written:
// stderr, exit 2.
// --context prints a line for each occurrence of each term instead; --count only numbers.
// --by and --collocates print the hits counted by folder or year, or their collocates.
// Nothing found: the not-found message on stderr (with --count only 0 on stdout), exit 1.
// Failure: stderr, exit 2.
#include "base/processstart.h"
#include "engine/recordstore.h"
#include "page/marking.h"
#include "page/pageclaim.h"
#include "page/pagefile.h"
#include "page/pagelookup.h"
#include "research/markedterms.h"
#include "research/refinedsearch.h"
#include "research/researchrun.h"
#include "research/similar.h"
#include "search/contextsearch.h"
#include "search/queryanalysis.h"
#include "search/recordtext.h"
#include "search/searchrun.h"
#include "store/appfolder.h"
#include "text/variants.h"
#include "tools/query/options.h"
#include "tools/query/output.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

using namespace morvessa;
using namespace morvessa::querytool;

HitMarks hitMarks(ColorChoice choice)
{
    return colorHits(choice, ::isatty(::fileno(stdout))) ? HitMarks::Red : HitMarks::Brackets;
}

// The first rows of a result, for --max-count.
class FirstRows : public ResultRows {
public:
    FirstRows(const ResultRows &rows, int most)
        : m_rows(rows), m_count(most > 0 ? std::min(most, rows.count()) : rows.count())
    {}
    int count() const override { return m_count; }
    QString text(int row, int col) const override { return m_rows.text(row, col); }
    QByteArray utf8(int row, int col) const override { return m_rows.utf8(row, col); }
    qint64 tableRow(int row) const override { return m_rows.tableRow(row); }

private:
    const ResultRows &m_rows;
    int m_count;
};

// Ends the output: exit code when all of it was written. A closed or full standard output
// is exit 2 with a word on stderr; a reader that went away (a pipe into head) is not
// worth one, as with grep.
int finishOutput(int code)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return code;
    const int error = errno;
    if (error != EPIPE)
        printLine(stderr, QStringLiteral("morvessa-query: 無法寫出結果：%1")
                              .arg(QString::fromLocal8Bit(std::strerror(error ? error : EIO))));
    return 2;
}

// Nothing found: grep's way with --count (a 0 and nothing else), else the window's message.
int nothingFound(const QueryOptions &options, const QueryAnalysis &analysis)
{
    if (!options.count)
        printLine(stderr, notFoundMessage(analysis.messageText()));
    return finishOutput(1);
}

// A failure: its message on stderr, exit 2.
template <class T>
int failed(const Result<T> &result)
{
    printLine(stderr, result.message());
    return 2;
}

// --by and --collocates: the hits of the first `records` rows counted.
int printCounted(const QueryOptions &options, const ContextSearch &search, int records,
                 const Collection &collection)
{
    if (options.collocates > 0)
        printCollocates(stdout,
                        collocatesOfSearch(search, records, options.collocates, collection.reading.keptFolder),
                        options.format);
    else
        printSpread(stdout,
                    spreadOfSearch(search, records,
                                   options.by == SpreadChoice::Folder ? SpreadKey::Folder : SpreadKey::Year),
                    options.format);
    return finishOutput(0);
}

// --context: the lines of every record found, or with --count their number; --by and
// --collocates: what those lines add up to.
int runContext(const QueryOptions &options, const QueryAnalysis &analysis, Matching matching,
               const Collection &collection)
{
    ContextOptions context;
    // The spread counts the lines; collocates read their sides, as wide as the span.
    context.width = options.context >= 0 ? options.context : std::max(0, options.collocates);
    context.maxHits = options.maxHits;
    context.duringScan = options.maxCount <= 0; // else only the first few are asked for
    const Result<ContextSearch> searched =
        runRefinedContextSearch(collection, analysis, matching, context, options.research);
    if (!searched)
        return failed(searched);
    const ContextSearch &search = *searched;
    const int records = search.outcome.found() ? FirstRows(*search.outcome.rows, options.maxCount).count() : 0;
    if (options.context < 0)
        return records ? printCounted(options, search, records, collection) : nothingFound(options, analysis);
    qint64 occurrences = 0;
    if (options.count)
        search.eachLineOfRows(0, records, [&](int, const LinePieces &) { ++occurrences; });
    else if (options.order != LineOrder::Result)
        occurrences = printSortedContextLines(stdout, search, records, options.format, hitMarks(options.color),
                                              options.order);
    else
        occurrences = printContextLines(stdout, search, records, options.format, hitMarks(options.color));
    if (options.count)
        printCount(stdout, records, occurrences, options.format);
    return records ? finishOutput(0) : nothingFound(options, analysis);
}

// --similar: the records sharing a passage with row N of the result.
int runSimilar(const QueryOptions &options, const QueryAnalysis &analysis, Matching matching,
               const Collection &collection)
{
    Connection connection(collection);
    if (const Result<void> opened = connection.open(); !opened)
        return failed(opened);
    const Result<RefinedSearch> searched = runRefinedSearchOn(connection, analysis, matching, options.research);
    if (!searched)
        return failed(searched);
    const SearchOutcome &outcome = searched->outcome;
    const int count = outcome.found() ? outcome.rows->count() : 0;
    if (options.similar > count) {
        printLine(
            stderr,
            QStringLiteral("morvessa-query: 沒有第 %1 筆，這次檢索找到 %2 筆。").arg(options.similar).arg(count));
        return 2;
    }
    const std::shared_ptr<const StoreTable> table = connection.table();
    const qint64 row = outcome.rows->tableRow(options.similar - 1);
    // The search settled the table (a kept copy is checked before anything found is used).
    if (!table || row < 0 || std::size_t(row) >= table->rowCount() || !table->settled()) {
        printLine(stderr, QStringLiteral("morvessa-query: 無法讀取第 %1 筆的內容。").arg(options.similar));
        return 2;
    }
    std::shared_ptr<const VariantTable> variants;
    if (options.variants) {
        const Result<std::shared_ptr<const VariantTable>> loaded = variantTable();
        if (!loaded)
            return failed(loaded);
        variants = *loaded;
    }
    std::vector<SimilarPassage> found =
        similarPassages(*table, std::uint32_t(row), options.minLength, variants.get());
    if (options.maxCount > 0 && found.size() > std::size_t(options.maxCount))
        found.resize(std::size_t(options.maxCount));
    if (options.count)
        printCount(stdout, int(found.size()), -1, options.format);
    else
        printSimilar(stdout, *table, found, options.format);
    return finishOutput(found.empty() ? 1 : 0);
}

// --page: row N's page as the viewer writes it (the query box still holds the query as
// typed), its path in pagePath; 0, or the exit code of a failure already reported. A
// record whose page cannot be read is written from its text, with a notice on stderr.
int writeRowPage(const QueryOptions &options, const QueryAnalysis &analysis, const Collection &collection,
                 const ResultRows &rows, QString &pagePath)
{
    const QString &folder = collection.folder;
    const int row = options.page - 1;
    std::optional<MarkingFold> fold; // with --variants, every form found is marked
    if (options.variants) {
        const Result<std::shared_ptr<const VariantTable>> variants = variantTable();
        if (!variants)
            return failed(variants);
        fold.emplace([table = *variants](char32_t c) { return table->fold(c); });
    }
    PageProblem problem = PageProblem::None;
    sourcePagePath(folder, rows.text(row, 1), problem);
    const std::optional<RecordText> standIn =
        problem == PageProblem::None ? std::nullopt : recordText(collection, rows, row);
    // Across punctuation the stretches found in the record are marked, not the terms.
    QString keywords = analysis.keywordText();
    if (options.research.ignorePunctuation) {
        const std::optional<RecordText> record = standIn ? standIn : recordText(collection, rows, row);
        const Result<QString> marked =
            markedKeywordText(analysis, options.variants ? Matching::Variants : Matching::Exact, options.research,
                              record ? record->content : QString());
        if (!marked)
            return failed(marked);
        keywords = *marked;
    }
    const RecordPageClaim claim(folder);
    pagePath = claim.path();
    const auto writeTo = [&](const QString &path) {
        return WriteRecordPage(folder, path, rows.text(row, 1), keywords, fold ? &*fold : nullptr,
                               standIn ? &*standIn : nullptr);
    };
    auto write = writeTo(pagePath);
    // A collection on a read-only folder: the page goes to the user's own folder.
    // Asked only then: finding the user's folder may warn where the session names none.
    if (!write) {
        if (const QString own = userRecordPagePath(); !own.isEmpty() && writeTo(own)) {
            pagePath = own;
            write = {};
        }
    }
    if (!write) {
        printLine(stderr, QStringLiteral("morvessa-query: 無法寫入資料夾 %1，第 %2 筆的頁面沒有寫出。")
                              .arg(QDir::toNativeSeparators(write.failure().folder))
                              .arg(options.page));
        return 2;
    }
    if (problem != PageProblem::None) {
        printLine(stderr, QStringLiteral("morvessa-query: 無法讀取第 %1 筆的頁面「%2」：%3。%4")
                              .arg(options.page)
                              .arg(rows.text(row, 1), pageProblemText(problem),
                                   standIn ? QStringLiteral("寫出的是資料庫中這筆資料的內文。") : QString()));
        if (!standIn)
            return 2;
    }
    return 0;
}

int run(const QueryOptions &options)
{
    const QueryAnalysis analysis = analyseQuery(options.query);
    const Matching matching = options.variants ? Matching::Variants : Matching::Exact;
    if (options.explain) {
        // The statement the engine runs: wider than the query's where the options decide on the text.
        QString statement = searchedAnalysis(analysis, options.research).sqlText();
        if (options.variants) {
            // The statement as it runs: its terms folded.
            const Result<std::shared_ptr<const VariantTable>> variants = variantTable();
            if (!variants)
                return failed(variants);
            statement = (*variants)->fold(statement);
        }
        printExplain(stdout, modeName(analysis.mode), statement, options.format);
        return finishOutput(0);
    }
    Collection collection;
    collection.folder = options.folder.isEmpty() ? applicationFolder() : options.folder;
    if (options.similar > 0)
        return runSimilar(options, analysis, matching, collection);
    if (options.context >= 0 || options.by != SpreadChoice::None || options.collocates > 0)
        return runContext(options, analysis, matching, collection);
    const Result<RefinedSearch> searched = runRefinedSearch(collection, analysis, matching, options.research);
    if (!searched)
        return failed(searched);
    const SearchOutcome &outcome = searched->outcome;
    if (options.count)
        printCount(stdout, outcome.found() ? FirstRows(*outcome.rows, options.maxCount).count() : 0, -1,
                   options.format);
    if (!outcome.found())
        return nothingFound(options, analysis);
    if (options.count)
        return finishOutput(0);
    const ResultRows &rows = *outcome.rows;
    if (options.page > rows.count()) {
        printLine(stderr, QStringLiteral("morvessa-query: 沒有第 %1 筆，這次檢索找到 %2 筆。")
                              .arg(options.page)
                              .arg(rows.count()));
        return 2;
    }
    QString pagePath;
    if (options.page > 0) {
        if (const int code = writeRowPage(options, analysis, collection, rows, pagePath); code != 0)
            return code;
    }
    const RowTerms terms{searched->held.empty() ? nullptr : &searched->held, searched->termCount};
    printRows(stdout, FirstRows(rows, options.maxCount), options.format, options.page, pagePath, terms);
    return finishOutput(0);
}

} // namespace

int main(int argc, char *argv[])
{
    morvessa::startProcess();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCoreApplication app(argc, argv); // the program file's folder is the default collection
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVESSA_VERSION));
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
    case CommandLine::ShowHelp:
    case CommandLine::ShowVersion:
        printLine(stdout, line.text);
        return finishOutput(0);
    case CommandLine::Fail:
        printLine(stderr, QStringLiteral("morvessa-query: ") + line.text);
        return 2;
    case CommandLine::Run:
        break;
    }
    return run(line.options);
}
