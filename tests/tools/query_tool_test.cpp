// morvessa-query end to end on the test collections.
#include "printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What one run of the program left behind; exitCode stays -1 when the program did not end
// normally.
struct Outcome {
    int exitCode = -1;
    QStringList lines; // standard output, one per row
    QString error;     // standard error
};

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString collection(const char *name)
{
    return QStringLiteral(MORVESSA_TEST_DATA "/") + u(name);
}

// Runs the built program with args and waits up to 60 seconds; output is split on '\n' and only
// the empty piece after the final newline is dropped, so empty lines inside the output are kept.
Outcome runTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MORVESSA_QUERY_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    Outcome o;
    // A crash or a kill gives -1, so it cannot pass for any exit code the tests expect.
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    o.lines = out.split(QLatin1Char('\n'));
    // Empty output splits into one empty piece, which this removes, leaving no lines at all.
    if (o.lines.last().isEmpty())
        o.lines.removeLast();
    o.error = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// The program with its cache folder (where it keeps column files) at cache.
Outcome runToolWithCache(const QStringList &args, const QString &cache)
{
    // The cache folder is taken from XDG_CACHE_HOME, changed only in the child's environment, so
    // the test process keeps its own.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVESSA_QUERY_PROGRAM), args);
    // Thirty seconds is the limit for a run that must never wait on its cache folder.
    EXPECT_TRUE(p.waitForFinished(30000)) << "the program waited on its cache folder";
    // kill ends a program still running after the limit, and the wait after it lets the program
    // end before its output is read; a killed program ends abnormally and so reports -1.
    p.kill();
    p.waitForFinished();
    Outcome o;
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Unlike runTool, every empty line is dropped here, not only the last.
    o.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    o.error = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// "--" before the query lets a query starting with "-" through as words.
Outcome search(const QString &query, const char *folder = "collection")
{
    return runTool({QStringLiteral("--folder"), collection(folder), QStringLiteral("--"), query});
}

// The title is the first TAB-separated field; a line without a TAB is taken whole.
QStringList titles(const Outcome &o)
{
    QStringList out;
    for (const QString &line : o.lines)
        out << line.section(QLatin1Char('\t'), 0, 0);
    return out;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << u(s);
    return out;
}

// The 17 titles in the order the program lists a search without a query, which --explain shows as
// ordered by date descending; its size is the number of rows a full listing must print.
const QStringList kNewestFirst =
    list({"資料夾有空白", "全形空白", "無內容", "麻黃湯", "桂枝湯", "人參 Panax Ginseng", "全形字母", "咳嗽一",
          "咳嗽二", "長篇", "特殊符號", "醫者意也", "空白名稱", "檔案不存在", "標記字樣", "許功蓋", "無日期"});

// The test collection's database and one of its pages in dir, where the tool may write.
bool copyWithPage(const QTemporaryDir &dir, const QString &page)
{
    // Copies only jst.mdb and the one page, creating the page's folders first; && stops at the
    // first step that fails.
    const QString from = collection("collection") + QLatin1Char('/');
    const QString to = dir.path() + QLatin1Char('/');
    return QFile::copy(from + QStringLiteral("jst.mdb"), to + QStringLiteral("jst.mdb")) &&
           QDir().mkpath(QFileInfo(to + page).absolutePath()) && QFile::copy(from + page, to + page);
}

// The whole standard-error text when nothing is found: fixed text on both sides of the message
// text, then a newline.
QString notFound(const char *messageText)
{
    return u(" 全文檢索搜尋　[ ") + u(messageText) + u(" ]　資料不存在\n");
}

} // namespace

TEST(QueryToolTest, PrintsTitleTabPageNewestFirst)
{
    // Six records, each printed as its title, a TAB and its page path as stored, with backslashes.
    const Outcome o = search(u("發熱"));
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.lines, list({"資料夾有空白\tzheng sub\\a b.htm", "全形空白\tzheng\\quankong.htm",
                             "麻黃湯\tfang\\MaHuang.HTM", "桂枝湯\tfang\\guizhi.htm",
                             "標記字樣\tzheng\\markup.htm", "無日期\tzheng\\nodate.htm"}));
    EXPECT_TRUE(o.error.isEmpty());
}

