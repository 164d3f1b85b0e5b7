// morvessa-query's command line and output formats, without a process.
#include "engine/recordstore.h"
#include "search/concordance.h"
#include "search/contextsearch.h"
#include "testdata.h"
#include "text/terminalwidth.h"
#include "tools/query/options.h"
#include "tools/query/output.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace morvessa;
using namespace morvessa::querytool;

namespace {

// Every literal in these tests is UTF-8 text; this turns one into a QString so it can be compared
// with what parseCommandLine and the printers give.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the argument list in the shape the program receives it, with the program's name as the
// first entry, so each word given here lands where a real command line would put it; nothing is
// run.
CommandLine parse(std::initializer_list<const char *> args)
{
    QStringList list{QStringLiteral("morvessa-query")};
    for (const char *a : args)
        list << u(a);
    return parseCommandLine(list);
}

// A fixed two-column result for the printers: column 0 answers with a row's title, any other
// column with its page, and count is the number of pairs given.
class Rows : public ResultRows {
public:
    explicit Rows(std::vector<std::pair<QString, QString>> rows) : m_rows(std::move(rows)) {}
    int count() const override { return int(m_rows.size()); }
    QString text(int row, int col) const override { return col == 0 ? m_rows[row].first : m_rows[row].second; }

private:
    std::vector<std::pair<QString, QString>> m_rows;
};

// What print writes to a stream.
template <typename Print>
QByteArray written(Print print)
{
    // open_memstream gives a FILE whose writes grow a buffer it allocates itself, so print can be
    // the same code that writes to standard output.
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    print(out);
    // The stream sets buffer and size only when it is flushed or closed, so the copy into bytes
    // must come after fclose, or part of the output would be missed.
    std::fclose(out);
    QByteArray bytes(buffer, qsizetype(size));
    // Once the stream is closed the buffer belongs to the caller and is released with free.
    std::free(buffer);
    return bytes;
}

// Shorthand for printRows: pageRow 0 with an empty path is the call without a page; in the tests
// below, row 2 with a path adds the path as its own line in TSV and as a "path" field on row 2 in
// JSON.
QByteArray printed(const ResultRows &rows, OutputFormat format, int pageRow = 0, const QString &path = {})
{
    return written([&](std::FILE *out) { printRows(out, rows, format, pageRow, path); });
}

} // namespace

// As with grep: options before "--", the query's words after it or anywhere else, joined
// by blanks as the query box reads them.
TEST(QueryOptionsTest, QueryWordsAndTheDoubleDash)
{
    // Each case pairs arguments with the query expected: "--variants" between words is an option
    // and drops out, words after "--" stay words even with a leading dash, "--folder" takes "-x"
    // as its value so "+發熱" stands as the query, a lone "-" is a query, and no arguments give the
    // empty query.
    const struct {
        std::initializer_list<const char *> args;
        const char *query;
    } cases[] = {
        {{"發熱"}, "發熱"},
        {{"發熱", "頭痛"}, "發熱 頭痛"},
        {{"發熱", "--variants", "頭痛"}, "發熱 頭痛"},
        {{"--", "-發熱 頭痛"}, "-發熱 頭痛"},
        {{"--", "-發熱", "頭痛"}, "-發熱 頭痛"},
        {{"+發熱", "頭痛"}, "+發熱 頭痛"},
        {{"-"}, "-"},
        {{"--", "-h"}, "-h"},
        {{"--", "--help", "--"}, "--help --"},
        {{"--folder", "-x", "+發熱"}, "+發熱"},
        {{}, ""},
    };
    for (const auto &c : cases) {
        const CommandLine line = parse(c.args);
        // On a wrong action the message shows the parser's text beside the case, since a failure
        // carries its reason there.
        EXPECT_EQ(line.action, CommandLine::Run) << c.query << ": " << line.text.toStdString();
        EXPECT_EQ(line.options.query, u(c.query));
    }
}

