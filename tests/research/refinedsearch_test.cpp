#include "research/markedterms.h"
#include "research/refinedsearch.h"
#include "research/scope.h"
#include "research/termplaces.h"
#include "research/within.h"
#include "store/storetable.h"
#include "testdata.h"

#include <gtest/gtest.h>

using namespace morvessa;
using morvessa::test::u;

namespace {

struct Record {
    const char *subject;
    const char *page;
    const char *content;
    double date; // Jet days; NaN: no date
};

constexpr double kNoDate = std::numeric_limits<double>::quiet_NaN();

// A Jet date: days into a year.
double dayOf(int year, double days = 0)
{
    return firstDayOfYear(year) + days;
}

std::shared_ptr<const StoreTable> tableOf(std::initializer_list<Record> records)
{
    StoreTableBuilder builder;
    for (const Record &r : records) {
        builder.subject.append(r.subject, false);
        builder.htm.append(r.page, false);
        builder.content.append(r.content, false);
        builder.addDate(std::isnan(r.date) ? 0 : r.date, std::isnan(r.date));
    }
    return std::move(builder).finish();
}

// The subjects a refined search finds, on the fast path and on the plain path alike.
QStringList found(const std::shared_ptr<const StoreTable> &table, const char *query,
                  const ResearchOptions &options, Matching matching = Matching::Exact)
{
    QStringList answers[2];
    for (const bool plain : {false, true}) {
        Collection collection;
        collection.plainSearch = plain;
        Connection connection(collection);
        test::valueOf(connection.openTable(table, QStringLiteral("jst.mdb")));
        const RefinedSearch refined =
            test::valueOf(runRefinedSearchOn(connection, analyseQuery(u(query)), matching, options));
        const ResultRows *rows = refined.outcome.rows.get();
        for (int r = 0; rows && r < rows->count(); ++r)
            answers[plain] << rows->text(r, 0);
    }
    EXPECT_EQ(answers[0], answers[1]) << "the fast and the plain path differ on " << query;
    return answers[0];
}

QStringList list(std::initializer_list<const char *> subjects)
{
    QStringList out;
    for (const char *s : subjects)
        out << u(s);
    return out;
}

} // namespace

// A prefix is text: it may end inside a folder's name; a year counts from its first day to
// its last, and a record without a date is out once a year is given.
TEST(RefinedSearchTest, ScopeByPageNameAndYear)
{
    const auto table = tableOf({
        {"a", "poems\\12\\a.htm", "月", dayOf(2000)},
        {"b", "poems\\120\\b.htm", "月", dayOf(2000, 365.99)},
        {"c", "poems\\1\\c.htm", "月", dayOf(1999, 364.99)},
        {"d", "Poems\\12\\d.htm", "月", dayOf(2001)},
        {"e", "poems\\12\\e.htm", "月", kNoDate},
        {"f", "poems\\12\\f.htm", "日", dayOf(2000, 100)},
    });
    const struct {
        const char *prefix;
        std::optional<int> since, until;
        QStringList subjects;
    } cases[] = {
        {"", {}, {}, list({"d", "b", "a", "c", "e"})},
        {"poems\\12", {}, {}, list({"b", "a", "e"})},
        {"poems\\12\\", {}, {}, list({"a", "e"})},
        {"poems\\1", {}, {}, list({"b", "a", "c", "e"})},
        {"", 2000, 2000, list({"b", "a"})},
        {"", 2000, {}, list({"d", "b", "a"})},
        {"", {}, 1999, list({"c"})},
        {"poems\\12\\", 2001, {}, {}},
    };
    for (const auto &c : cases) {
        ResearchOptions options;
        options.scope = {u(c.prefix), c.since, c.until};
        EXPECT_EQ(found(table, "月", options), c.subjects) << c.prefix;
    }
    // Without terms, every record of the scope.
    ResearchOptions options;
    options.scope.prefix = u("poems\\12\\");
    EXPECT_EQ(found(table, "", options), list({"f", "a", "e"}));
}

