/*
 * Stores a collection's full character tally in a small binary file named by its content key and
 * reads it back on later calls. encode writes the layout with a trailing hash, decode rejects any
 * file that breaks it, and keep writes a new file and then prunes old ones. keptTallyOf returns
 * the wanted characters, taken from a read or freshly counted full tally.
 */
#include "research/keptcharacters.h"

#include "base/filereplace.h"
#include "store/bytehash.h"
#include "store/storetable.h"
#include "text/utf8.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <optional>

namespace morvessa {

namespace {

// The layout: the magic, the key, the total, the number of characters; each character
// (ascending, a count above 0) with its count; a hash of all before it.
constexpr char kMagic[8] = {'M', 'V', 'C', 'H', 'A', 'R', 'S', '1'};
// The head is the 8-byte magic, key, total and entry count; an entry is a 32-bit character, 32
// zero bits and a 64-bit count; the tail is the hash.
constexpr std::size_t kHead = 32, kEntry = 16, kTail = 8;
// A few collections in turn each find theirs.
constexpr qsizetype kFilesKept = 8;

template <class T>
void put(QByteArray &out, T value)
{
    // Raw bytes in host byte order, just as get reads them back.
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template <class T>
T get(const QByteArray &in, std::size_t at)
{
    T value;
    std::memcpy(&value, in.constData() + at, sizeof value);
    return value;
}

QByteArray encode(const CharacterTally &tally, std::uint64_t key)
{
    std::vector<std::pair<char32_t, qint64>> sorted(tally.counts.begin(), tally.counts.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray out;
    out.reserve(qsizetype(kHead + kEntry * sorted.size() + kTail));
    out.append(kMagic, sizeof kMagic);
    put(out, key);
    put(out, std::int64_t(tally.total));
    put(out, std::uint64_t(sorted.size()));
    for (const auto &[c, n] : sorted) {
        put(out, std::uint32_t(c));
        put(out, std::uint32_t(0));
        put(out, std::int64_t(n));
    }
    put(out, hashBytes(out.constData(), std::size_t(out.size())));
    return out;
}

// The tally the bytes hold for key, or nothing where they hold anything else.
std::optional<CharacterTally> decode(const QByteArray &in, std::uint64_t key)
{
    const auto size = std::size_t(in.size());
    // All fixed checks come before any entry is read, so the get calls below stay inside the
    // buffer: at least 40 bytes, whole 16-byte entries, and a stored count equal to the entries
    // the size allows.
    if (size < kHead + kTail || (size - kHead - kTail) % kEntry != 0 ||
        std::memcmp(in.constData(), kMagic, sizeof kMagic) != 0 || get<std::uint64_t>(in, 8) != key ||
        get<std::uint64_t>(in, 24) != (size - kHead - kTail) / kEntry ||
        get<std::uint64_t>(in, size - kTail) != hashBytes(in.constData(), size - kTail))
        return std::nullopt;
    CharacterTally tally;
    tally.total = get<std::int64_t>(in, 16);
    qint64 sum = 0;
    char32_t last = 0;
    for (std::size_t at = kHead; at < size - kTail; at += kEntry) {
        const auto c = char32_t(get<std::uint32_t>(in, at));
        const std::int64_t n = get<std::int64_t>(in, at + 8);
        // Each count may not exceed what is left of the total, so sum cannot overflow: with a
        // total of 10, counts 4 then 7 fail at 7, since only 6 remain.
        if ((at > kHead && c <= last) || c > kMaxCodePoint || get<std::uint32_t>(in, at + 4) != 0 || n <= 0 ||
            n > tally.total - sum)
            return std::nullopt;
        tally.counts[c] = n;
        sum += n;
        last = c;
    }
    if (sum != tally.total)
        return std::nullopt;
    return tally;
}

// Writes the tally under its name, then leaves the newest few.
void keep(const CharacterTally &tally, const QString &folder, std::uint64_t key)
{
    if (!QDir().mkpath(folder))
        return;
    NewFileBeside file(QFile::encodeName(keptTallyPath(folder, key)), 0600);
    if (file.error() != 0 || file.write(encode(tally, key)) != 0 || file.commit(NewFileBeside::Sync::No) != 0)
        return;
    // QDir::Time lists the newest first, so every file past the first kFilesKept is removed.
    const QFileInfoList kept =
        QDir(folder).entryInfoList({QStringLiteral("*.characters")}, QDir::Files | QDir::Hidden, QDir::Time);
    for (qsizetype i = kFilesKept; i < kept.size(); ++i)
        QFile::remove(kept[i].absoluteFilePath());
}

} // namespace

QString keptTallyPath(const QString &keptFolder, std::uint64_t key)
{
    return keptFolder + QStringLiteral("/%1.characters").arg(key, 16, 16, QLatin1Char('0'));
}

CharacterTally keptTallyOf(const StoreTable &table, const std::unordered_map<char32_t, qint64> &wanted,
                           const QString &keptFolder)
{
    const std::uint64_t key = table.contentKey;
    // Without a key or a folder, only the wanted characters are counted and nothing is written.
    if (key == 0 || keptFolder.isEmpty())
        return tallyCharacters(table, wanted);
    // The size of a file holding an entry for every code point up to kMaxCodePoint.
    const qint64 limit = qint64(kHead + kEntry * (kMaxCodePoint + 1) + kTail);
    const Result<QByteArray, FileFailure> read =
        readFileContent(QFile::encodeName(keptTallyPath(keptFolder, key)), limit);
    if (read)
        if (const std::optional<CharacterTally> tally = decode(*read, key))
            return pickedTally(*tally, wanted);
    // A failed read or a rejected file falls through to a full count, which is written so that the
    // next call can use it.
    const CharacterTally every = tallyEveryCharacter(table);
    // Only a tally of bytes that were all checked is kept.
    if (table.settled() && !table.knownDamaged())
        keep(every, keptFolder, key);
    return pickedTally(every, wanted);
}

} // namespace morvessa