// Help wins wherever -h stands: after a query word, bundled as in -ch, after an option's value,
// and even after -i, which on its own makes the command line fail.
TEST(QueryOptionsTest, HelpAndVersionAreNeverQueries)
{
    for (const auto &args : {parse({"-h"}), parse({"--help"}), parse({"發熱", "-h"}), parse({"-ch"}),
                             parse({"--folder", "x", "--help"}), parse({"-i", "-h"})}) {
        EXPECT_EQ(args.action, CommandLine::ShowHelp);
        // Short and long forms are listed together, as in "-C, --context", so the check looks for
        // that exact pairing.
        for (const char *option : {"--folder", "--explain", "--page", "--format", "--version", "--variants",
                                   "-C, --context", "--max-hits", "-c, --count", "-m, --max-count", "--color"})
            EXPECT_TRUE(args.text.contains(u(option))) << option;
        // Every line fits an 80-column terminal, where a CJK character takes two columns.
        for (const QString &line : args.text.split(u("\n")))
            EXPECT_LE(displayWidth(line), 80) << line.toStdString();
    }
    // -v and -V ask for the version just as the long form does, and the text begins with the
    // program name and a blank.
    for (const auto &args : {parse({"-v"}), parse({"-V"}), parse({"--version"})}) {
        EXPECT_EQ(args.action, CommandLine::ShowVersion);
        EXPECT_TRUE(args.text.startsWith(QStringLiteral("morvessa-query "))) << args.text.toStdString();
    }
}

TEST(QueryOptionsTest, OptionValues)
{
    // The folder's value begins with a dash and holds a blank, yet it is taken whole because
    // --folder takes the next word as it stands; --page=3 shows the attached form.
    const CommandLine line =
        parse({"--folder", "-我的 資料", "--page=3", "--format", "json", "--explain", "咳嗽"});
    ASSERT_EQ(line.action, CommandLine::Run) << line.text.toStdString();
    EXPECT_EQ(line.options.folder, u("-我的 資料"));
    EXPECT_EQ(line.options.page, 3);
    EXPECT_EQ(line.options.format, OutputFormat::Json);
    EXPECT_TRUE(line.options.explain);
    EXPECT_EQ(line.options.query, u("咳嗽"));

    // Values given with "=" are read the same as values given as the next word.
    const CommandLine defaults = parse({"--folder=/c", "--format=tsv"});
    EXPECT_EQ(defaults.options.folder, QStringLiteral("/c"));
    EXPECT_EQ(defaults.options.format, OutputFormat::Tsv);
    // Without options the output is plain text and colour is left to the terminal.
    EXPECT_EQ(parse({}).options.format, OutputFormat::Text);
    EXPECT_EQ(parse({}).options.color, ColorChoice::Auto);

    // --sort is accepted only with -C; without context lines it is refused with a word about
    // --context, as a case among the failures below shows.
    EXPECT_EQ(parse({"-C", "5", "--sort=left"}).options.order, LineOrder::Left);
    EXPECT_EQ(parse({"-C", "5", "--sort", "right"}).options.order, LineOrder::Right);
    // Lines keep the result's order unless --sort asks otherwise.
    EXPECT_EQ(parse({}).options.order, LineOrder::Result);
    EXPECT_EQ(parse({"--by", "folder"}).options.by, SpreadChoice::Folder);
    EXPECT_EQ(parse({"--by=year"}).options.by, SpreadChoice::Year);
    EXPECT_EQ(parse({"--collocates", "3"}).options.collocates, 3);
    EXPECT_EQ(parse({"--similar", "2"}).options.similar, 2);
    // --similar brings a minimum length of 8 when --min-length is not given; when given, that
    // value replaces it.
    EXPECT_EQ(parse({"--similar", "2"}).options.minLength, 8);
    EXPECT_EQ(parse({"--similar", "2", "--min-length", "5"}).options.minLength, 5);
    // -1 stands for no collocates asked.
    EXPECT_EQ(parse({}).options.collocates, -1);
}