// A stretch counts from the first character of the earliest occurrence to the last of the
// latest; a term inside another and a term given twice are counted once.
TEST(RefinedSearchTest, TermsWithinAStretch)
{
    const auto table = tableOf({
        {"seven", "a", "明月甲乙丙故鄉", dayOf(2005)},
        {"reversed", "b", "故鄉甲明月", dayOf(2004)},
        {"far then near", "c", "明月甲乙丙丁戊己庚辛壬癸子丑故鄉明月", dayOf(2003)},
        {"far", "d", "明月甲乙丙丁戊己庚辛壬癸子丑故鄉", dayOf(2002)},
        {"inside", "e", "明月", kNoDate},
    });
    const struct {
        const char *query;
        int within;
        QStringList subjects;
    } cases[] = {
        {"明月 故鄉", 7, list({"seven", "reversed", "far then near"})},
        {"明月 故鄉", 6, list({"reversed", "far then near"})},
        {"明月 故鄉", 4, list({"far then near"})},
        {"明月 故鄉", 3, {}},
        {"-明月 故鄉", 5, list({"reversed", "far then near"})},
        {"明 明月", 2, list({"seven", "reversed", "far then near", "far", "inside"})},
        {"明 明月", 1, {}},
        {"明月 明月", 2, list({"seven", "reversed", "far then near", "far", "inside"})},
        {"明月 鄉", 3, list({"far then near"})},
    };
    for (const auto &c : cases) {
        ResearchOptions options;
        options.within = c.within;
        EXPECT_EQ(found(table, c.query, options), c.subjects) << c.query << " within " << c.within;
    }
}

// The occurrences a record's lines show are those inside a stretch that qualifies.
TEST(RefinedSearchTest, OccurrencesWithinAStretch)
{
    const std::string text = "明月甲乙丙丁故鄉明月故鄉";
    TermPlaces places = test::valueOf(TermPlaces::make(analyseQuery(u("明月 故鄉")), Matching::Exact, false));
    TermPlaces::Room room;
    std::vector<TermPlace> found;
    places.everyPlace(text, found, room);
    ASSERT_EQ(found.size(), 4u);
    keepPlacesWithin(text, found, places.termCount(), 4);
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    for (const TermPlace &p : found)
        kept.emplace_back(p.begin / 3, p.term); // three bytes a character
    EXPECT_EQ(kept, (std::vector<std::pair<std::size_t, std::size_t>>{{6, 1}, {8, 0}, {10, 1}}));
}

// Records holding at least K of the distinct terms: most held first, then newest first,
// records without a date last, ties in file order.
TEST(RefinedSearchTest, AtLeastSomeOfTheTerms)
{
    const auto table = tableOf({
        {"two old", "a", "桂枝芍藥", dayOf(1990)},
        {"three", "b", "甘草桂枝芍藥", dayOf(1995)},
        {"one", "c", "大棗", dayOf(2009)},
        {"two new", "d", "生薑、大棗", dayOf(2000)},
        {"two undated", "e", "芍藥甘草", kNoDate},
        {"two tied", "f", "桂枝生薑", dayOf(2000)},
    });
    const struct {
        const char *query;
        int atLeast;
        QStringList subjects;
    } cases[] = {
        {"桂枝 芍藥 甘草 生薑 大棗", 2, list({"three", "two new", "two tied", "two old", "two undated"})},
        {"+桂枝 芍藥 甘草 生薑 大棗", 3, list({"three"})},
        {"桂枝 芍藥 甘草 生薑 大棗 桂枝", 1,
         list({"three", "two new", "two tied", "two old", "two undated", "one"})},
        {"-大棗 棗", 2, list({"one", "two new"})},
    };
    for (const auto &c : cases) {
        ResearchOptions options;
        options.atLeast = c.atLeast;
        EXPECT_EQ(found(table, c.query, options), c.subjects) << c.query;
    }
    Connection connection;
    test::valueOf(connection.openTable(table, QStringLiteral("jst.mdb")));
    ResearchOptions options;
    options.atLeast = 2;
    const RefinedSearch refined = test::valueOf(
        runRefinedSearchOn(connection, analyseQuery(u("桂枝 芍藥 甘草 生薑 大棗")), Matching::Exact, options));
    ASSERT_EQ(refined.held.size(), 5u);
    EXPECT_EQ(refined.termCount, 5);
    EXPECT_EQ(refined.held[0].held, 3);
    EXPECT_EQ(refined.held[0].missing, list({"生薑", "大棗"}));
    EXPECT_EQ(refined.held[4].missing, list({"桂枝", "生薑", "大棗"}));
}

