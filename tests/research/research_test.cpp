// The research tables' arithmetic on lines small enough to count by hand.
#include "research/collocates.h"
#include "research/linesort.h"
#include "research/linestore.h"
#include "research/spread.h"
#include "research/tabular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>

namespace morvessa {
namespace {

struct Line {
    int row;
    std::string before, hit, after;
};

LineStore storeOf(const std::vector<Line> &lines)
{
    LineStore store;
    for (const Line &line : lines)
        store.add(line.row, {0, line.before, line.hit, line.after});
    return store;
}

std::vector<std::uint32_t> order(const LineStore &store, const RecordFacts &facts, std::vector<SortKey> keys)
{
    return sortedLines(store, facts, keys).value();
}

// 丁 U+4E01 < 丙 U+4E19 < 乙 U+4E59 < 甲 U+7532.
const std::vector<Line> kLines{
    {0, "甲乙", "X", "丙丁"},
    {1, "丁乙", "X", "甲"},
    {2, "乙", "X", "丙丁"},
    {0, "", "X", ""},
};

RecordFacts facts()
{
    RecordFacts facts;
    facts.title = {"b", "a", "b"};
    facts.page = {"fang\\1.htm", "yao\\2.htm", "fang\\3.htm"};
    facts.folder = {"fang", "yao", "fang"};
    facts.date = {100, 0, 50};
    facts.hasDate = {1, 0, 1};
    return facts;
}

TEST(LineSortTest, KeysOrderTheLinesAndTiesKeepTheirOrder)
{
    const LineStore store = storeOf(kLines);
    using V = std::vector<std::uint32_t>;
    // After the hit: "", 丙丁 (twice, in the order they came), 甲.
    EXPECT_EQ(order(store, facts(), {{SortField::Right}}), (V{3, 0, 2, 1}));
    // Before it read outward: "", 乙, 乙丁, 乙甲 (by the bytes it would be "", 丁乙, 乙, 甲乙).
    EXPECT_EQ(order(store, facts(), {{SortField::Left}}), (V{3, 2, 1, 0}));
    // From the second character out: 甲, 丁, "", "": the empty ones by their right side.
    EXPECT_EQ(order(store, facts(), {{SortField::Left, 2}, {SortField::Right}}), (V{3, 2, 1, 0}));
    EXPECT_EQ(order(store, facts(), {{SortField::Right, 2}}), (V{1, 3, 0, 2}));
    EXPECT_EQ(order(store, facts(), {{SortField::Title}, {SortField::Right}}), (V{1, 3, 0, 2}));
    // Oldest first, the record without a date last.
    EXPECT_EQ(order(store, facts(), {{SortField::Date}}), (V{2, 0, 3, 1}));
    EXPECT_EQ(order(store, facts(), {{SortField::Folder}, {SortField::Left}}), (V{3, 2, 0, 1}));
    EXPECT_EQ(order(store, facts(), {}), (V{0, 1, 2, 3}));
}

TEST(LineSortTest, ManyLinesSortAsAStableSortDoes)
{
    // Enough lines for the pieces and their merging; few distinct texts, so many ties, and
    // texts longer than the leading numbers hold, so those ties go on to the whole text.
    std::mt19937 random(7);
    const std::vector<std::string> texts{"",   "甲",         "乙",         "甲乙",        "乙甲",
                                         "丙", "甲乙丙丁甲", "甲乙丙丁乙", "乙甲乙甲乙甲"};
    LineStore store;
    std::vector<std::u32string> befores, afters;
    for (int i = 0; i < 1000; ++i) {
        const std::string &before = texts[random() % texts.size()], &after = texts[random() % texts.size()];
        store.add(0, {0, before, "X", after});
        befores.push_back(QString::fromStdString(before).toStdU32String());
        std::reverse(befores.back().begin(), befores.back().end()); // read outward
        afters.push_back(QString::fromStdString(after).toStdU32String());
    }
    for (const auto &[field, sides] :
         {std::pair{SortField::Right, &afters}, std::pair{SortField::Left, &befores}}) {
        std::vector<std::uint32_t> expected(1000);
        std::iota(expected.begin(), expected.end(), 0u);
        const auto *lines = sides; // a lambda may not name a structured binding before C++20's last compilers
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return (*lines)[a] < (*lines)[b]; });
        EXPECT_EQ(order(store, {}, {{field}}), expected);
    }
}

TEST(LineSortTest, ProgressMayStopTheSort)
{
    const LineStore store = storeOf(kLines);
    const SortKey key{SortField::Right};
    std::vector<int> seen;
    EXPECT_TRUE(sortedLines(store, {}, {&key, 1}, [&](int percent) {
                    seen.push_back(percent);
                    return true;
                }).has_value());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FALSE(sortedLines(store, {}, {&key, 1}, [](int) { return false; }).has_value());
}

TEST(LineStoreTest, KeepsTheTextAsPrintedAndJoinsBatches)
{
    LineStore store = storeOf({{4, "a", "b", "c"}});
    LineStore batch = storeOf({{5, std::string("x\xff"), "b", "y"}});
    store.append(std::move(batch));
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.row(1), 5);
    EXPECT_EQ(store.before(1), "x\xEF\xBF\xBD"); // the lone byte as U+FFFD
    EXPECT_EQ(store.after(0), "c");
    EXPECT_TRUE(batch.empty());
}