TEST(QueryToolTest, QueriesGiveTheirRows)
{
    // Every title of the newest-first list but 無內容, in the same order.
    const QStringList withContent = [] {
        QStringList l = kNewestFirst;
        l.removeAll(u("無內容"));
        return l;
    }();
    // The order in which "+發熱  頭痛", with two blanks, lists every record with content.
    const QStringList fileOrderWithContent =
        list({"桂枝湯", "麻黃湯", "人參 Panax Ginseng", "全形字母", "無日期", "咳嗽一", "咳嗽二", "長篇",
              "特殊符號", "空白名稱", "檔案不存在", "標記字樣", "許功蓋", "資料夾有空白", "全形空白", "醫者意也"});
    // Each case is a query and the titles expected in order; an empty or blank query and a lone
    // "-" list the whole collection newest first, and a leading "-" with one word gives the same
    // rows as the word alone.
    const struct {
        const char *query;
        QStringList titles;
    } cases[] = {
        {"", kNewestFirst},
        {"   ", kNewestFirst},
        {"發熱 頭痛", list({"全形空白", "麻黃湯", "無日期"})},
        {"-發熱 頭痛", list({"全形空白", "麻黃湯", "無日期"})},
        {"+發熱 頭痛",
         list({"桂枝湯", "麻黃湯", "無日期", "空白名稱", "檔案不存在", "標記字樣", "資料夾有空白", "全形空白"})},
        {"   發熱  ", list({"資料夾有空白", "全形空白", "麻黃湯", "桂枝湯", "標記字樣", "無日期"})},
        {"  -發熱", list({"資料夾有空白", "全形空白", "麻黃湯", "桂枝湯", "標記字樣", "無日期"})},
        {"-", kNewestFirst},
        {"- 發熱", list({"資料夾有空白", "全形空白", "麻黃湯", "桂枝湯", "標記字樣", "無日期"})},
        {"+發熱  頭痛", fileOrderWithContent},
        {"發熱　頭痛", list({"全形空白"})},
        {"尾端標記", list({"長篇"})},
        {"Hahnemann's", list({"人參 Panax Ginseng"})},
        {"醫者'意也'", list({"醫者意也"})},
        {"panax ginseng", list({"人參 Panax Ginseng"})},
        {"咳嗽", list({"咳嗽一", "咳嗽二"})},
        {"-%", withContent},
    };
    for (const auto &c : cases) {
        const Outcome o = search(u(c.query));
        // Every query here, even one that lists everything, must exit 0; standard error is shown
        // beside a failure.
        EXPECT_EQ(o.exitCode, 0) << c.query << ": " << o.error.toStdString();
        EXPECT_EQ(titles(o), c.titles) << c.query;
    }
}

TEST(QueryToolTest, NothingFoundIsAMessageAndExitOne)
{
    // Each case must exit 1 with no rows and exactly the not-found message; its text is empty for
    // "+" alone and for the empty collection, and for "a'b" it differs from the query as typed.
    const struct {
        const char *query;
        const char *folder;
        const char *messageText;
    } cases[] = {
        {"+", "collection", ""},
        {"", "empty", ""},
        {"-發熱不存在", "collection", "發熱不存在"},
        {"a'b", "collection", "a'&chr(39)&'b"},
        {"－發熱", "collection", "－發熱"},
    };
    for (const auto &c : cases) {
        const Outcome o = search(u(c.query), c.folder);
        EXPECT_EQ(o.exitCode, 1) << c.query;
        EXPECT_TRUE(o.lines.isEmpty()) << c.query;
        EXPECT_EQ(o.error, notFound(c.messageText)) << c.query;
    }
}

TEST(QueryToolTest, FailuresAreReportedWithExitTwo)
{
    // An empty folder with no database, two collections the program cannot search, and a query it
    // refuses on the test collection; each must exit 2 and name the database file.
    QTemporaryDir nothing;
    const struct {
        QString folder;
        const char *query;
    } cases[] = {
        {nothing.path(), ""},
        {collection("no-table"), ""},
        {collection("no-content"), "發熱"},
        {collection("collection"), "[發熱"},
    };
    for (const auto &c : cases) {
        const Outcome o = runTool({QStringLiteral("--folder"), c.folder, u(c.query)});
        EXPECT_EQ(o.exitCode, 2) << c.query << " in " << c.folder.toStdString();
        EXPECT_TRUE(o.lines.isEmpty());
        // The message names the database by its full path in the folder given.
        EXPECT_TRUE(o.error.contains(c.folder + QStringLiteral("/jst.mdb"))) << o.error.toStdString();
    }
    // A wrong command line also exits 2, as the unknown option and -i show.
    EXPECT_EQ(runTool({QStringLiteral("--unknown")}).exitCode, 2);
    EXPECT_EQ(runTool({QStringLiteral("-i"), u("發熱")}).exitCode, 2);
}

