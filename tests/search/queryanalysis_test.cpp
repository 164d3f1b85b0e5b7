/*
 * Checks how analyseQuery splits the search box text into a mode and terms, and the SQL statement
 * and message text it derives from them. The mode follows the first character after blanks are
 * trimmed: no text lists every record, "-" or no operator joins terms with AND, and "+" joins them
 * with OR. Terms are split on single ASCII spaces only, so doubled spaces give empty terms. Tabs,
 * ideographic spaces and full-width signs stay inside terms. Further tests pin the exact statement
 * spacing, a term count past 16 bits, the not-found message and keywordTextFor.
 */
#include "printers.h"
#include "search/queryanalysis.h"

#include <gtest/gtest.h>

using namespace morvessa;

namespace {

// The AND statement starts from a true condition so every term can append " and ..." uniformly;
// note the doubled space before maindata.
const QString kAndHead = QStringLiteral("select subject,htm from  maindata where 1=1");
// The OR statement starts from a false condition, so a row matches only through one of the or
// clauses.
const QString kOrHead = QStringLiteral("select subject,htm from  maindata where 1=2");
// Only AND statements end with this ordering; OR statements carry no order by, as the plus cases
// show.
const QString kAndTail = QStringLiteral("order by [date] desc ");

QString andClause(const QString &term)
{
    // One leading blank and one trailing blank, so consecutive AND clauses meet with two blanks.
    return QStringLiteral(" and content like '%") + term + QStringLiteral("%' ");
}

QString orClause(const QString &term)
{
    // Two leading blanks and one trailing blank, so consecutive OR clauses meet with three blanks.
    return QStringLiteral("  or content like '%") + term + QStringLiteral("%' ");
}

struct Case {
    const char *name;
    // The raw box text as typed, before trimming.
    QString box;
    QString trimmed;
    // The name modeName gives: mod1 lists all, mod3a has no operator, mod3 is minus, mod4 is plus.
    QString mode;
    QStringList terms; // as typed: the statement escapes an apostrophe, the terms do not
    QString sqlText;
    // Unlike the terms, the message text carries the escaped apostrophe, and it has no operator.
    QString messageText;
};

} // namespace