// A term's characters stand in order with only separators between them: punctuation,
// blanks, line breaks; a term's own punctuation, at its ends too, is passed over alike.
TEST(RefinedSearchTest, PunctuationPassedOver)
{
    const auto table = tableOf({
        {"comma", "a", "行路難，行路難", dayOf(2005)},
        {"breaks", "b", "行路難！\r\n\t行路難", dayOf(2004)},
        {"word between", "c", "行路難也行路難", dayOf(2003)},
        {"plain", "d", "行路難行路難", dayOf(2002)},
        {"blank", "e", "發熱　頭痛", dayOf(2001)},
        {"quoted", "f", "「行」路難", kNoDate},
    });
    const struct {
        const char *query;
        QStringList subjects;
    } cases[] = {
        {"行路難行路難", list({"comma", "breaks", "plain"})},
        {"行路難，行路難", list({"comma", "breaks", "plain"})},
        {"，行路難", list({"comma", "breaks", "word between", "plain", "quoted"})},
        {"行路難。", list({"comma", "breaks", "word between", "plain", "quoted"})},
        {"發熱頭痛", list({"blank"})},
        {"+發熱頭痛 難行", list({"comma", "breaks", "plain", "blank"})},
        {"行_難行", list({"comma", "breaks", "plain"})},
        {"行%，難也", list({"word between"})},
        {"，", list({"comma", "breaks", "word between", "plain", "blank", "quoted"})},
        {"+，", list({"comma", "breaks", "word between", "plain", "blank", "quoted"})},
        {"+， 發熱頭痛", list({"comma", "breaks", "word between", "plain", "blank", "quoted"})},
        // A set naming a separator stays in the term, and the text has none to give it.
        {"[，]", list({})},
        {"[，]行路難", list({})},
        {"+[，] 發熱頭痛", list({"blank"})},
    };
    for (const auto &c : cases) {
        ResearchOptions options;
        options.ignorePunctuation = true;
        EXPECT_EQ(found(table, c.query, options), c.subjects) << c.query;
    }
}

// What is marked is the whole stretch found, from the term's first character to its last.
TEST(RefinedSearchTest, PlacesAcrossPunctuationCoverTheStretch)
{
    const std::string text = "甲，行路難，行路難乙";
    TermPlaces places = test::valueOf(TermPlaces::make(analyseQuery(u("行路難行路難")), Matching::Exact, true));
    TermPlaces::Room room;
    std::vector<TermPlace> found;
    places.successivePlaces(text, found, room);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text.substr(found[0].begin, found[0].end - found[0].begin), "行路難，行路難");
}

