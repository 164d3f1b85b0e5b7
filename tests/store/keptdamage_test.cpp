// A kept column file changed anywhere, a byte at a time: each later start either passes it
// over or finds the change before anything found in it is used. Never other rows, never a
// crash, not even in a scan that runs while the copy is still being checked.
#include "engine/contentscanner.h"
#include "engine/fastscan.h"
#include "engine/searchstatement.h"
#include "store/bytehash.h"
#include "store/chunkcheck.h"
#include "store/columnlayout.h"
#include "store/databaseidentity.h"
#include "store/keptcolumns.h"
#include "store/mdbreader.h"
#include "store/storetable.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>

#include <gtest/gtest.h>

using namespace morvessa;

namespace {

class KeptDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cache.isValid() && m_dir.isValid());
        m_settings.keptFolder = m_cache.path();
        m_path =
            test::copyDatabase(m_dir, "collection", QStringLiteral("collection")) + QStringLiteral("/jst.mdb");
        QThread::msleep(150); // a database changed a moment ago is read but not kept
        ASSERT_TRUE(readMaindata(m_path, ContentForm::Folded, m_settings));
        const QStringList kept = QDir(m_cache.path()).entryList({QStringLiteral("*.columns")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        m_kept = m_cache.path() + QLatin1Char('/') + kept.constFirst();
        QFile f(m_kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        m_good = f.readAll();
        m_stamp = stampFor(m_path, true, *identityOfFile(m_path));
        const auto table = openKept(m_stamp, true, m_settings);
        ASSERT_TRUE(table && table->settled());
        m_rows = searchFor(*table);
        ASSERT_FALSE(m_rows.empty());
    }

    // The fast scan's rows for a term found in several records, newest first.
    static std::vector<std::uint32_t> searchFor(const StoreTable &table)
    {
        SearchStatement statement;
        statement.kind = SearchStatement::AllTerms;
        statement.patterns = {QStringLiteral("%發熱%")};
        const ContentScanner scanner(table.content, table.contentFolded);
        return runFast(statement, scanner, table.newestFirst(), nullptr, nullptr)
            .value_or(std::vector<std::uint32_t>{});
    }

    // The kept file as it was, with the byte at `at` changed.
    void writeChanged(qsizetype at, char mask)
    {
        QByteArray bytes = m_good;
        bytes[at] = char(bytes[at] ^ mask);
        QFile::remove(m_kept);
        QFile f(m_kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // A start on the changed file: a miss, or a table whose check fails. A table that is
    // used is scanned first, as a search does while the check runs.
    void expectNeverUsed(qsizetype at, char mask, bool mustMissAtOnce)
    {
        writeChanged(at, mask);
        const auto table = openKept(m_stamp, true, m_settings);
        if (mustMissAtOnce) {
            EXPECT_FALSE(table) << "byte " << at << " ^ " << int(mask);
            return;
        }
        if (!table)
            return;
        const std::vector<std::uint32_t> rows = searchFor(*table);
        if (table->settled()) { // only a change the sums cannot see may pass, and then it changes nothing
            EXPECT_EQ(rows, m_rows) << "byte " << at << " ^ " << int(mask);
        }
    }

    QTemporaryDir m_cache, m_dir;
    ReadSettings m_settings;
    QString m_path, m_kept;
    QByteArray m_good;
    ColumnFileStamp m_stamp;
    std::vector<std::uint32_t> m_rows;
};

} // namespace

TEST_F(KeptDamageTest, EveryByteOfTheHeaderPageChangedIsAMiss)
{
    for (qsizetype at = 0; at < 4096; ++at)
        for (const char mask : {char(0x01), char(0x80)})
            expectNeverUsed(at, mask, true);
}

TEST_F(KeptDamageTest, BodyBytesChangedAreFoundBeforeAnythingIsUsed)
{
    // The date order byte by byte (a scan uses it before the sums are confirmed), the rest of
    // the body and the chunk sums at a stride.
    columnlayout::Header h;
    std::memcpy(&h, m_good.constData(), sizeof h);
    const columnlayout::Place order = h.blocks[columnlayout::Order];
    ASSERT_GT(order.size, 0u);
    std::vector<qsizetype> places;
    for (qsizetype at = 4096; at < m_good.size(); at += 251)
        places.push_back(at);
    for (std::uint64_t at = order.offset; at < order.offset + order.size; ++at)
        places.push_back(qsizetype(at));
    for (const qsizetype at : places)
        expectNeverUsed(at, char(0x10), false);
    expectNeverUsed(m_good.size() - 1, char(0x01), false);
}

TEST_F(KeptDamageTest, ACutOrGrownFileIsAMiss)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(4095), qsizetype(4096), m_good.size() / 2,
                                 m_good.size() - 1, m_good.size() + 1, m_good.size() + 4096}) {
        QByteArray bytes = m_good;
        bytes.resize(size, '\0');
        QFile::remove(m_kept);
        QFile f(m_kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(openKept(m_stamp, true, m_settings)) << size;
    }
}

// What the sums cannot see: a file whose every sum agrees but whose arrays say what cannot
// be (a row twice in the date order, ends that fall back or run past their text), as a
// faulty writer would leave it. It is checked once it settles and never used.
TEST_F(KeptDamageTest, ArraysThatCannotBeAreNotUsedEvenWhenTheSumsAgree)
{
    using namespace columnlayout;
    Header h;
    std::memcpy(&h, m_good.constData(), sizeof h);
    ASSERT_GE(h.rows, 2u);
    const struct {
        const char *what;
        Block block;
        std::uint64_t index;
        std::uint64_t value;
    } faults[] = {
        {"a row twice in the date order", Order, 1, 0},
        {"a row past the end in the date order", Order, 0, h.rows},
        {"an end that falls back", ContentEnds, 1, 0},
        {"an end past the text", SubjectEnds, h.rows - 1, h.blocks[SubjectBytes].size + 1},
    };
    for (const auto &f : faults) {
        QByteArray bytes = m_good;
        auto *base = reinterpret_cast<unsigned char *>(bytes.data());
        const Place &p = h.blocks[f.block];
        if (kElementSize[f.block] == 4) {
            const auto v = std::uint32_t(f.value);
            std::memcpy(base + p.offset + f.index * 4, &v, 4);
        } else {
            std::memcpy(base + p.offset + f.index * 8, &f.value, 8);
        }
        const Place &sums = h.blocks[ChunkSums];
        auto *sum = reinterpret_cast<std::uint64_t *>(base + sums.offset);
        sumChunks(base + kHeaderBytes, std::size_t(sums.offset - kHeaderBytes), sum);
        Header resealed = h;
        resealed.checksum = hashBytes(sum, std::size_t(sums.size), sums.offset);
        sealHeader(resealed, base);
        QFile::remove(m_kept);
        QFile out(m_kept);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        const auto table = openKept(m_stamp, true, m_settings);
        ASSERT_TRUE(table) << f.what << ": the header and sums agree";
        (void)searchFor(*table); // a scan meanwhile stays inside the columns
        EXPECT_FALSE(table->settled()) << f.what;
        EXPECT_TRUE(table->knownDamaged()) << f.what;
    }
}