TEST(SpreadTest, CountsRecordsOccurrencesAndTheCollection)
{
    const std::vector<QByteArray> found{"fang", "fang", "yao", ""};
    const std::vector<qint64> occurrences{2, 1, 3, 1};
    const std::map<std::string, qint64> all{{"fang", 3}, {"yao", 1}, {"zheng", 1}, {"", 1}};
    const std::vector<SpreadRow> spread = spreadOf(found, occurrences, all);
    ASSERT_EQ(spread.size(), 3u); // zheng: nothing found there
    EXPECT_EQ(spread[0].key, "");
    EXPECT_EQ(spread[1].key, "fang");
    EXPECT_EQ(spread[1].records, 2);
    EXPECT_EQ(spread[1].occurrences, 3);
    EXPECT_EQ(spread[1].collectionRecords, 3);
    EXPECT_EQ(rateText(spread[1].rate()), "6666.7");
    EXPECT_EQ(spread[2].key, "yao");
    EXPECT_EQ(spread[2].occurrences, 3);
    EXPECT_EQ(rateText(spread[2].rate()), "10000.0");
}

TEST(SpreadTest, FoldersAndYears)
{
    EXPECT_EQ(pageFolder("fang\\guizhi.htm"), "fang");
    EXPECT_EQ(pageFolder("a\\b\\c.htm"), "a\\b");
    EXPECT_EQ(pageFolder("c.htm"), "");
    const struct {
        double date;
        bool has;
        const char *year;
    } cases[]{{0, true, "1899"},    {36526, true, "2000"}, {36526.75, true, "2000"},
              {-1.5, true, "1899"}, {-693959, true, "0"},  {2958465, true, "9999"},
              {36526, false, ""},   {NAN, true, ""},       {1e300, true, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(dateYear(c.date, c.has), c.year) << c.date;
}

TEST(CollocateTest, SpansPassOverPunctuationButCountIt)
{
    CollocateCounter counter(2);
    counter.addLine("甲，乙", "丙 丁"); // 乙 and 丙: the comma and the blank take a place each
    counter.addLine("乙", "乙\n甲");    // 乙 and 乙
    EXPECT_EQ(counter.spanCharacters(), 4);
    EXPECT_EQ(counter.counts().at(U'乙'), 3);
    EXPECT_EQ(counter.counts().at(U'丙'), 1);
    EXPECT_FALSE(counter.counts().contains(U'甲'));
    CharacterTally tally;
    tally.total = 100;
    tally.counts = {{U'乙', 3}, {U'丙', 10}};
    const std::vector<Collocate> list = collocatesOf(counter, tally);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text(), "乙");
    EXPECT_EQ(list[0].count, 3);
    EXPECT_EQ(list[1].text(), "丙");
    EXPECT_GT(list[0].score, list[1].score);
}

TEST(CollocateTest, LogLikelihoodOfATwoByTwoTable)
{
    // Worked by hand: observed 10 90 / 10 890 against expected 2 98 / 18 882.
    EXPECT_NEAR(logLikelihood(10, 100, 20, 1000), 21.177, 0.001);
    // Rarer near the hits than chance gives: negative.
    EXPECT_NEAR(logLikelihood(1, 100, 200, 1000), -38.645, 0.001);
    EXPECT_EQ(logLikelihood(0, 0, 0, 0), 0);
    EXPECT_EQ(scoreText(-0.001), "0.00");
    EXPECT_EQ(scoreText(21.1769), "21.18");
}

TEST(TabularTest, FieldsAndLines)
{
    const struct {
        const char *field, *tsv, *csv;
    } cases[]{{"發熱", "發熱", "發熱"},
              {"a\tb\\c", "a\\tb\\\\c", "a\tb\\c"},
              {"a,b", "a,b", "\"a,b\""},
              {"say \"x\"", "say \"x\"", "\"say \"\"x\"\"\""},
              {"1\r\n2", "1\\r\\n2", "\"1\r\n2\""},
              // A collection's text a spreadsheet would run as a formula is shown as text;
              // numbers, signed ones too, stay numbers.
              {"=HYPERLINK(\"x\")", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
              {"+1+2", "+1+2", "'+1+2"},
              {"-發熱", "-發熱", "'-發熱"},
              {"@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
              {"-", "-", "'-"},
              {"-38.65", "-38.65", "-38.65"},
              {"+3", "+3", "+3"},
              {"1-2", "1-2", "1-2"}};
    for (const auto &c : cases) {
        EXPECT_EQ(tsvField(c.field), c.tsv);
        EXPECT_EQ(csvField(c.field), c.csv);
    }
    EXPECT_EQ(tableLine(TableFormat::Tsv, {"a", "b,c"}), "a\tb,c\n");
    EXPECT_EQ(tableLine(TableFormat::Csv, {"a", "b,c"}), "a,\"b,c\"\r\n");
    EXPECT_EQ(tableStart(TableFormat::Csv), "\xEF\xBB\xBF");
    EXPECT_TRUE(tableStart(TableFormat::Tsv).isEmpty());
}

} // namespace
} // namespace morvessa
