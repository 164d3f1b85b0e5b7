#include "research/refinedsearch.h"
#include "research/scope.h"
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
