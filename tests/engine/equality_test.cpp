// The fast path against the plain path on the fixture collection: every search shows the
// same rows in the same order, the same not-found message, or the same error.
#include "observe.h"
#include "querygen.h"
#include "testdata.h"

#include "store/mdbreader.h"
#include "store/storetable.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Path of the fixture collection, joined at compile time from the test-data folder macro. Every
// test here except the one over other folders searches this file.
const QString kCollection = QStringLiteral(MORVESSA_TEST_DATA "/collection/jst.mdb");

// Fails with the query and a one-line summary of each path. A summary is the error, the not-found
// message, or the row count with the first subject|htm pair.
void expectSame(const QString &mdb, const QString &query, const morvessa::Collection &collection)
{
    // compareSearch copies collection and runs the plain path first, then the fast path. Because
    // it works on a copy, the caller's collection keeps its own plainSearch setting.
    const equality::Comparison c = equality::compareSearch(mdb, query, collection);
    EXPECT_TRUE(c.same()) << "query [" << query.toStdString() << "] fast: " << c.fast.summary().toStdString()
                          << " / plain: " << c.plain.summary().toStdString();
}

TEST(Equality, ChosenQueriesGiveTheSameResults)
{
    const morvessa::Collection collection;
    // These cover a lone operator with or without a space, doubled and full-width spaces, and
    // full-width letters, digits and signs. They also cover apostrophes, like wildcards and
    // bracket sets, unclosed or empty brackets, a backslash, and terms absent from the collection.
    for (const char *q : {
             "",
             "-",
             "+",
             "- ",
             "+ ",
             "明月",
             "明月 故鄉",
             "+明月 故鄉",
             "咖啡因",
             "明_",
             "Ff",
             "發熱",
             "發熱 頭痛",
             "-發熱 頭痛",
             "+發熱 頭痛",
             "發熱  頭痛",
             "+發熱  頭痛",
             "- 發熱",
             "發熱　頭痛",
             "咳嗽",
             "panax",
             "PANAX ginseng",
             "ｐａｎａｘ",
             "vitaminc",
             "ＦＥＶＥＲ",
             "fever",
             "123",
             "１２３",
             "hahnemann's",
             "'",
             "''",
             "a'b",
             "100%",
             "100[%]",
             "a_b",
             "a[_]b",
             "a[!_]b",
             "[a-c]_b",
             "[",
             "發熱 [",
             "+發熱 [",
             "[]",
             "]",
             "\\",
             "尾端標記",
             "脾胃",
             "font",
             "color=red",
             "\xee\x80\x80",
             "－發熱",
             "＋發熱",
             "%",
             "_",
             "__",
             "%發熱%",
             "許功蓋",
         })
        expectSame(kCollection, QString::fromUtf8(q), collection);
    // A U+0000 pasted into the box is a character of its term on both paths.
    for (const QString &q : {QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                             QStringLiteral("+a") + QChar(0) + QStringLiteral(" b"),
                             QStringLiteral("發熱 ") + QChar(0), QString(QChar(0))})
        expectSame(kCollection, q, collection);
}

TEST(Equality, RandomQueriesGiveTheSameResults)
{
    const morvessa::Collection collection;
    // valueOf unwraps the read result. The real content of every record feeds the generator, so
    // random queries are built from text that actually occurs.
    const auto table = morvessa::test::valueOf(morvessa::readMaindataInProcess(kCollection));
    std::vector<QString> contents;
    for (std::size_t r = 0; r < table->rowCount(); ++r) {
        const std::string_view c = table->content.at(r);
        contents.push_back(QString::fromUtf8(c.data(), qsizetype(c.size())));
    }
    // The fixed seed 4242 makes the 600 queries the same on every run, so a failure can be
    // repeated.
    equality::QueryGenerator gen(contents, 4242);
    for (int i = 0; i < 600; ++i)
        expectSame(kCollection, gen.next(), collection);
}

// "_" before or after a run counts characters, not bytes: a character near the start or
// the end of a record, with fewer characters than "_"s beside it, must not match there.
TEST(Equality, AnyOnesBesideARunCountCharacters)
{
    const morvessa::Collection collection;
    const auto table = morvessa::test::valueOf(morvessa::readMaindataInProcess(kCollection));
    for (std::size_t r = 0; r < table->rowCount(); ++r) {
        const std::string_view c = table->content.at(r);
        const QString content = QString::fromUtf8(c.data(), qsizetype(c.size()));
        // Picks positions 1, 2, size-2 and size-3, all near a record's start or end. For a record
        // of two units these are 1, 2, 0 and -1. The check below drops 2 and -1.
        for (const qsizetype at : {qsizetype(1), qsizetype(2), content.size() - 2, content.size() - 3}) {
            if (at < 0 || at >= content.size())
                continue;
            const QString run = content.mid(at, 1);
            // Skips characters the query box or like treats specially: whitespace, %, _, brackets,
            // apostrophe, + and -. Each query then stays one term of plain characters.
            if (run.contains(QRegularExpression(QStringLiteral("[\\s%_\\[\\]'+-]"))))
                continue;
            // At position 1 or 2 fewer than three characters come before run. A path that counted
            // bytes of a multi-byte character could wrongly match here.
            expectSame(kCollection, QStringLiteral("___") + run, collection);
            expectSame(kCollection, run + QStringLiteral("___"), collection);
        }
    }
}

TEST(Equality, CollectionsWithoutRecordsOrColumnsFailAlike)
{
    const morvessa::Collection collection;
    // Each folder lacks records, the table or the content column. Every query must fail, or come
    // up empty, the same way on both paths.
    for (const char *folder : {"empty", "no-table", "no-content"})
        for (const char *q : {"", "發熱", "+發熱 頭痛", "-"})
            expectSame(QStringLiteral(MORVESSA_TEST_DATA "/") + QString::fromUtf8(folder) +
                           QStringLiteral("/jst.mdb"),
                       QString::fromUtf8(q), collection);
    // A file that does not exist must give the same open error on both paths.
    expectSame(QStringLiteral(MORVESSA_TEST_DATA "/missing/jst.mdb"), QStringLiteral("發熱"), collection);
}

} // namespace