TEST(QueryOptionsTest, ScopeOptions)
{
    // The --in prefix is kept as written, backslashes and the trailing one included; --since and
    // --until take years, in both the separate and the attached form.
    const CommandLine line = parse({"--in", "poems\\12\\", "--since", "1999", "--until=2003", "月"});
    ASSERT_EQ(line.action, CommandLine::Run) << line.text.toStdString();
    EXPECT_EQ(line.options.research.scope.prefix, u("poems\\12\\"));
    EXPECT_EQ(line.options.research.scope.since, 1999);
    EXPECT_EQ(line.options.research.scope.until, 2003);
    // A plain query asks for no research option at all.
    EXPECT_FALSE(parse({"月"}).options.research.any());
}

// Short options mean what their long names mean, bundled or not, with the value attached or
// next; --context always takes its value, even one that looks like a query.
TEST(QueryOptionsTest, ShortOptionsAndValues)
{
    // In each case context -1 means no context lines, maxHits and maxCount 0 mean neither limit is
    // set, and count and color are the -c flag and the colour choice.
    const struct {
        std::initializer_list<const char *> args;
        int context, maxHits, maxCount;
        bool count;
        ColorChoice color;
        const char *query;
    } cases[] = {
        {{"發熱"}, -1, 0, 0, false, ColorChoice::Auto, "發熱"},
        {{"--context", "5", "發熱"}, 5, 0, 0, false, ColorChoice::Auto, "發熱"},
        {{"-C", "5", "發熱"}, 5, 0, 0, false, ColorChoice::Auto, "發熱"},
        {{"-C5", "發熱"}, 5, 0, 0, false, ColorChoice::Auto, "發熱"},
        {{"--context=5", "發熱"}, 5, 0, 0, false, ColorChoice::Auto, "發熱"},
        {{"--context", "123"}, 123, 0, 0, false, ColorChoice::Auto, ""},
        {{"--context=0", "--max-hits", "2", "發熱"}, 0, 2, 0, false, ColorChoice::Auto, "發熱"},
        {{"-c", "發熱"}, -1, 0, 0, true, ColorChoice::Auto, "發熱"},
        {{"--count", "發熱"}, -1, 0, 0, true, ColorChoice::Auto, "發熱"},
        {{"-cC", "3", "--", "-發熱"}, 3, 0, 0, true, ColorChoice::Auto, "-發熱"},
        {{"-cC3", "-m", "7"}, 3, 0, 7, true, ColorChoice::Auto, ""},
        {{"-m7", "發熱"}, -1, 0, 7, false, ColorChoice::Auto, "發熱"},
        {{"--max-count", "7", "發熱"}, -1, 0, 7, false, ColorChoice::Auto, "發熱"},
        {{"--max-count=7", "發熱"}, -1, 0, 7, false, ColorChoice::Auto, "發熱"},
        {{"--color=never", "-C", "1", "a"}, 1, 0, 0, false, ColorChoice::Never, "a"},
        {{"--color", "always", "a"}, -1, 0, 0, false, ColorChoice::Always, "a"},
        {{"--color=always", "--color=auto"}, -1, 0, 0, false, ColorChoice::Auto, ""},
    };
    for (const auto &c : cases) {
        const CommandLine line = parse(c.args);
        // ASSERT ends the test at the first case that does not run, since the option checks after
        // it would only repeat that failure.
        ASSERT_EQ(line.action, CommandLine::Run) << c.query << ": " << line.text.toStdString();
        EXPECT_EQ(line.options.context, c.context) << c.query;
        EXPECT_EQ(line.options.maxHits, c.maxHits) << c.query;
        EXPECT_EQ(line.options.maxCount, c.maxCount) << c.query;
        EXPECT_EQ(line.options.count, c.count) << c.query;
        // The last --color given wins, as the "--color=always --color=auto" case shows.
        EXPECT_EQ(line.options.color, c.color) << c.query;
        EXPECT_EQ(line.options.query, u(c.query));
    }
    EXPECT_TRUE(parse({"--variants", "后"}).options.variants);
}

