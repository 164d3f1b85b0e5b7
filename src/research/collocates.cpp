#include "research/collocates.h"

#include "research/punctuation.h"
#include "store/chunkcheck.h"
#include "store/storetable.h"
#include "text/textfold.h"
#include "text/utf8.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

namespace morvessa {

bool passedOverInSpan(char32_t c)
{
    if (c > kMaxCodePoint)
        return true; // a byte that begins no character
    // The separators terms are found across, and every control or format character.
    const QChar::Category category = QChar::category(c);
    return isSeparator(c) || category == QChar::Other_Control || category == QChar::Other_Format;
}

void CollocateCounter::count(char32_t c)
{
    if (passedOverInSpan(c))
        return;
    ++m_counts[foldChar(c)];
    ++m_spanCharacters;
}

namespace {

// Each character within span of a line's hit, nearest first on each side.
template <class Visit>
void eachInSpan(std::string_view before, std::string_view after, int span, const Visit &visit)
{
    char32_t c;
    std::size_t at = before.size();
    for (int k = 0; k < span && at > 0; ++k) {
        at = previousUtf8(before, at);
        decodeUtf8(before, at, c);
        visit(c);
    }
    at = 0;
    for (int k = 0; k < span && at < after.size(); ++k) {
        at += std::size_t(decodeUtf8(after, at, c));
        visit(c);
    }
}

} // namespace

void CollocateCounter::addLine(std::string_view before, std::string_view after)
{
    eachInSpan(before, after, m_span, [this](char32_t c) { count(c); });
}

bool spanHolds(std::string_view before, std::string_view after, int span, char32_t c)
{
    bool holds = false;
    eachInSpan(before, after, span,
               [&](char32_t seen) { holds = holds || (!passedOverInSpan(seen) && foldChar(seen) == c); });
    return holds;
}

namespace {

// Whether each character of the BMP is passed over: one look-up a character of the
// collection instead of asking for its category.
const std::vector<std::uint8_t> &bmpPassedOver()
{
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = passedOverInSpan(c) ? 1 : 0;
        return t;
    }();
    return table;
}

// Decodes the character at text[at] into c and returns its length; the three bytes of a
// CJK character without a call.
inline int nextCharacter(std::string_view text, std::size_t at, char32_t &c)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data()) + at;
    if (p[0] < 0x80) {
        c = p[0];
        return 1;
    }
    if ((p[0] & 0xF0) == 0xE0 && at + 2 < text.size() && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        c = char32_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF))
            return 3;
    }
    return decodeUtf8(text, at, c);
}

} // namespace

namespace {

// The tally of part of a content column, [from, to) cut where characters begin: every
// character of the BMP by its code, the others through a map.
struct PartTally {
    std::vector<qint64> bmp = std::vector<qint64>(0x10000, 0);
    std::map<char32_t, qint64> outside;
    qint64 total = 0;
};

// Where [.., at) may end: at, moved back over up to three continuation bytes.
std::size_t characterStart(std::string_view all, std::size_t at)
{
    for (int back = 0;
         back < 3 && at < all.size() && at > 0 && (static_cast<unsigned char>(all[at]) & 0xC0) == 0x80; ++back)
        --at;
    return at;
}

void tallyPart(const TextColumn &column, bool folded, std::size_t from, std::size_t to, PartTally &part)
{
    const std::vector<std::uint8_t> &passed = bmpPassedOver();
    // In slices read at once (rows lie back to back, a null one empty): reading a kept file
    // a row at a time cost a call a row.
    constexpr std::size_t kSlice = std::size_t(4) << 20;
    std::string copy;
    char32_t c;
    while (from < to) {
        const std::size_t end = to - from > kSlice ? characterStart(column.bytes, from + kSlice) : to;
        std::string_view text = column.bytes.substr(from, end - from);
        from = end;
        if (column.check) {
            copy.resize(text.size());
            if (column.check->read(text.data(), text.size(), copy.data()))
                text = copy;
        }
        for (std::size_t at = 0; at < text.size();) {
            at += std::size_t(nextCharacter(text, at, c));
            if (c < 0x10000 ? passed[c] : passedOverInSpan(c))
                continue;
            ++part.total;
            if (!folded) // else the content is held folded already
                c = foldChar(c);
            if (c < 0x10000)
                ++part.bmp[c];
            else
                ++part.outside[c];
        }
    }
}

} // namespace

