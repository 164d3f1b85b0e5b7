#include "research/similar.h"

#include "research/punctuation.h"
#include "research/stretchreader.h"
#include "store/writtenform.h"
#include "text/textfold.h"
#include "text/utf8.h"
#include "text/variants.h"

#include <algorithm>
#include <bitset>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace morvessa {

namespace {

constexpr char32_t kIdeographs = 0x4E00, kIdeographsEnd = 0xA000;

// The ideograph U+4E00..U+9FFF at pos, or 0: most of the text, read without a decoder,
// its own fold and never a separator.
[[gnu::always_inline]] inline char32_t ideographAt(const unsigned char *bytes, std::size_t pos, std::size_t size)
{
    if (bytes[pos] < 0xE4 || bytes[pos] > 0xE9 || pos + 2 >= size || (bytes[pos + 1] & 0xC0) != 0x80 ||
        (bytes[pos + 2] & 0xC0) != 0x80 || (bytes[pos] == 0xE4 && bytes[pos + 1] < 0xB8))
        return 0;
    return char32_t(bytes[pos] & 0x0F) << 12 | char32_t(bytes[pos + 1] & 0x3F) << 6 |
           char32_t(bytes[pos + 2] & 0x3F);
}

// A text as compared: its characters folded, separators left out, and where each one
// starts in the text.
struct Compared {
    std::vector<char32_t> chars;
    std::vector<std::uint32_t> at;

    void read(std::string_view text, const VariantTable *variants)
    {
        chars.clear();
        at.clear();
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        for (std::size_t pos = 0; pos < text.size();) {
            if (const char32_t c = ideographAt(bytes, pos, text.size())) {
                chars.push_back(variants ? variants->fold(c) : c);
                at.push_back(std::uint32_t(pos));
                pos += 3;
                continue;
            }
            char32_t c = 0;
            const int n = decodeUtf8(text, pos, c);
            c = foldChar(c);
            if (variants)
                c = variants->fold(c);
            if (!isSeparator(c)) {
                chars.push_back(c);
                at.push_back(std::uint32_t(pos));
            }
            pos += std::size_t(n);
        }
    }
    // The bytes of the text from character `from` through `count` characters.
    std::pair<std::size_t, std::size_t> bytes(std::string_view text, std::size_t from, std::size_t count) const
    {
        const std::size_t last = at[from + count - 1];
        char32_t c = 0;
        return {at[from], last + std::size_t(decodeUtf8(text, last, c))};
    }
};

// A test that passes over most records without comparing them: a shared passage is that
// many compared characters in a row, each one of the source's, so a record without such a
// run (separators passed over) shares none. Each character is classed by a table over the
// BMP, read as Compared::read reads it.
class Sieve {
public:
    Sieve(const std::vector<char32_t> &source, const VariantTable *variants)
        : m_source(source), m_variants(variants)
    {
        std::sort(m_source.begin(), m_source.end());
        m_source.erase(std::unique(m_source.begin(), m_source.end()), m_source.end());
        m_bmp.resize(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            m_bmp[c] = classOf(c);
        m_ideographs.resize(kIdeographsEnd - kIdeographs);
        for (char32_t c = kIdeographs; c < kIdeographsEnd; ++c)
            m_ideographs[c - kIdeographs] = held(variants ? variants->fold(c) : c) ? kHeld : kOther;
        // The fewest bytes a character of the source's takes in the text: three where they
        // are all ideographs, as most sources are.
        for (char32_t c = 0; c < 0x800; ++c)
            if (m_bmp[c] == kHeld)
                m_width = std::min<std::size_t>(m_width, c < 0x80 ? 1 : 2);
        for (char32_t b = 0x80; b <= 0xFF; ++b)
            if (classOf(kInvalidUtf8 + b) == kHeld)
                m_width = 1;
    }
    // Whether text holds `length` compared characters in a row that are all the source's.
    // Such a run covers at least `length` times the width of the source's narrowest
    // character in bytes: past a character that is neither the source's nor passed over,
    // the character holding the byte that far on is looked at first, and where it breaks
    // runs too, every one between is passed over.
    bool mayShare(std::string_view text, std::size_t length) const
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        const std::size_t span = length * m_width;
        std::uint8_t kind = kOther;
        for (std::size_t from = 0; text.size() - from >= span;) {
            const std::size_t probe = from + span - 1;
            std::size_t at = probe;
            while (at > from && (bytes[at] & 0xC0) == 0x80)
                at = at - 1; // a lead byte always begins a character
            std::size_t next = step(text, at, kind);
            if (kind == kOther && next > probe) {
                from = next;
                continue;
            }
            std::size_t run = 0;
            for (std::size_t pos = from;; pos = next) {
                if (pos >= text.size())
                    return false;
                next = step(text, pos, kind);
                if (kind == kHeld && ++run >= length)
                    return true;
                if (kind == kOther) {
                    run = 0;
                    if (next > probe)
                        break;
                }
            }
            from = next;
        }
        return false;
    }

private:
    enum : std::uint8_t { kOther, kHeld, kPassedOver };