// The research options with the output options: rows, counts, context lines, formats.
TEST(QueryToolTest, ResearchOptions)
{
    // Each case is the arguments after --folder, the exit code and the exact lines; --within 5
    // finds the two words in two records while --within 3 finds none and exits 1, and "-c -C 2"
    // prints 2 records and 4 hits.
    const struct {
        QStringList args;
        int exitCode;
        QStringList lines;
    } cases[] = {
        {{u("--within"), u("5"), u("發熱"), u("頭痛")},
         0,
         list({"全形空白\tzheng\\quankong.htm", "麻黃湯\tfang\\MaHuang.HTM"})},
        {{u("--within"), u("3"), u("發熱"), u("頭痛")}, 1, {}},
        {{u("-c"), u("-C"), u("2"), u("--within"), u("5"), u("發熱"), u("頭痛")}, 0, list({"2\t4"})},
        {{u("-C1"), u("-m1"), u("--within"), u("5"), u("發熱"), u("頭痛")},
         0,
         list({"全形空白\tzheng\\quankong.htm\t0\t【發熱】　", "全形空白\tzheng\\quankong.htm\t3\t　【頭痛】"})},
        {{u("--at-least"), u("2"), u("-m2"), u("發熱"), u("頭痛"), u("咳嗽"), u("汗出")},
         0,
         list({"全形空白 2/4 缺：咳嗽、汗出\tzheng\\quankong.htm",
               "麻黃湯 2/4 缺：咳嗽、汗出\tfang\\MaHuang.HTM"})},
        {{u("--at-least"), u("2"), u("--format=tsv"), u("-m1"), u("+發熱"), u("頭痛"), u("咳嗽")},
         0,
         list({"全形空白\tzheng\\\\quankong.htm\t2\t咳嗽"})},
        {{u("--at-least=2"), u("--format=json"), u("-m1"), u("發熱"), u("頭痛"), u("咳嗽")},
         0,
         list({R"({"row":1,"title":"全形空白","page":"zheng\\quankong.htm","held":2,"missing":["咳嗽"]})"})},
        {{u("--ignore-punctuation"), u("-C"), u("1"), u("發熱頭痛")},
         0,
         list({"全形空白\tzheng\\quankong.htm\t0\t【發熱　頭痛】"})},
        {{u("--ignore-punctuation"), u("-c"), u("熱，頭")}, 0, list({"1"})},
        {{u("--in"), u("zheng\\k"), u("-m1")}, 0, list({"咳嗽一\tzheng\\kesou1.htm"})},
    };
    for (const auto &c : cases) {
        const Outcome o = runTool(QStringList{QStringLiteral("--folder"), collection("collection")} + c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString() << o.error.toStdString();
        EXPECT_EQ(o.lines, c.lines) << c.args.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(QueryToolTest, ExplainPrintsModeAndStatementOnly)
{
    QTemporaryDir nothing; // no database: explain runs nothing
    const Outcome o = runTool({QStringLiteral("--folder"), nothing.path(), QStringLiteral("--explain"),
                               QStringLiteral("--"), u("+發熱 頭痛")});
    EXPECT_EQ(o.exitCode, 0);
    // The first line names the mode and the second is the statement; with "+" the two words are
    // joined by or.
    EXPECT_EQ(o.lines, QStringList({QStringLiteral("mod4"),
                                    u("select subject,htm from  maindata where 1=2  or content like '%發熱%'   or "
                                      "content like '%頭痛%' ")}));
    // No query and no folder give another mode and a statement that orders by date, still without
    // searching.
    const Outcome all = runTool({QStringLiteral("--explain")});
    EXPECT_EQ(all.lines, QStringList({QStringLiteral("mod1"),
                                      QStringLiteral("select subject,htm from  maindata order by date desc")}));
}

// Without --folder the program's own folder is the collection.
TEST(QueryToolTest, DefaultFolderIsTheProgramsFolder)
{
    // The program is copied next to a copy of the database and run without --folder, so the
    // database can only be found beside the program itself.
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/morvessa-query");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVESSA_QUERY_PROGRAM), program));
    ASSERT_TRUE(QFile::copy(collection("collection") + QStringLiteral("/jst.mdb"),
                            dir.path() + QStringLiteral("/jst.mdb")));
    QProcess p;
    p.start(program, {u("咳嗽")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // Exact bytes: two rows, each ending in a newline.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              u("咳嗽一\tzheng\\kesou1.htm\n咳嗽二\tzheng\\kesou2.htm\n"));
}

// Help and version answer at once with exit 0, whatever else is on the line; nothing is searched.
TEST(QueryToolTest, HelpAndVersion)
{
    QTemporaryDir nothing; // no database: a search here would fail with exit 2
    for (const QString &option : {QStringLiteral("-h"), QStringLiteral("--help")}) {
        // The query after -h would search a folder with no database; exit 0 and an empty standard
        // error show that help came first.
        const Outcome o = runTool({QStringLiteral("--folder"), nothing.path(), option, u("發熱")});
        EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
        EXPECT_TRUE(o.lines.join(QLatin1Char('\n')).contains(QStringLiteral("--format"))) << option.toStdString();
        EXPECT_TRUE(o.error.isEmpty());
    }
    const Outcome version = runTool({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.lines, QStringList({QStringLiteral("morvessa-query " MORVESSA_VERSION)}));
    // A bad --format value exits 2 with no rows and points at --help on standard error.
    const Outcome wrong = runTool({QStringLiteral("--format"), QStringLiteral("xml")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.lines.isEmpty());
    EXPECT_TRUE(wrong.error.contains(QStringLiteral("--help")));
}

// A query beginning with "-" follows "--", as with grep; before it, it is refused with a word
// on how to write it, and nothing is searched.
TEST(QueryToolTest, DashQueriesFollowTheSeparator)
{
    const Outcome after = search(u("-發熱 頭痛"));
    EXPECT_EQ(titles(after), list({"全形空白", "麻黃湯", "無日期"}));
    // Here the dash query stands before --folder without "--", so it is refused: exit 2, no rows,
    // and the message shows the line to write instead.
    const Outcome before = runTool({u("-發熱 頭痛"), QStringLiteral("--folder"), collection("collection")});
    EXPECT_EQ(before.exitCode, 2);
    EXPECT_TRUE(before.lines.isEmpty());
    EXPECT_TRUE(before.error.contains(u("morvessa-query -- -發熱 頭痛"))) << before.error.toStdString();
}

TEST(QueryToolTest, JsonRowsAndThePagePath)
{
    // The temporary folder gets the database and only kesou2.htm, the page of the second row.
    QTemporaryDir dir;
    ASSERT_TRUE(copyWithPage(dir, QStringLiteral("zheng/kesou2.htm")));
    // --page 2 asks for the second row's page: it is written to tmp/TmpKELMAR.htm under the
    // folder, and only row 2's JSON object gets a "path" field.
    const Outcome o = runTool({QStringLiteral("--folder"), dir.path(), QStringLiteral("--format"),
                               QStringLiteral("json"), QStringLiteral("--page"), QStringLiteral("2"), u("咳嗽")});
    EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
    ASSERT_EQ(o.lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(o.lines[0].toUtf8()).object();
    const QJsonObject second = QJsonDocument::fromJson(o.lines[1].toUtf8()).object();
    EXPECT_EQ(first, QJsonObject({{u("row"), 1}, {u("title"), u("咳嗽一")}, {u("page"), u("zheng\\kesou1.htm")}}));
    const QString path = dir.path() + QStringLiteral("/tmp/TmpKELMAR.htm");
    EXPECT_EQ(
        second,
        QJsonObject(
            {{u("row"), 2}, {u("title"), u("咳嗽二")}, {u("page"), u("zheng\\kesou2.htm")}, {u("path"), path}}));
    // The page exists as a file after the run.
    EXPECT_TRUE(QFile::exists(path));
}

// tests/data/variants holds 食後 (咳嗽一), 食后 (咳嗽二) and 发热 (無日期) beside the
// collection's 發熱 and 脈.
TEST(QueryToolTest, VariantsContextAndCount)
{
    // Each case is the arguments after --folder, the exit code and the exact lines: without
    // --variants 发热 finds only the record written that way and 脉 finds nothing, exiting 1, while
    // --variants raises 脉's count to 1 and 發熱's from 5 to 6; "-C 20 --max-hits 2 --count 脾" prints
    // 1 record and 2 hits.
    const QString variants = collection("variants");
    const struct {
        std::initializer_list<const char *> args;
        int exitCode;
        QStringList lines;
    } cases[] = {
        {{"发热"}, 0, {u("無日期\tzheng\\nodate.htm")}},
        {{"--variants", "--", "-发热 头痛"},
         0,
         {u("全形空白\tzheng\\quankong.htm"), u("麻黃湯\tfang\\MaHuang.HTM"), u("無日期\tzheng\\nodate.htm")}},
        {{"脉"}, 1, {}},
        {{"--variants", "--count", "脉"}, 0, {u("1")}},
        {{"--count", "發熱"}, 0, {u("5")}},
        {{"--count", "--variants", "發熱"}, 0, {u("6")}},
        {{"--count", "咖啡"}, 1, {u("0")}},
        // Piped, the hit is set between 【】; offsets count characters of the content as stored.
        {{"--variants", "--context", "1", "后"},
         0,
         {u("咳嗽一\tzheng\\kesou1.htm\t1\t食【後】，"), u("咳嗽二\tzheng\\kesou2.htm\t1\t食【后】，")}},
        {{"--context", "2", "--variants", "脉_"}, 0, {u("桂枝湯\tfang\\guizhi.htm\t14\t風，【脈浮】緩。")}},
        {{"--context", "3", "造字"}, 0, {u("許功蓋\tzheng\\xugonggai.htm\t6\t三字；【造字】：\uE000。")}},
        {{"--context", "20", "--max-hits", "2", "--count", "脾"}, 0, {u("1\t2")}},
        {{"-cC20", "--max-hits=2", "脾"}, 0, {u("1\t2")}},
        {{"-C", "20", "--count", "--variants", "+後 发热"}, 0, {u("8\t8")}},
        // Several words are one query; -m keeps the first records of the result.
        {{"--variants", "发热", "头痛"},
         0,
         {u("全形空白\tzheng\\quankong.htm"), u("麻黃湯\tfang\\MaHuang.HTM"), u("無日期\tzheng\\nodate.htm")}},
        {{"--variants", "-m", "2", "--", "-发热 头痛"},
         0,
         {u("全形空白\tzheng\\quankong.htm"), u("麻黃湯\tfang\\MaHuang.HTM")}},
        {{"--variants", "--max-count=1", "-c", "发热"}, 0, {u("1")}},
        {{"-m1", "-C0", "--variants", "后"}, 0, {u("咳嗽一\tzheng\\kesou1.htm\t1\t【後】")}},
        {{"--context", "0", "--max-hits", "1", "尾端標記"}, 0, {u("長篇\tlong\\long.htm\t148893\t【尾端標記】")}},
    };
    for (const auto &c : cases) {
        QStringList args{QStringLiteral("--folder"), variants};
        for (const char *a : c.args)
            args << u(a);
        const Outcome o = runTool(args);
        // A failure shows the whole argument line and standard error.
        EXPECT_EQ(o.exitCode, c.exitCode) << args.join(u(" ")).toStdString() << o.error.toStdString();
        EXPECT_EQ(o.lines, c.lines) << args.join(u(" ")).toStdString();
    }
    // As with grep -c, a count of nothing is a 0 and nothing else.
    const Outcome none = runTool({QStringLiteral("--folder"), variants, QStringLiteral("-c"), u("咖啡")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.lines, QStringList{u("0")});
    EXPECT_EQ(none.error, QString());
    // With --variants, --explain shows the statement as it runs.
    const Outcome explained = runTool({QStringLiteral("--explain"), QStringLiteral("--variants"), u("發熱 後")});
    // value(1) is the second line, the statement, or an empty string when it is missing; it shows
    // the forms searched with variants applied.
    EXPECT_EQ(explained.lines.value(1),
              u("select subject,htm from  maindata where 1=1 and content like '%发热%'  and content like '%后%' "
                "order by [date] desc "));
}

// 發熱 in the test collection, counted by hand from its six records: the lines' sides, the
// records' folders and years, and the characters three places either side.
TEST(QueryToolTest, SortedLinesSpreadAndCollocates)
{
    const QString folder = collection("collection");
    // Runs with the collection folder and the words given, requiring exit 0, and returns the
    // lines.
    auto run = [&](std::initializer_list<const char *> args) {
        QStringList list{QStringLiteral("--folder"), folder};
        for (const char *arg : args)
            list << u(arg);
        const Outcome o = runTool(list);
        EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
        return o.lines;
    };
    // Picks field k of each line; in TSV context output field 3 is the text before the hit and
    // field 5 the text after.
    auto column = [](const QStringList &lines, int k) {
        QStringList out;
        for (const QString &line : lines)
            out << line.section(QLatin1Char('\t'), k, k);
        return out;
    };
    // After the hit: U+3000 < 。(twice, in result order) < 惡 < ，(twice).
    EXPECT_EQ(column(run({"-C", "4", "--sort", "right", "--format", "tsv", "發熱"}), 5),
              (QStringList{u("　頭痛"), u("。"), u("。"), u("惡寒，頭"), u("，汗出，"), u("，身疼腰")}));
    // Before it read outward: nothing (twice), 寒, 痛, 與, ，.
    EXPECT_EQ(column(run({"-C", "4", "--sort", "left", "--format", "tsv", "發熱"}), 3),
              (QStringList{u(""), u(""), u("惡寒"), u("病，頭痛"), u(" 字樣與"), u("陽中風，")}));
    // Each line is a folder, then three counts, TAB-separated, over the six records.
    EXPECT_EQ(run({"--by", "folder", "發熱"}),
              (QStringList{u("fang\t2\t2\t2"), u("zheng\t3\t3\t10"), u("zheng sub\t1\t1\t1")}));
    // The record without a date has the empty year, first.
    EXPECT_EQ(run({"--by", "year", "發熱"}), (QStringList{u("\t1\t1\t1"), u("1997\t1\t1\t1"), u("2005\t1\t1\t1"),
                                                          u("2006\t1\t1\t1"), u("2008\t2\t2\t2")}));
    // Collocates come one per line, character then count; only the first five are checked, four
    // with 2 and one with 1.
    const QStringList collocates = run({"--collocates", "3", "發熱"});
    ASSERT_GE(collocates.size(), 5);
    EXPECT_EQ(column(collocates.mid(0, 5), 0), (QStringList{u("寒"), u("惡"), u("痛"), u("頭"), u("中")}));
    EXPECT_EQ(column(collocates.mid(0, 5), 1), (QStringList{u("2"), u("2"), u("2"), u("2"), u("1")}));
}

TEST(QueryToolTest, VariantDictionariesMissingIsAFailure)
{
    // An empty folder stands in for the variant dictionaries through MORVESSA_VARIANT_DATA.
    QTemporaryDir empty;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORVESSA_VARIANT_DATA"), empty.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVESSA_QUERY_PROGRAM),
            {QStringLiteral("--folder"), collection("variants"), QStringLiteral("--variants"), u("發熱")});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The program exits 2 before printing any row, and standard error names the dictionary file
    // under that folder.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardError()).contains(empty.path() + QStringLiteral("/STCharacters.ocd2")));
}

// Two programs started at once on a collection neither has seen: both read it and both give
// its rows; the copy they keep in the cache folder then serves a third.
TEST(QueryToolTest, TwoProgramsOnOneNewCollectionAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The collection sits in a new temporary folder, so its path is one no cache has seen.
    const QString folder = dir.path() + QStringLiteral("/collection");
    QDir().mkpath(folder);
    ASSERT_TRUE(
        QFile::copy(collection("collection") + QStringLiteral("/jst.mdb"), folder + QStringLiteral("/jst.mdb")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
    auto start = [&](QProcess &p) {
        p.setProcessEnvironment(env);
        // The empty QString is the query, so each program lists every record.
        p.start(QStringLiteral(MORVESSA_QUERY_PROGRAM), {QStringLiteral("--folder"), folder, QString()});
    };
    QThread::msleep(150); // a database changed a moment ago is read but not kept
    QProcess a, b, c;
    start(a);
    start(b);
    // Both are started before either is waited on, so they read the new collection at the same
    // time.
    ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
    const QByteArray rowsA = a.readAllStandardOutput(), rowsB = b.readAllStandardOutput();
    EXPECT_EQ(a.exitCode(), 0);
    // One line per record of the collection, 17 in all, and b's output the same bytes as a's.
    EXPECT_EQ(rowsA.count('\n'), kNewestFirst.size());
    EXPECT_EQ(rowsB, rowsA);
    const QStringList kept = QDir(dir.path() + QStringLiteral("/cache/morvessa/columns")).entryList(QDir::Files);
    // Two programs, one kept file: they did not each leave a copy.
    EXPECT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    start(c);
    ASSERT_TRUE(c.waitForFinished(60000));
    // The third run, served from the kept copy, prints the same bytes.
    EXPECT_EQ(c.readAllStandardOutput(), rowsA);
    // Nothing is written beside the database; the kept copy lives only in the cache folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("jst.mdb")});
}

// The kept copy is checked as the search reads it: changed where the search looks (the
// found words, the titles it prints), it gives the database's answer and is made again.
// So do searches that make their lines or decide their records while the scan runs
// (context lines, --at-least): what they saw of the damaged copy is dropped.
TEST(QueryToolTest, AKeptCopyChangedWhereTheSearchReadsGivesTheDatabasesAnswer)
{
    // Each search is options and words: a plain search, context lines and --at-least, with and
    // without --variants.
    const struct {
        QStringList options, terms;
    } searches[] = {
        {{}, {u("發熱")}},
        {{QStringLiteral("-C"), QStringLiteral("5")}, {u("發熱")}},
        {{QStringLiteral("--at-least"), QStringLiteral("1")}, {u("發熱"), u("頭痛")}},
        {{QStringLiteral("--variants"), QStringLiteral("--at-least"), QStringLiteral("1")},
         {u("發熱"), u("頭痛")}},
        {{QStringLiteral("--variants"), QStringLiteral("-C"), QStringLiteral("5")}, {u("發熱")}},
    };
    // A title the plain search lists (the other formats add to the title's field).
    const QString title =
        titles(runTool({QStringLiteral("--folder"), collection("collection"), QStringLiteral("--"), u("發熱")}))
            .value(0);
    // An empty title would leave the damage step below nothing to look for.
    ASSERT_FALSE(title.isEmpty());
    for (const auto &search : searches) {
        const QStringList args = QStringList{QStringLiteral("--folder"), collection("collection")} +
                                 search.options + QStringList{QStringLiteral("--")} + search.terms;
        // The run in the ordinary environment gives the lines every later run must match.
        const Outcome expected = runTool(args);
        ASSERT_EQ(expected.exitCode, 0);
        ASSERT_FALSE(expected.lines.isEmpty());
        const struct {
            const char *what;
            QByteArray bytes; // every place holding them is changed
        } damages[] = {
            {"the word searched for", u("發熱").toUtf8()},
            {"a title listed", title.toUtf8()},
        };
        for (const auto &d : damages) {
            const std::string what = d.what + (": " + args.join(QLatin1Char(' ')).toStdString());
            QTemporaryDir cache;
            ASSERT_TRUE(cache.isValid());
            // The first run on an empty cache folder must already give that answer and leave one
            // column file.
            ASSERT_EQ(runToolWithCache(args, cache.path()).lines, expected.lines);
            const QString folder = cache.path() + QStringLiteral("/morvessa/columns");
            const QStringList kept = QDir(folder).entryList({QStringLiteral("*.columns")}, QDir::Files);
            ASSERT_EQ(kept.size(), 1);
            QFile file(folder + QLatin1Char('/') + kept.constFirst());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            int changed = 0;
            // Each place the bytes occur gets the lowest bit of its last byte flipped; the next
            // search starts one byte on, and changed counts the places.
            for (qsizetype at = bytes.indexOf(d.bytes); at >= 0; at = bytes.indexOf(d.bytes, at + 1), ++changed)
                bytes[at + d.bytes.size() - 1] = char(bytes[at + d.bytes.size() - 1] ^ 0x01);
            // A damage that touches nothing would prove nothing, so at least one place must
            // change.
            ASSERT_GT(changed, 0) << what;
            // The damaged bytes go back over the file from its start, at the same length.
            ASSERT_TRUE(file.seek(0) && file.write(bytes) == bytes.size());
            file.close();

            for (int run = 0; run < 2; ++run) { // the damaged copy, then the one made in its place
                const Outcome o = runToolWithCache(args, cache.path());
                EXPECT_EQ(o.exitCode, 0) << what << ": " << o.error.toStdString();
                EXPECT_EQ(o.lines, expected.lines) << what;
                EXPECT_TRUE(o.error.isEmpty()) << what << ": " << o.error.toStdString();
            }
            const QStringList now = QDir(folder).entryList({QStringLiteral("*.columns")}, QDir::Files);
            ASSERT_EQ(now.size(), 1);
            QFile again(folder + QLatin1Char('/') + now.constFirst());
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            // A copy made again differs from the damaged bytes written above.
            EXPECT_NE(again.readAll(), bytes) << what << ": the damaged copy stayed";
        }
    }
}

// The kept copy is only a speed-up: a cache folder on a full disk, or pipes where its files
// go, change nothing in the answer and never make the program wait.
TEST(QueryToolTest, TheCacheFolderInAnyStateGivesTheSameAnswer)
{
    // The plain search whose lines every cache state must reproduce.
    const QStringList args{QStringLiteral("--folder"), collection("collection"), QStringLiteral("--"), u("發熱")};
    const Outcome expected = runTool(args);
    ASSERT_EQ(expected.exitCode, 0);
    ASSERT_FALSE(expected.lines.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto runWithCache = [&](const QString &cache) { return runToolWithCache(args, cache); };

    // Pipes in place of every file a first run kept.
    const QString piped = dir.path() + QStringLiteral("/piped");
    // A first run fills the cache folder, so there are files to replace.
    ASSERT_EQ(runWithCache(piped).lines, expected.lines);
    // Hidden files are included, so every file the run left is replaced by a FIFO of the same
    // name.
    QDirIterator kept(piped, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int pipes = 0;
    while (kept.hasNext()) {
        const QByteArray file = QFile::encodeName(kept.next());
        // A FIFO opened for reading with no writer blocks, so a program that opened one would
        // wait, which the 30-second limit in runToolWithCache turns into a failure.
        ASSERT_EQ(::unlink(file.constData()), 0);
        ASSERT_EQ(::mkfifo(file.constData(), 0600), 0);
        ++pipes;
    }
    // The run must have left at least one file, or no pipe was put in place.
    ASSERT_GT(pipes, 0);
    // Both runs must give the answer, with the pipes still in place between them.
    for (int run = 0; run < 2; ++run) {
        const Outcome o = runWithCache(piped);
        EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
        EXPECT_EQ(o.lines, expected.lines);
    }

    // A cache folder on a disk with no room: the column file's writes fail part way.
    const QString full = dir.path() + QStringLiteral("/full");
    // The mount point for an 8 KiB memory file system used as the cache folder.
    QDir().mkpath(full);
    const QString out = dir.path() + QStringLiteral("/out");
    QProcess child;
    // unshare -r maps the user to root in a new user namespace and -m gives a new mount namespace,
    // so mount needs no privilege and the mount ends with the shell; $1 to $5 are the mount point,
    // the program, the collection, the query and the stem of the output files, which lie outside
    // the mount.
    child.start(
        QStringLiteral("unshare"),
        {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount -t tmpfs -o size=8k none \"$1\" || exit 99\n"
                        "XDG_CACHE_HOME=\"$1\" \"$2\" --folder \"$3\" -- \"$4\" > \"$5.out\" 2> \"$5.err\"\n"
                        "echo $? > \"$5.exit\""),
         QStringLiteral("sh"), full, QStringLiteral(MORVESSA_QUERY_PROGRAM), collection("collection"), u("發熱"),
         out});
    // Exit 99 is the shell's own sign that mount failed; that, or a shell that did not end
    // normally, skips the test rather than failing it.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() == 99)
        GTEST_SKIP() << "no memory file system can be mounted here";
    auto read = [&](const char *suffix) {
        QFile f(out + QString::fromLatin1(suffix));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The program ran inside the shell, so its exit code comes back through the .exit file.
    EXPECT_EQ(read(".exit").trimmed(), QStringLiteral("0")) << read(".err").toStdString();
    EXPECT_EQ(read(".out").split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected.lines);
    EXPECT_FALSE(read(".err").contains(u("損毀")));
}

// Output that cannot be written is a failure that says so; a reader that went away is not
// worth a word, as with grep.
TEST(QueryToolTest, OutputThatCannotBeWrittenIsSaid)
{
    // Each case is a redirection of standard output and whether the program must say it could not
    // write.
    const struct {
        const char *redirect;
        bool said;
    } cases[] = {{"> /dev/full", true}, {">&-", true}, {"| head -c 0", false}};
    for (const auto &c : cases) {
        QProcess p;
        // The redirection takes the place of %1, then the status is printed on standard error as
        // ${PIPESTATUS:-$?}, which for the two cases without a pipe is the program's own.
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("\"$1\" --folder \"$2\" %1; echo \"exit ${PIPESTATUS:-$?}\" >&2")
                     .arg(QString::fromLatin1(c.redirect)),
                 QStringLiteral("sh"), QStringLiteral(MORVESSA_QUERY_PROGRAM), collection("collection")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (c.said) {
            // /dev/full and a closed output make every write fail; the program must print its
            // message and exit 2.
            EXPECT_TRUE(err.contains(u("無法寫出結果"))) << c.redirect << ": " << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("exit 2"))) << c.redirect << ": " << err.toStdString();
        } else {
            // head -c 0 reads nothing and exits, so the program writes into a pipe with no reader;
            // only the absence of the message is checked, not the status.
            EXPECT_FALSE(err.contains(u("無法寫出結果"))) << c.redirect << ": " << err.toStdString();
        }
    }
}

// With --variants the page shows what was found in the form the page has: "发热" marks 發熱.
// Across punctuation the page marks the whole stretch found, separators included.
TEST(QueryToolTest, StretchesAcrossPunctuationAreMarkedInThePage)
{
    QTemporaryDir dir;
    // Only quankong.htm is copied, the page of the row asked for.
    ASSERT_TRUE(copyWithPage(dir, QStringLiteral("zheng/quankong.htm")));
    // --page 1 writes the first row's page with the hits marked and prints its path as the last
    // line.
    const Outcome o = runTool({QStringLiteral("--folder"), dir.path(), QStringLiteral("--ignore-punctuation"),
                               QStringLiteral("--page"), QStringLiteral("1"), QStringLiteral("--"), u("熱頭")});
    EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
    // The row and the page path, nothing else.
    ASSERT_EQ(o.lines.size(), 2);
    QFile page(o.lines.last());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << o.lines.last().toStdString();
    // 熱　頭 in Big5 (the ideographic space A1 40) between the marks.
    EXPECT_TRUE(page.readAll().contains("<font color=red>\xBC\xF6\xA1\x40\xC0\x59</font>"));
}

TEST(QueryToolTest, VariantFormsAreMarkedInThePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(copyWithPage(dir, QStringLiteral("zheng/quankong.htm")));
    const Outcome o =
        runTool({QStringLiteral("--folder"), dir.path(), QStringLiteral("--variants"), QStringLiteral("--page"),
                 QStringLiteral("1"), QStringLiteral("--"), u("-发热 头痛")});
    EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
    ASSERT_FALSE(o.lines.isEmpty());
    // The first row is 全形空白, whose page was copied.
    EXPECT_EQ(o.lines.first(), u("全形空白\tzheng\\quankong.htm"));
    // The last line is the path of the page written for row 1.
    QFile page(o.lines.last());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << o.lines.last().toStdString();
    const QByteArray marked = page.readAll();
    // 發熱 and 頭痛 in Big5, each between the marks.
    EXPECT_TRUE(marked.contains("<font color=red>\xB5\x6F\xBC\xF6</font>")) << marked.toStdString();
    EXPECT_TRUE(marked.contains("<font color=red>\xC0\x59\xB5\x68</font>")) << marked.toStdString();
}