// Each case must fail, and its message must name the word it objects to: mostly the option itself,
// the bad value for --format, --color, --sort and --by, and the whole line rewritten with "--" for
// a dash query before it; --max-hits and --sort without -C point at --context, and --min-length
// without --similar points at --similar.
TEST(QueryOptionsTest, WrongCommandLinesFailWithAMessage)
{
    const struct {
        std::initializer_list<const char *> args;
        const char *mentions;
    } cases[] = {
        {{"--unknown"}, "--unknown"},
        {{"-i", "發熱"}, "-i"},
        {{"-發熱 頭痛"}, "-- -發熱 頭痛"},
        {{"-c", "-x"}, "-x"},
        {{"--count=1"}, "--count"},
        {{"--folder"}, "--folder"},
        {{"--folder", ""}, "--folder"},
        {{"--folder=", "發熱"}, "--folder"},
        {{"--page", "0"}, "--page"},
        {{"--page", "x"}, "--page"},
        {{"--page", "-1"}, "--page"},
        {{"--format", "xml"}, "xml"},
        {{"--context"}, "--context"},
        {{"-C"}, "-C"},
        {{"--context", "發熱"}, "--context"},
        {{"--context=x"}, "--context"},
        {{"--context", "-1"}, "--context"},
        {{"-C", "20", "--max-hits", "0"}, "--max-hits"},
        {{"--max-hits", "2", "發熱"}, "--context"},
        {{"-m", "0"}, "--max-count"},
        {{"--max-count", "x"}, "--max-count"},
        {{"--color=red"}, "red"},
        {{"--count", "--page", "1"}, "--page"},
        {{"-C", "2", "--page", "1"}, "--page"},
        {{"--in", "", "發熱"}, "--in"},
        {{"--since", "abc", "發熱"}, "--since"},
        {{"--until", "20x", "發熱"}, "--until"},
        {{"--similar", "0"}, "--similar"},
        {{"--similar", "x"}, "--similar"},
        {{"--min-length", "5", "發熱"}, "--similar"},
        {{"--similar", "1", "--min-length", "0"}, "--min-length"},
        {{"--similar", "1", "--page", "1"}, "--similar"},
        {{"--similar", "1", "-C", "3"}, "--similar"},
        {{"--similar", "1", "--collocates", "3"}, "--similar"},
        {{"--since", "0", "發熱"}, "--since"},
        {{"--since=2005", "--until=2000", "發熱"}, "--since"},
        {{"--sort", "right", "發熱"}, "--context"},
        {{"-C", "2", "--sort", "up"}, "up"},
        {{"--by", "month"}, "month"},
        {{"--by", "year", "-C", "2"}, "--by"},
        {{"--by", "year", "--collocates", "3"}, "--collocates"},
        {{"--collocates", "0"}, "--collocates"},
        {{"--collocates", "3", "-c"}, "--collocates"},
        {{"--within", "3", "+發熱 頭痛"}, "--within"},
        {{"--within", "3"}, "--within"},
        {{"--within", "0", "發熱"}, "--within"},
        {{"--within", "x", "發熱"}, "--within"},
        {{"--within", "3", "--at-least", "1", "發熱"}, "--within"},
        {{"--at-least", "3", "發熱 頭痛 發熱"}, "--at-least"},
        {{"--at-least", "1"}, "--at-least"},
        {{"--at-least", "0", "發熱"}, "--at-least"},
        {{"--ignore-punctuation=1", "發熱"}, "--ignore-punctuation"},
    };
    for (const auto &c : cases) {
        const CommandLine line = parse(c.args);
        // EXPECT rather than ASSERT, so every command line that does not fail is reported in one
        // run.
        EXPECT_EQ(line.action, CommandLine::Fail) << c.mentions;
        // Only the named word is fixed, not the wording around it, so the check is contains rather
        // than equality.
        EXPECT_TRUE(line.text.contains(u(c.mentions))) << line.text.toStdString();
    }
}