    // Classes the character at pos as Compared::read reads it; where the next one begins.
    std::size_t step(std::string_view text, std::size_t pos, std::uint8_t &kind) const
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
        if (const char32_t c = ideographAt(bytes, pos, text.size())) {
            kind = m_ideographs[c - kIdeographs];
            return pos + 3;
        }
        char32_t c = 0;
        const int n = decodeUtf8(text, pos, c);
        kind = c < 0x10000 ? m_bmp[c] : classOf(c);
        return pos + std::size_t(n);
    }
    bool held(char32_t c) const { return std::binary_search(m_source.begin(), m_source.end(), c); }
    // A character decoded as Compared::read does outside its ideograph path.
    std::uint8_t classOf(char32_t c) const
    {
        c = foldChar(c);
        if (m_variants)
            c = m_variants->fold(c);
        return isSeparator(c) ? kPassedOver : held(c) ? kHeld : kOther;
    }

    std::vector<char32_t> m_source; // sorted, once each
    const VariantTable *m_variants;
    std::vector<std::uint8_t> m_bmp, m_ideographs;
    std::size_t m_width = 3;
};

constexpr std::uint64_t kBase = 0x100000001B3ull;

// The chosen record's pieces of minLength characters by their hash, with a bit a hash
// class to pass over most pieces of the other records without a look-up.
class Pieces {
public:
    Pieces(const std::vector<char32_t> &source, std::size_t length) : m_source(source), m_length(length)
    {
        m_top = 1;
        for (std::size_t k = 1; k < length; ++k)
            m_top *= kBase;
        if (source.size() < length)
            return;
        std::uint64_t h = 0;
        for (std::size_t i = 0; i < source.size(); ++i) {
            h = roll(h, i >= length ? source[i - length] : 0, source[i], i >= length);
            if (i + 1 >= length) {
                m_byHash.emplace_back(h, std::uint32_t(i + 1 - length));
                m_seen.set(h % m_seen.size());
            }
        }
        std::sort(m_byHash.begin(), m_byHash.end());
    }
    bool empty() const { return m_byHash.empty(); }
    std::uint64_t roll(std::uint64_t h, char32_t out, char32_t in, bool full) const
    {
        if (full)
            h -= (std::uint64_t(out) + 1) * m_top;
        return h * kBase + std::uint64_t(in) + 1;
    }
    // The longest stretch `other` shares with the source (its first character and length).
    std::pair<std::size_t, std::size_t> longestShared(const std::vector<char32_t> &other) const
    {
        std::size_t best = 0, bestAt = 0;
        if (other.size() < m_length)
            return {0, 0};
        std::uint64_t h = 0;
        for (std::size_t i = 0; i < other.size(); ++i) {
            h = roll(h, i >= m_length ? other[i - m_length] : 0, other[i], i >= m_length);
            if (i + 1 < m_length || !m_seen.test(h % m_seen.size()))
                continue;
            const std::size_t start = i + 1 - m_length;
            auto [from, to] = std::equal_range(m_byHash.begin(), m_byHash.end(), std::pair(h, std::uint32_t(0)),
                                               [](const auto &a, const auto &b) { return a.first < b.first; });
            for (auto it = from; it != to; ++it) {
                const std::size_t p = it->second;
                // Each shared stretch once, from its first character.
                if (start > 0 && p > 0 && other[start - 1] == m_source[p - 1])
                    continue;
                std::size_t k = 0;
                while (start + k < other.size() && p + k < m_source.size() && other[start + k] == m_source[p + k])
                    ++k;
                if (k >= m_length && k > best)
                    best = k, bestAt = start;
            }
        }
        return {bestAt, best};
    }

private:
    const std::vector<char32_t> &m_source;
    std::size_t m_length;
    std::uint64_t m_top = 1;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_byHash;
    std::bitset<1 << 16> m_seen;
};

} // namespace