CharacterTally tallyEveryCharacter(const StoreTable &table)
{
    // Two halves on two threads: the tally reads the whole collection.
    PartTally first, second;
    const std::string_view all = table.content.bytes;
    const std::size_t half = characterStart(all, all.size() / 2);
    bmpPassedOver(); // made once, before the threads
    {
        std::jthread other;
        try {
            other = std::jthread([&] { tallyPart(table.content, table.contentFolded, half, all.size(), second); });
        } catch (const std::system_error &) { // no thread to be had: both halves here
            tallyPart(table.content, table.contentFolded, half, all.size(), second);
        }
        tallyPart(table.content, table.contentFolded, 0, half, first);
    }
    CharacterTally tally;
    tally.total = first.total + second.total;
    for (char32_t c = 0; c < 0x10000; ++c)
        if (const qint64 n = first.bmp[c] + second.bmp[c])
            tally.counts[c] = n;
    for (const PartTally *part : {&first, &second})
        for (const auto &[c, n] : part->outside)
            tally.counts[c] += n;
    return tally;
}

CharacterTally tallyCharacters(const StoreTable &table, const std::unordered_map<char32_t, qint64> &wanted)
{
    return pickedTally(tallyEveryCharacter(table), wanted);
}

CharacterTally pickedTally(const CharacterTally &every, const std::unordered_map<char32_t, qint64> &wanted)
{
    CharacterTally picked;
    picked.total = every.total;
    for (const auto &[c, n] : wanted) {
        const auto found = every.counts.find(c);
        picked.counts[c] = found == every.counts.end() ? 0 : found->second;
    }
    return picked;
}

QByteArray Collocate::text() const
{
    std::string utf8;
    appendUtf8(utf8, character);
    return QByteArray::fromStdString(utf8);
}

double logLikelihood(qint64 a, qint64 spanTotal, qint64 collectionCount, qint64 collectionTotal)
{
    // The spans are part of the collection: the rest of it is the other sample. A span
    // that overlaps another counts a character twice, so the rest never goes below 0.
    const double o11 = double(a), o12 = double(std::max<qint64>(0, spanTotal - a));
    const double o21 = double(std::max<qint64>(0, collectionCount - a));
    const double o22 =
        double(std::max<qint64>(0, collectionTotal - spanTotal - std::max<qint64>(0, collectionCount - a)));
    const double n = o11 + o12 + o21 + o22;
    if (n <= 0)
        return 0;
    const double r1 = o11 + o12, r2 = o21 + o22, c1 = o11 + o21, c2 = o12 + o22;
    auto term = [n](double o, double row, double col) {
        const double e = row * col / n;
        return o > 0 && e > 0 ? o * std::log(o / e) : 0.0;
    };
    const double g2 = 2 * (term(o11, r1, c1) + term(o12, r1, c2) + term(o21, r2, c1) + term(o22, r2, c2));
    const double expected = r1 * c1 / n;
    return o11 < expected ? -g2 : g2;
}

std::vector<Collocate> collocatesOf(const CollocateCounter &counter, const CharacterTally &tally)
{
    std::vector<Collocate> list;
    list.reserve(counter.counts().size());
    for (const auto &[c, n] : counter.counts()) {
        const auto found = tally.counts.find(c);
        const qint64 inCollection = found == tally.counts.end() ? n : std::max(n, found->second);
        list.push_back(
            {c, n, inCollection, logLikelihood(n, counter.spanCharacters(), inCollection, tally.total)});
    }
    std::sort(list.begin(), list.end(), [](const Collocate &x, const Collocate &y) {
        return x.count != y.count ? x.count > y.count : x.character < y.character;
    });
    return list;
}

} // namespace morvessa