// auto colours a terminal only, and not one whose TERM is unset or dumb, nor under NO_COLOR.
TEST(QueryOptionsTest, ColourDecisions)
{
    // qputenv changes the environment of the whole test process, so both values are saved here and
    // put back after the cases.
    const QByteArray term = qgetenv("TERM"), noColor = qgetenv("NO_COLOR");
    const struct {
        const char *term, *noColor;
        bool terminal;
        bool autoColours;
    } cases[] = {
        {"xterm-256color", "", true, true}, {"xterm-256color", "", false, false},
        {"dumb", "", true, false},          {"", "", true, false},
        {"xterm", "1", true, false},
    };
    for (const auto &c : cases) {
        // colorHits is expected to answer differently from case to case with the same arguments,
        // so each case sets TERM and NO_COLOR before calling it.
        qputenv("TERM", c.term);
        qputenv("NO_COLOR", c.noColor);
        EXPECT_EQ(colorHits(ColorChoice::Auto, c.terminal), c.autoColours) << c.term << c.noColor << c.terminal;
        // Always and Never ignore both the terminal flag and the environment.
        EXPECT_TRUE(colorHits(ColorChoice::Always, c.terminal));
        EXPECT_FALSE(colorHits(ColorChoice::Never, c.terminal));
    }
    qputenv("TERM", term);
    qputenv("NO_COLOR", noColor);
}

TEST(QueryOutputTest, FieldsWithTabsBreaksQuotesAndBackslashes)
{
    // The second title packs a TAB, LF, CR, double quotes and the control byte 0x01 into one
    // field, and both pages hold backslashes.
    const Rows rows({{u("桂枝湯"), u("fang\\guizhi.htm")}, {u("a\tb\nc\rd \"e\" \x01"), u("x\\y")}});
    // Text writes every field as it stands, so a TAB inside a title cannot be told from the field
    // separator.
    EXPECT_EQ(printed(rows, OutputFormat::Text),
              u("桂枝湯\tfang\\guizhi.htm\na\tb\nc\rd \"e\" \x01\tx\\y\n").toUtf8());
    // TSV escapes backslash, TAB, LF and CR with a backslash and leaves quotes and 0x01 unchanged;
    // with pageRow 2 the path follows the rows as a line of its own.
    EXPECT_EQ(printed(rows, OutputFormat::Tsv, 2, u("/t/tmp/TmpKELMAR.htm")),
              u("桂枝湯\tfang\\\\guizhi.htm\na\\tb\\nc\\rd \"e\" \x01\tx\\\\y\n/t/tmp/TmpKELMAR.htm\n").toUtf8());

    // JSON gives one object per row on one line each, so splitting on '\n' yields the two rows and
    // an empty piece after the final newline.
    const QList<QByteArray> lines =
        printed(rows, OutputFormat::Json, 2, u("/資料 夾/tmp/TmpKELMAR.htm")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    for (int r = 0; r < 2; ++r) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(lines[r], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[r].toStdString();
        // Rows are numbered from 1 while r counts from 0.
        EXPECT_EQ(object.value(u("row")).toInt(), r + 1);
        EXPECT_EQ(object.value(u("title")).toString(), rows.text(r, 0));
        EXPECT_EQ(object.value(u("page")).toString(), rows.text(r, 1));
        // Only the page row, row 2, carries the path.
        EXPECT_EQ(object.contains(u("path")), r == 1);
    }
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(u("path")).toString(),
              u("/資料 夾/tmp/TmpKELMAR.htm"));
}