TEST(AnalyseQuery, StatementsModesAndTerms)
{
    const QString fare = QStringLiteral("發熱");
    const QString ache = QStringLiteral("頭痛");
    // Each apostrophe in the statement and in the message becomes this sequence.
    const QString esc = QStringLiteral("'&chr(39)&'");
    // Listing all records uses its own statement, ordered by date without brackets.
    const QString listAll = QStringLiteral("select subject,htm from  maindata order by date desc");

    const std::vector<Case> cases = {
        {"empty", QString(), QString(), QStringLiteral("mod1"), {}, listAll, QString()},
        {"only blanks", QStringLiteral("    "), QString(), QStringLiteral("mod1"), {}, listAll, QString()},
        {"two words",
         fare + QStringLiteral(" ") + ache,
         fare + QStringLiteral(" ") + ache,
         QStringLiteral("mod3a"),
         {fare, ache},
         kAndHead + andClause(fare) + andClause(ache) + kAndTail,
         fare + QStringLiteral(" ") + ache},
        {"minus",
         QStringLiteral("-") + fare + QStringLiteral(" ") + ache,
         QStringLiteral("-") + fare + QStringLiteral(" ") + ache,
         QStringLiteral("mod3"),
         {fare, ache},
         kAndHead + andClause(fare) + andClause(ache) + kAndTail,
         fare + QStringLiteral(" ") + ache},
        {"plus",
         QStringLiteral("+") + fare + QStringLiteral(" ") + ache,
         QStringLiteral("+") + fare + QStringLiteral(" ") + ache,
         QStringLiteral("mod4"),
         {fare, ache},
         kOrHead + orClause(fare) + orClause(ache),
         fare + QStringLiteral(" ") + ache},
        {"blanks around",
         QStringLiteral("   ") + fare + QStringLiteral("  "),
         fare,
         QStringLiteral("mod3a"),
         {fare},
         kAndHead + andClause(fare) + kAndTail,
         fare},
        {"minus alone",
         QStringLiteral("-"),
         QStringLiteral("-"),
         QStringLiteral("mod3"),
         {},
         kAndHead + QStringLiteral(" ") + kAndTail,
         QString()},
        {"plus alone", QStringLiteral("+"), QStringLiteral("+"), QStringLiteral("mod4"), {}, kOrHead, QString()},
        {"blank after operator",
         QStringLiteral("- ") + fare,
         QStringLiteral("- ") + fare,
         QStringLiteral("mod3"),
         {QString(), fare},
         kAndHead + andClause(QString()) + andClause(fare) + kAndTail,
         QStringLiteral(" ") + fare},
        {"two blanks between or terms",
         QStringLiteral("+") + fare + QStringLiteral("  ") + ache,
         QStringLiteral("+") + fare + QStringLiteral("  ") + ache,
         QStringLiteral("mod4"),
         {fare, QString(), ache},
         kOrHead + orClause(fare) + orClause(QString()) + orClause(ache),
         fare + QStringLiteral("  ") + ache},
        {"ideographic space joins",
         fare + QStringLiteral("\u3000") + ache,
         fare + QStringLiteral("\u3000") + ache,
         QStringLiteral("mod3a"),
         {fare + QStringLiteral("\u3000") + ache},
         kAndHead + andClause(fare + QStringLiteral("\u3000") + ache) + kAndTail,
         fare + QStringLiteral("\u3000") + ache},
        {"tab is no blank",
         QStringLiteral("\t") + fare + QStringLiteral(" "),
         QStringLiteral("\t") + fare,
         QStringLiteral("mod3a"),
         {QStringLiteral("\t") + fare},
         kAndHead + andClause(QStringLiteral("\t") + fare) + kAndTail,
         QStringLiteral("\t") + fare},
        {"apostrophe",
         QStringLiteral("a'b"),
         QStringLiteral("a'b"),
         QStringLiteral("mod3a"),
         {QStringLiteral("a'b")},
         kAndHead + andClause(QStringLiteral("a") + esc + QStringLiteral("b")) + kAndTail,
         QStringLiteral("a") + esc + QStringLiteral("b")},
        {"leading apostrophe",
         QStringLiteral("'x"),
         QStringLiteral("'x"),
         QStringLiteral("mod3a"),
         {QStringLiteral("'x")},
         kAndHead + andClause(esc + QStringLiteral("x")) + kAndTail,
         esc + QStringLiteral("x")},
        {"minus then apostrophe",
         QStringLiteral("-'"),
         QStringLiteral("-'"),
         QStringLiteral("mod3"),
         {QStringLiteral("'")},
         kAndHead + andClause(esc) + kAndTail,
         esc},
        {"full-width minus",
         QStringLiteral("\uFF0D") + fare,
         QStringLiteral("\uFF0D") + fare,
         QStringLiteral("mod3a"),
         {QStringLiteral("\uFF0D") + fare},
         kAndHead + andClause(QStringLiteral("\uFF0D") + fare) + kAndTail,
         QStringLiteral("\uFF0D") + fare},
        {"full-width plus",
         QStringLiteral("\uFF0B") + fare,
         QStringLiteral("\uFF0B") + fare,
         QStringLiteral("mod3a"),
         {QStringLiteral("\uFF0B") + fare},
         kAndHead + andClause(QStringLiteral("\uFF0B") + fare) + kAndTail,
         QStringLiteral("\uFF0B") + fare},
        {"blanks before operator",
         QStringLiteral("  -") + fare,
         QStringLiteral("-") + fare,
         QStringLiteral("mod3"),
         {fare},
         kAndHead + andClause(fare) + kAndTail,
         fare},
        {"wildcards pass through",
         QStringLiteral("a%_[b"),
         QStringLiteral("a%_[b"),
         QStringLiteral("mod3a"),
         {QStringLiteral("a%_[b")},
         kAndHead + andClause(QStringLiteral("a%_[b")) + kAndTail,
         QStringLiteral("a%_[b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // In the cases, only ASCII spaces are trimmed, and an operator counts only as the first
        // character after trimming. A lone operator gives no terms: minus leaves an AND statement
        // with no clause, and plus leaves the bare OR head.
        const QueryAnalysis a = analyseQuery(c.box);
        EXPECT_EQ(a.trimmed, c.trimmed);
        EXPECT_EQ(modeName(a.mode), c.mode);
        EXPECT_EQ(a.terms, c.terms);
        EXPECT_EQ(a.sqlText(), c.sqlText);
        EXPECT_EQ(a.messageText(), c.messageText);
    }
}

// The statement text is spelled out character for character rather than built from the helper
// pieces.
TEST(AnalyseQuery, ExactStatementText)
{
    // Written out whole, so the blanks between clauses are visible.
    EXPECT_EQ(
        analyseQuery(QStringLiteral("發熱 頭痛")).sqlText(),
        QStringLiteral("select subject,htm from  maindata where 1=1 and content like '%發熱%'  and content like "
                       "'%頭痛%' order by [date] desc "));
    EXPECT_EQ(
        analyseQuery(QStringLiteral("+發熱 頭痛")).sqlText(),
        QStringLiteral("select subject,htm from  maindata where 1=2  or content like '%發熱%'   or content like "
                       "'%頭痛%' "));
    // A lone minus still keeps the one blank between the head and the tail.
    EXPECT_EQ(analyseQuery(QStringLiteral("-")).sqlText(),
              QStringLiteral("select subject,htm from  maindata where 1=1 order by [date] desc "));
}

// 40,000 extra terms exceed a 16-bit count, and the test checks that none are lost and that the
// last term still reaches the statement.
TEST(AnalyseQuery, MoreTermsThanA16BitIndexKeepsThemAll)
{
    QString box = QStringLiteral("+x");
    for (int i = 0; i < 40000; ++i)
        box += QStringLiteral(" y");
    const QueryAnalysis a = analyseQuery(box);
    // Forty thousand y terms plus x make 40,001.
    EXPECT_EQ(a.terms.size(), 40001);
    EXPECT_TRUE(a.sqlText().endsWith(QStringLiteral("  or content like '%y%' ")));
}

TEST(NotFoundMessage, FramesTheMessageText)
{
    // An empty message still leaves one blank on each side of it inside the brackets.
    EXPECT_EQ(notFoundMessage(QString()), QStringLiteral(" 全文檢索搜尋　[  ]　資料不存在"));
    EXPECT_EQ(notFoundMessage(analyseQuery(QStringLiteral("-發熱")).messageText()),
              QStringLiteral(" 全文檢索搜尋　[ 發熱 ]　資料不存在"));
    // The framed message keeps the escape sequence that the message text already holds.
    EXPECT_EQ(notFoundMessage(analyseQuery(QStringLiteral("a'b")).messageText()),
              QStringLiteral(" 全文檢索搜尋　[ a'&chr(39)&'b ]　資料不存在"));
}

// keywordTextFor takes the mode as an argument, and only Minus or Plus drop the leading operator.
// Other modes return the box with spaces trimmed, and ListAll returns it unchanged.
TEST(KeywordText, TrimsBlanksAndDropsTheOperatorInOperatorModes)
{
    const QString hundred(100, QLatin1Char('x'));
    const struct {
        QString box;
        QueryMode mode;
        QString expected;
    } cases[] = {
        {QStringLiteral("  發熱  頭痛  "), QueryMode::NoOperator, QStringLiteral("發熱  頭痛")},
        {QStringLiteral("-發熱 頭痛 "), QueryMode::MinusOperator, QStringLiteral("發熱 頭痛")},
        {QStringLiteral(" +發熱 頭痛"), QueryMode::PlusOperator, QStringLiteral("發熱 頭痛")},
        // The mode of an earlier search, not of the box text, decides.
        {QStringLiteral("-發熱 頭痛"), QueryMode::NoOperator, QStringLiteral("-發熱 頭痛")},
        {QStringLiteral("-發熱"), QueryMode::ListAll, QStringLiteral("-發熱")},
        {QStringLiteral("\t發熱　"), QueryMode::ListAll, QStringLiteral("\t發熱　")},
        {QStringLiteral("+") + hundred + QStringLiteral("yz"), QueryMode::PlusOperator, hundred},
        {QStringLiteral("   "), QueryMode::MinusOperator, QString()},
        {QStringLiteral("-"), QueryMode::MinusOperator, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(keywordTextFor(c.box, c.mode), c.expected) << c.box.toStdString();
        const QueryAnalysis a = analyseQuery(c.box);
        // The analysis's own keywordText agrees with the free function when given the mode the
        // analysis found.
        EXPECT_EQ(a.keywordText(), keywordTextFor(c.box, a.mode)) << c.box.toStdString();
    }
}
