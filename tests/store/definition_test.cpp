// A damaged definition of table maindata: the reader either reports the file as damaged
// or reads exactly the rows of the intact file, never other rows without a word.
#include "store/mdbreader.h"
#include "store/storetable.h"
#include "tabletext.h"
#include "testdata.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace morvessa;

namespace {

// Pages are taken to be 4096 bytes long: definitionPage steps through the file in pages, and every
// offset given to at() counts from the start of a page.
constexpr qsizetype kPage = 4096;

QByteArray collectionBytes()
{
    QFile f(test::dataFolder("collection") + QStringLiteral("/jst.mdb"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The page that holds maindata's definition: a definition page naming its four columns.
qsizetype definitionPage(const QByteArray &file)
{
    // Puts a zero byte after each ASCII byte of the name, so "subject" becomes 14 bytes, matching
    // how the column names are searched for in the page.
    auto utf16 = [](const char *name) {
        QByteArray out;
        for (const char *p = name; *p; ++p)
            out.append(*p).append('\0');
        return out;
    };
    // Integer division drops a partial page at the end. The first page that starts with byte 0x02
    // and holds both names wins, and its byte offset is returned; -1 means that no page matched.
    for (qsizetype p = 0; p < file.size() / kPage; ++p) {
        const QByteArray page = file.mid(p * kPage, kPage);
        if (page[0] == '\x02' && page.contains(utf16("subject")) && page.contains(utf16("content")))
            return p * kPage;
    }
    return -1;
}

// Everything the reader gives, row by row, for comparing two reads.
std::string everything(const StoreTable &t)
{
    return test::tableText(t, false);
}

struct Outcome {
    bool failed = false;
    QString message;
    std::string rows;
};

// Each call removes the old file and writes the bytes anew, then either returns the failure's
// message or renders every row for comparison.
Outcome readBytes(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.path() + QStringLiteral("/jst.mdb");
    QFile::remove(path);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const TableResult table = readMaindata(path);
    if (!table)
        return {true, table.message(), {}};
    return {false, {}, everything(**table)};
}

// Offsets inside the definition page: the table's counts, then 25 bytes per column.
constexpr int kVarCount = 43, kColCount = 45, kColumns = 63, kColEntry = 25;
// Column entries in the order at() assumes, so at(Date, kSize) is 63 + 3 * 25 + 23 = 161.
enum Col { Subject, Htm, Content, Date };
// Offsets of the fields inside one 25-byte column entry.
constexpr int kType = 0, kVarNum = 7, kFlags = 15, kFixedOffset = 21, kSize = 23;
int at(Col c, int field)
{
    return kColumns + c * kColEntry + field;
}

} // namespace

TEST(DefinitionTest, SelfContradictingDefinitionsAreDamagedFiles)
{
    QTemporaryDir dir;
    const QByteArray good = collectionBytes();
    const qsizetype def = definitionPage(good);
    ASSERT_GE(def, 0);
    const QString path = dir.path() + QStringLiteral("/jst.mdb");
    // The rows of the unchanged file are the baseline that every changed read is compared with.
    const std::string intact = readBytes(dir, good).rows;
    ASSERT_FALSE(intact.empty());

    // Each case makes the definition contradict itself or the rows; the changes go into a fresh
    // copy of the good bytes, so no case carries over into the next one.
    const struct {
        const char *what;
        std::vector<std::pair<int, char>> changes; // offset in the page, new byte
    } cases[] = {
        {"no varying-size columns (two bytes zeroed)", {{kVarCount, 0}, {kVarCount + 1, 0}}},
        {"two varying-size columns where three are listed", {{kVarCount, 2}}},
        {"five columns where four are listed", {{kColCount, 5}}},
        {"subject read as a memo", {{at(Subject, kType), 0x0C}}},
        {"content read as a short text", {{at(Content, kType), 0x0A}}},
        {"htm as a number", {{at(Htm, kType), 0x04}}},
        {"date four bytes long where eight are given", {{at(Date, kType), 0x04}}},
        {"htm in subject's place", {{at(Htm, kVarNum), 0}}},
        {"date of varying size", {{at(Date, kFlags), 0x02}}},
        {"date one byte further into the row", {{at(Date, kFixedOffset), 1}}},
        {"date past the row", {{at(Date, kFixedOffset) + 1, 0x10}}},
        {"subject of no length", {{at(Subject, kSize), 0}, {at(Subject, kSize) + 1, 0}}},
        {"subject shorter than its titles", {{at(Subject, kSize), 4}, {at(Subject, kSize) + 1, 0}}},
    };
    for (const auto &c : cases) {
        QByteArray bytes = good;
        for (const auto &[offset, value] : c.changes)
            bytes[def + offset] = value;
        const Outcome o = readBytes(dir, bytes);
        // Any read that succeeds fails the test here; the note only says whether it gave the
        // intact rows or other ones.
        EXPECT_TRUE(o.failed) << c.what << (o.rows == intact ? " (the intact rows)" : " (other rows)");
        // The message must name the file's path and contain one of the two damage phrases.
        EXPECT_TRUE(o.message.contains(path)) << c.what << ": " << o.message.toStdString();
        EXPECT_TRUE(o.message.contains(QStringLiteral("損毀")) || o.message.contains(QStringLiteral("無法使用")))
            << c.what << ": " << o.message.toStdString();
    }
}

// Every one-byte change of the definition's bytes: an error, or the very rows of the intact file.
TEST(DefinitionTest, OneByteChangesNeverGiveOtherRows)
{
    QTemporaryDir dir;
    const QByteArray good = collectionBytes();
    const qsizetype def = definitionPage(good);
    ASSERT_GE(def, 0);
    const std::string intact = readBytes(dir, good).rows;
    int failed = 0, same = 0;
    // The first 256 bytes of the page cover the counts and all four column entries, which end at
    // 63 + 4 * 25 = 163.
    for (int offset = 0; offset < 256; ++offset) {
        const char was = good[def + offset];
        // Three changes to each byte: its low bit flipped, its high bit flipped, and set to 0xFF.
        // A byte that already holds 0xFF skips the last one, so every case is a real change.
        for (const char value : {char(was ^ 0x01), char(was ^ 0x80), char(0xFF)}) {
            if (value == was)
                continue;
            QByteArray bytes = good;
            bytes[def + offset] = value;
            const Outcome o = readBytes(dir, bytes);
            if (o.failed) {
                ++failed;
                continue;
            }
            ++same;
            EXPECT_TRUE(o.rows == intact) << "byte " << offset << " set to "
                                          << int(static_cast<unsigned char>(value)) << " gives other rows";
        }
    }
    // Both outcomes must happen: some changes must be caught as damage and some must leave the
    // rows untouched, so the test cannot pass by failing every read or by ignoring every change.
    EXPECT_GT(failed, 0);
    EXPECT_GT(same, 0);
}