TEST(QueryOutputTest, ContextLinesAndCounts)
{
    const Rows rows({{u("桂枝湯"), u("fang\\guizhi.htm")}});
    // The offset comes first, then the text before the hit, the hit and the text after; before
    // ends in CR LF and after holds a TAB and a double quote.
    const LinePieces line{20, "。\r\n", "桂枝", "湯\t\""};
    // Prints row 0 with these pieces in the given format and marks, and gives back the output as
    // text.
    auto context = [&](OutputFormat format, HitMarks marks) {
        return QString::fromUtf8(
            written([&](std::FILE *out) { ContextPrinter(out, format, marks).print(rows, 0, line); }));
    };
    // Text keeps to one line: line breaks and TABs in the context become blanks.
    EXPECT_EQ(context(OutputFormat::Text, HitMarks::Brackets),
              u("桂枝湯\tfang\\guizhi.htm\t20\t。  【桂枝】湯 \"\n"));
    // Red sets the hit between the escape sequences for red and reset instead of brackets.
    EXPECT_EQ(context(OutputFormat::Text, HitMarks::Red),
              u("桂枝湯\tfang\\guizhi.htm\t20\t。  \x1b[31m桂枝\x1b[0m湯 \"\n"));
    // TSV keeps before, hit and after as three escaped fields and marks nothing, whatever HitMarks
    // says.
    EXPECT_EQ(context(OutputFormat::Tsv, HitMarks::Red),
              u("桂枝湯\tfang\\\\guizhi.htm\t20\t。\\r\\n\t桂枝\t湯\\t\"\n"));
    // JSON gives every piece unchanged, control characters included, each under its own key.
    const QJsonObject json = QJsonDocument::fromJson(context(OutputFormat::Json, HitMarks::Red).toUtf8()).object();
    EXPECT_EQ(json, QJsonObject({{u("row"), 1},
                                 {u("title"), u("桂枝湯")},
                                 {u("page"), u("fang\\guizhi.htm")},
                                 {u("offset"), 20},
                                 {u("before"), u("。\r\n")},
                                 {u("hit"), u("桂枝")},
                                 {u("after"), u("湯\t\"")}}));
    // A byte that begins no character (content from elsewhere) shows as U+FFFD.
    EXPECT_EQ(
        written([&](std::FILE *out) {
            ContextPrinter(out, OutputFormat::Text, HitMarks::Brackets).print(rows, 0, {3, "a\xff", "桂", "\xe6"});
        }),
        u("桂枝湯\tfang\\guizhi.htm\t3\ta\uFFFD【桂】\uFFFD\n").toUtf8());

    // Long pieces cut from one buffer, as a search gives them: every control character
    // becomes a blank wherever it lies (the printer goes eight bytes at a time), and the
    // pieces are checked together, a stray byte still showing where it is.
    std::string ascii;
    // ascii takes every byte from 1 upward until the char turns non-positive; with a signed char
    // that is 1 to 127, so control characters lie at both ends of the buffer among printable ones.
    for (char c = 1; c > 0; ++c)
        ascii += c;
    // The same buffer is tried with the hit whole and with its second character replaced by a
    // stray 0xff.
    for (const bool stray : {false, true}) {
        // Before the hit, "。中\r\n文" takes 3 + 3 + 2 + 3 = 11 bytes, which is the 11 in hitAt; the
        // hit is "桂枝" at 6 bytes or "桂" and 0xff at 4.
        const std::string buffer = ascii + "。中\r\n文" + (stray ? "桂\xff" : "桂枝") + "\x1f湯\x7f" + ascii;
        const std::string_view all(buffer);
        const std::size_t hitAt = ascii.size() + 11, afterAt = hitAt + (stray ? 4 : 6);
        // The three views lie back to back in one allocation, cut at the edges of the hit, as a
        // search hands them over.
        const LinePieces cut{7, all.substr(0, hitAt), all.substr(hitAt, afterAt - hitAt), all.substr(afterAt)};
        // The expected line takes its bytes straight from the buffer, brackets around the hit;
        // only the stray byte becomes U+FFFD.
        std::string expected = "桂枝湯\tfang\\guizhi.htm\t7\t" + buffer.substr(0, hitAt) + "【" +
                               (stray ? std::string("桂\uFFFD") : buffer.substr(hitAt, 6)) + "】" +
                               buffer.substr(afterAt) + "\n";
        // The three finds locate the third TAB, the one before the context field; from just after
        // it to just before the final newline every byte below 0x20 becomes a blank, while 0x7f
        // lies above that bound and stays.
        for (std::size_t k = expected.find('\t', expected.find('\t', expected.find('\t') + 1) + 1) + 1;
             k < expected.size() - 1; ++k)
            if (static_cast<unsigned char>(expected[k]) < 0x20)
                expected[k] = ' ';
        // The printed line must match the expected bytes exactly, for the whole hit and for the
        // stray one.
        EXPECT_EQ(written([&](std::FILE *out) {
                      ContextPrinter(out, OutputFormat::Text, HitMarks::Brackets).print(rows, 0, cut);
                  }),
                  QByteArray::fromStdString(expected))
            << stray;
    }

    // printCount is given 3 records; an occurrence count of -1 means none was counted.
    auto count = [&](qint64 occurrences, OutputFormat format) {
        return written([&](std::FILE *out) { printCount(out, 3, occurrences, format); });
    };
    // With no occurrence count, Text prints the record count alone and JSON leaves the key out.
    EXPECT_EQ(count(-1, OutputFormat::Text), QByteArray("3\n"));
    EXPECT_EQ(count(7, OutputFormat::Tsv), QByteArray("3\t7\n"));
    EXPECT_EQ(count(-1, OutputFormat::Json), QByteArray("{\"records\":3}\n"));
    EXPECT_EQ(count(7, OutputFormat::Json), QByteArray("{\"records\":3,\"occurrences\":7}\n"));
}