std::vector<SimilarPassage> similarPassages(const StoreTable &table, std::uint32_t sourceRow, int minLength,
                                            const VariantTable *variants)
{
    std::vector<SimilarPassage> found;
    const std::size_t rows = table.rowCount();
    if (sourceRow >= rows || minLength < 1)
        return found;
    std::string copy;
    Compared source;
    source.read(table.content.read(sourceRow, copy), variants);
    const Pieces pieces(source.chars, std::size_t(minLength));
    if (pieces.empty())
        return found;
    const Sieve sieve(source.chars, variants);
    // The rows in two halves, one a core, each read in file order a block of rows at a
    // time: what is held stays small however many records there are.
    auto search = [&](std::uint32_t from, std::uint32_t to, std::vector<SimilarPassage> &into) {
        constexpr std::uint32_t kBlock = 1 << 16;
        Compared other;
        std::string differences;
        std::vector<std::uint32_t> block;
        for (std::uint32_t first = from; first < to; first += std::uint32_t(block.size())) {
            block.resize(std::min(kBlock, to - first));
            std::iota(block.begin(), block.end(), first);
            StretchReader reader(table.content, block);
            for (std::size_t k = 0; k < block.size(); ++k) {
                const std::uint32_t r = block[k];
                const std::string_view text = reader.at(k);
                if (r == sourceRow || table.content.null(r) || !sieve.mayShare(text, std::size_t(minLength)))
                    continue;
                other.read(text, variants);
                const auto [at, length] = pieces.longestShared(other.chars);
                if (length == 0)
                    continue;
                const auto [begin, end] = other.bytes(text, at, length);
                SimilarPassage p{r, length, {}};
                // The content is held folded: the passage as the record writes it.
                const std::string_view written = table.writtenDifferences(r, &differences);
                if (written.empty())
                    p.passage.assign(text.substr(begin, end - begin));
                else
                    WrittenForm(text, written, end).appendWritten(begin, end, p.passage);
                into.push_back(std::move(p));
            }
        }
    };
    const auto half = std::uint32_t(rows / 2);
    std::vector<SimilarPassage> second;
    {
        std::jthread other;
        try {
            if (rows >= 1024)
                other = std::jthread([&] { search(half, std::uint32_t(rows), second); });
        } catch (const std::system_error &) { // no thread to be had: one after the other
        }
        search(0, other.joinable() ? half : std::uint32_t(rows), found);
    }
    found.insert(found.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    // The places in the date order of the records found alone (few beside the collection).
    std::unordered_map<std::uint32_t, std::uint32_t> rank;
    std::vector<bool> wanted(found.empty() ? 0 : rows);
    for (const SimilarPassage &p : found) {
        rank[p.row] = 0;
        wanted[p.row] = true;
    }
    const std::span<const std::uint32_t> order = table.newestFirst();
    for (std::size_t k = 0; k < order.size() && !found.empty(); ++k)
        if (order[k] < rows && wanted[order[k]])
            rank[order[k]] = std::uint32_t(k);
    std::sort(found.begin(), found.end(), [&](const SimilarPassage &a, const SimilarPassage &b) {
        if (a.length != b.length)
            return a.length > b.length;
        if (rank.at(a.row) != rank.at(b.row))
            return rank.at(a.row) < rank.at(b.row);
        return a.row < b.row;
    });
    return found;
}

} // namespace morvessa