// The options together, and with variant forms: terms near each other across punctuation
// (the stretch counts the punctuation in it), some of the terms across it, a scope
// besides; the fast path as the plain one.
TEST(RefinedSearchTest, OptionsTogether)
{
    const auto table = tableOf({
        {"near", "zheng\\a.htm", "發，熱惡寒頭。痛", dayOf(2005)},
        {"far", "zheng\\b.htm", "發熱惡寒甲乙丙丁戊己庚頭痛", dayOf(2004)},
        {"simplified", "fang\\c.htm", "发热，头痛", dayOf(2003)},
        {"one term", "zheng\\d.htm", "頭，痛", kNoDate},
    });
    const struct {
        const char *query;
        ResearchOptions options;
        Matching matching;
        QStringList subjects;
    } cases[] = {
        {"發熱 頭痛", {{}, 7, 0, true}, Matching::Exact, {}},
        {"發熱 頭痛", {{}, 8, 0, true}, Matching::Exact, list({"near"})},
        {"發熱 頭痛", {{}, 8, 0, true}, Matching::Variants, list({"near", "simplified"})},
        {"發熱 頭痛", {{}, 0, 1, true}, Matching::Exact, list({"near", "far", "one term"})},
        {"發熱 頭痛", {{u("zheng"), {}, {}}, 0, 2, true}, Matching::Variants, list({"near", "far"})},
        {"发热 头痛", {{{}, 2004, {}}, 0, 1, false}, Matching::Variants, list({"far"})},
        {"发热 头痛", {{{}, {}, 2004}, 0, 2, false}, Matching::Variants, list({"far", "simplified"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(found(table, c.query, c.options, c.matching), c.subjects) << c.query;
}

// The page marks what was found across punctuation, as the record writes it.
TEST(RefinedSearchTest, MarkedStretchesAsWritten)
{
    ResearchOptions across;
    across.ignorePunctuation = true;
    const struct {
        const char *query, *content;
        Matching matching;
        const char *marked;
    } cases[] = {
        {"發熱頭痛", "甲發熱，頭痛乙發熱頭痛", Matching::Exact, "發熱，頭痛 發熱頭痛"},
        {"發熱頭痛 頭痛", "發熱，頭痛", Matching::Exact, "發熱，頭痛 頭痛"},
        {"發熱頭痛", "发热：头痛", Matching::Variants, "发热：头痛"},
        {"ｆｅｖｅｒ", "F.E.V.E.R", Matching::Exact, "F.E.V.E.R"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::valueOf(markedKeywordText(analyseQuery(u(c.query)), c.matching, across, u(c.content))),
                  u(c.marked))
            << c.query;
    EXPECT_EQ(test::valueOf(markedKeywordText(analyseQuery(u("發熱 頭痛")), Matching::Exact, {}, u("x"))),
              u("發熱 頭痛"));
}

// The occurrences kept are those of some choice of one occurrence a term whose stretch is
// at most N characters: checked against every such choice on many short texts.
TEST(RefinedSearchTest, OccurrencesWithinMatchEveryChoice)
{
    const char *alphabet[] = {"甲", "乙", "丙", "，"};
    const QString queries[] = {u("甲 乙"), u("甲乙 乙"), u("甲 乙丙 丙"), u("甲_ 乙")};
    std::uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int k = 0, n = int(next() % 14); k < n; ++k)
            text += alphabet[next() % 4];
        const QueryAnalysis analysis = analyseQuery(queries[round % 4]);
        const int most = 1 + int(next() % 6);
        TermPlaces places = test::valueOf(TermPlaces::make(analysis, Matching::Exact, false));
        TermPlaces::Room room;
        std::vector<TermPlace> all, kept;
        places.everyPlace(text, all, room);
        kept = all;
        keepPlacesWithin(text, kept, places.termCount(), most);
        // Every choice of one place a term, by brute force.
        const std::size_t terms = places.termCount();
        std::vector<char> qualifies(all.size(), 0);
        std::vector<std::size_t> choice(terms, 0);
        std::vector<std::vector<std::size_t>> ofTerm(terms);
        for (std::size_t i = 0; i < all.size(); ++i)
            ofTerm[all[i].term].push_back(i);
        const bool everyTerm = std::all_of(ofTerm.begin(), ofTerm.end(), [](const auto &v) { return !v.empty(); });
        for (bool more = everyTerm; more;) {
            std::size_t first = SIZE_MAX, last = 0;
            for (std::size_t t = 0; t < terms; ++t) {
                first = std::min(first, all[ofTerm[t][choice[t]]].begin);
                last = std::max(last, all[ofTerm[t][choice[t]]].end);
            }
            if ((last - first) / 3 <= std::size_t(most)) // three bytes a character
                for (std::size_t t = 0; t < terms; ++t)
                    qualifies[ofTerm[t][choice[t]]] = 1;
            more = false;
            for (std::size_t t = 0; t < terms && !more; ++t) {
                if (++choice[t] < ofTerm[t].size())
                    more = true;
                else
                    choice[t] = 0;
            }
        }
        std::vector<std::size_t> expected, got;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (qualifies[i])
                expected.push_back(all[i].begin * 8 + all[i].term);
        for (const TermPlace &p : kept)
            got.push_back(p.begin * 8 + p.term);
        ASSERT_EQ(got, expected) << text << " within " << most;
    }
}

// Thousands of records are decided in two halves at once: the same records, held counts
// and order as the definition gives.
TEST(RefinedSearchTest, ManyRecordsDecidedInTwoHalves)
{
    const char *pieces[] = {"桂枝", "芍藥", "甘草", "，"};
    StoreTableBuilder builder;
    std::vector<int> heldBy;
    for (int r = 0; r < 6000; ++r) {
        std::string content;
        int held = 0;
        for (int t = 0; t < 3; ++t)
            if ((r >> t) & 1) {
                content += pieces[t];
                content += pieces[3];
                ++held;
            }
        heldBy.push_back(held);
        const std::string name = std::to_string(r);
        builder.subject.append(name, false);
        builder.htm.append(name, false);
        builder.content.append(content, false);
        builder.addDate(double(r % 97), false);
    }
    const auto table = std::move(builder).finish();
    ResearchOptions options;
    options.atLeast = 2;
    const QStringList subjects = found(table, "桂枝 芍藥 甘草", options);
    // Most held first, then newest first (a larger date), ties in file order.
    std::vector<int> expected;
    for (int r = 0; r < 6000; ++r)
        if (heldBy[std::size_t(r)] >= 2)
            expected.push_back(r);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        if (heldBy[std::size_t(a)] != heldBy[std::size_t(b)])
            return heldBy[std::size_t(a)] > heldBy[std::size_t(b)];
        return a % 97 > b % 97;
    });
    QStringList names;
    for (const int r : expected)
        names << QString::number(r);
    EXPECT_EQ(subjects, names);
}
