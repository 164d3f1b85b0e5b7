// The collection's character tally kept beside its column file: the same answer as counting,
// taken from the file for the content its key names, and never from a file that was changed.
#include "research/keptcharacters.h"
#include "store/storetable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace morvessa;

namespace {

// A table of contents under a column file's key (0: none).
std::shared_ptr<const StoreTable> tableOf(const std::vector<std::string> &contents, std::uint64_t key)
{
    StoreTableBuilder b;
    for (const std::string &content : contents) {
        b.subject.append("t", false);
        b.htm.append("h", false);
        b.content.append(content, false);
        b.written.append("", false);
        b.addDate(1, false);
    }
    const std::shared_ptr<const StoreTable> built = std::move(b).finish();
    auto table = std::make_shared<StoreTable>();
    table->subject = built->subject;
    table->htm = built->htm;
    table->content = built->content;
    table->written = built->written;
    table->date = built->date;
    table->dateNull = built->dateNull;
    table->storage = built;
    table->contentKey = key;
    return table;
}

const std::unordered_map<char32_t, qint64> kWanted = {{U'風', 1}, {U'月', 1}, {U'a', 1}, {U'𠀀', 1}, {U'無', 1}};

std::map<char32_t, qint64> sorted(const CharacterTally &tally)
{
    std::map<char32_t, qint64> out(tally.counts.begin(), tally.counts.end());
    out[0] = tally.total; // no character: the total beside them
    return out;
}

const std::vector<std::string> kFirst = {"清風明月，風月無邊。", "ＡＢＣ abc 𠀀", "月"};
const std::vector<std::string> kSecond = {"風風風", "月", "a"};

} // namespace

TEST(KeptCharacters, TheKeptTallyAnswersAsCountingDoesAndServesItsKey)
{
    QTemporaryDir folder;
    const auto first = tableOf(kFirst, 42);
    const CharacterTally counted = tallyCharacters(*first, kWanted);
    EXPECT_EQ(sorted(counted),
              (std::map<char32_t, qint64>{{0, 16}, {U'風', 2}, {U'月', 3}, {U'a', 2}, {U'𠀀', 1}, {U'無', 1}}));
    EXPECT_EQ(sorted(keptTallyOf(*first, kWanted, folder.path())), sorted(counted));
    ASSERT_TRUE(QFile::exists(keptTallyPath(folder.path(), 42)));
    EXPECT_EQ(sorted(keptTallyOf(*first, kWanted, folder.path())), sorted(counted));
    // The key names the content: another table under it is answered from the file.
    EXPECT_EQ(sorted(keptTallyOf(*tableOf(kSecond, 42), kWanted, folder.path())), sorted(counted));
    // Content without a key, or no folder, is counted and nothing is kept.
    const auto unkeyed = tableOf(kSecond, 0);
    EXPECT_EQ(sorted(keptTallyOf(*unkeyed, kWanted, folder.path())), sorted(tallyCharacters(*unkeyed, kWanted)));
    EXPECT_EQ(sorted(keptTallyOf(*unkeyed, kWanted, QString())), sorted(tallyCharacters(*unkeyed, kWanted)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(KeptCharacters, AChangedFileIsCountedAgain)
{
    QTemporaryDir folder;
    const QString path = keptTallyPath(folder.path(), 7);
    keptTallyOf(*tableOf(kFirst, 7), kWanted, folder.path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    // Each file below is passed over: the tally is that of the table asked about, counted.
    const auto second = tableOf(kSecond, 7);
    const std::map<char32_t, qint64> want = sorted(tallyCharacters(*second, kWanted));
    std::vector<std::pair<std::string, QByteArray>> changed;
    for (qsizetype i = 0; i < kept.size(); ++i)
        for (const char bit : {'\x01', '\x80'}) {
            QByteArray bytes = kept;
            bytes[i] = char(bytes[i] ^ bit);
            changed.emplace_back("byte " + std::to_string(i), bytes);
        }
    changed.emplace_back("cut", kept.left(kept.size() - 16));
    changed.emplace_back("grown", kept + QByteArray(16, '\0'));
    changed.emplace_back("empty", QByteArray());
    for (const auto &[what, bytes] : changed) {
        QFile::remove(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_EQ(sorted(keptTallyOf(*second, kWanted, folder.path())), want) << what;
    }
}

TEST(KeptCharacters, OnlyTheNewestFewAreKept)
{
    QTemporaryDir folder;
    for (std::uint64_t key = 1; key <= 12; ++key)
        keptTallyOf(*tableOf(kSecond, key), kWanted, folder.path());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.characters")}, QDir::Files).size(), 8);
}