// Lines made on two threads, a stretch of rows each in turn, come out in the result's
// order, also where the thread making them ahead stops holding them and the other goes on.
TEST(QueryOutputTest, ContextLinesFromTwoThreadsKeepTheResultOrder)
{
    // A search for "，" on the test collection, which must give at least six records and, below,
    // over a thousand lines, enough for the stretches to split.
    const ContextSearch search = test::valueOf(
        runContextSearch(test::collectionFor("collection"), analyseQuery(u("，")), Matching::Exact, {5}));
    // A search without rows counts as 0 records, which the next line rejects.
    const int records = search.outcome.rows ? search.outcome.rows->count() : 0;
    ASSERT_GE(records, 6);
    auto lines = [&](const LineStretches &stretches, qint64 &count) {
        return written([&](std::FILE *out) {
            count = printContextLines(out, search, records, OutputFormat::Text, HitMarks::Brackets, stretches);
        });
    };
    qint64 oneThreadCount = 0;
    // One stretch covering every record, holding up to 1 << 20 lines, gives the output that each
    // split run must match byte for byte.
    const QByteArray oneThread = lines({records, std::size_t(1) << 20}, oneThreadCount);
    EXPECT_GT(oneThreadCount, 1000);
    // The count returned is the number of lines written, one per newline.
    EXPECT_EQ(oneThread.count('\n'), oneThreadCount);
    // Stretches of 1 to 4 records with mostHeld from 0 and 1 through 2000 to 1 << 20, so the
    // hand-over between threads is tried with little held and with plenty.
    const LineStretches shares[] = {{1, std::size_t(1) << 20}, {2, 1}, {3, 2000}, {4, 0}};
    for (const LineStretches &share : shares) {
        qint64 count = 0;
        // Output and count must equal the one-stretch run whatever the split.
        EXPECT_EQ(lines(share, count), oneThread) << share.rows << ' ' << share.mostHeld;
        EXPECT_EQ(count, oneThreadCount);
    }
}
