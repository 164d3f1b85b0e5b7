#include "research/linesort.h"

#include "text/utf8.h"

#include <algorithm>
#include <numeric>

namespace morvessa {

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

int compareBytes(std::string_view a, std::string_view b)
{
    // UTF-8 in byte order is code point order.
    return sign(a.compare(b));
}

// The text from its `from`th character on.
std::string_view skipForward(std::string_view text, int from)
{
    std::size_t at = 0;
    char32_t c;
    for (int k = 1; k < from && at < text.size(); ++k)
        at += std::size_t(decodeUtf8(text, at, c));
    return text.substr(std::min(at, text.size()));
}

// The text up to its `from`th character counted from its end.
std::string_view skipOutward(std::string_view text, int from)
{
    std::size_t at = text.size();
    for (int k = 1; k < from && at > 0; ++k)
        at = previousUtf8(text, at);
    return text.substr(0, at);
}

std::string_view viewOf(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

int compareDates(const RecordFacts &facts, int a, int b)
{
    const bool has = facts.hasDate[std::size_t(a)], otherHas = facts.hasDate[std::size_t(b)];
    if (has != otherHas)
        return has ? -1 : 1;
    if (!has)
        return 0;
    const double x = facts.date[std::size_t(a)], y = facts.date[std::size_t(b)];
    return (x > y) - (x < y);
}

int compareKey(const LineStore &store, const RecordFacts &facts, const SortKey &key, std::size_t a, std::size_t b)
{
    switch (key.field) {
    case SortField::Right:
        return compareForward(store.after(a), store.after(b), key.from);
    case SortField::Left:
        return compareOutward(store.before(a), store.before(b), key.from);
    case SortField::Title:
        return compareBytes(viewOf(facts.title[std::size_t(store.row(a))]),
                            viewOf(facts.title[std::size_t(store.row(b))]));
    case SortField::Date:
        return compareDates(facts, store.row(a), store.row(b));
    case SortField::Folder:
        return compareBytes(viewOf(facts.folder[std::size_t(store.row(a))]),
                            viewOf(facts.folder[std::size_t(store.row(b))]));
    }
    return 0;
}

// A number for the start of a line's sort text that orders as the text does where the
// numbers differ: the first eight bytes after the hit (UTF-8 orders by its bytes), or the
// first three characters before it read outward, each as its code point plus one (none: 0).
// The second number (part 1) is the next eight bytes, or the next three characters: where
// the first ones are equal, it orders as the text does too.
std::uint64_t leadingKey(const LineStore &store, const SortKey &key, std::size_t i, int part = 0)
{
    std::uint64_t lead = 0;
    if (key.field == SortField::Right) {
        const std::string_view text = skipForward(store.after(i), key.from);
        for (std::size_t k = std::size_t(8 * part); k < std::size_t(8 * part + 8); ++k)
            lead = lead << 8 | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
        return lead;
    }
    const std::string_view text = skipOutward(store.before(i), key.from + 3 * part);
    std::size_t at = text.size();
    for (int k = 0; k < 3; ++k) {
        char32_t c = 0;
        if (at > 0) {
            at = previousUtf8(text, at);
            decodeUtf8(text, at, c);
            c = std::min<char32_t>(c, kMaxCodePoint) + 1;
        }
        lead = lead << 21 | c;
    }
    return lead;
}

} // namespace

int compareForward(std::string_view a, std::string_view b, int from)
{
    return compareBytes(skipForward(a, from), skipForward(b, from));
}

int compareOutward(std::string_view a, std::string_view b, int from)
{
    a = skipOutward(a, from);
    b = skipOutward(b, from);
    std::size_t i = a.size(), j = b.size();
    while (i > 0 && j > 0) {
        const std::size_t pi = previousUtf8(a, i), pj = previousUtf8(b, j);
        char32_t x, y;
        decodeUtf8(a, pi, x);
        decodeUtf8(b, pj, y);
        if (x != y)
            return x < y ? -1 : 1;
        i = pi;
        j = pj;
    }
    return (i > 0) - (j > 0);
}

std::optional<std::vector<std::uint32_t>> sortedLines(const LineStore &store, const RecordFacts &facts,
                                                      std::span<const SortKey> keys, const SortProgress &progress)
{
    std::vector<std::uint32_t> order(store.size());
    std::iota(order.begin(), order.end(), 0u);
    if (keys.empty())
        return order;
    // The index breaks ties: a total order, so a plain sort of pieces and their merging
    // give the stable order, with a word of progress between them.
    // Most comparisons of text are settled by the leading numbers, made once a line and
    // sorted beside the index: the comparisons read memory in order.
    const bool text = keys.front().field == SortField::Right || keys.front().field == SortField::Left;
    struct Led {
        std::uint64_t lead, next;
        std::uint32_t index;
    };
    std::vector<Led> lines(order.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = {text ? leadingKey(store, keys.front(), i) : 0,
                    text ? leadingKey(store, keys.front(), i, 1) : 0, std::uint32_t(i)};
    const auto less = [&](const Led &a, const Led &b) {
        if (a.lead != b.lead)
            return a.lead < b.lead;
        if (a.next != b.next)
            return a.next < b.next;
        for (const SortKey &key : keys)
            if (const int c = compareKey(store, facts, key, a.index, b.index))
                return c < 0;
        return a.index < b.index;
    };
    const std::size_t n = lines.size();
    constexpr std::size_t kPieces = 16;
    const std::size_t piece = std::max<std::size_t>(1, (n + kPieces - 1) / kPieces);
    int steps = 0;
    const int totalSteps = int((n + piece - 1) / piece) + 4;
    auto step = [&] { return !progress || progress(std::min(99, ++steps * 100 / std::max(1, totalSteps))); };
    for (std::size_t begin = 0; begin < n; begin += piece) {
        const auto first = lines.begin() + std::ptrdiff_t(begin);
        std::sort(first, first + std::ptrdiff_t(std::min(piece, n - begin)), less);
        if (!step())
            return std::nullopt;
    }
    for (std::size_t width = piece; width < n; width *= 2) {
        for (std::size_t begin = 0; begin + width < n; begin += 2 * width) {
            const auto first = lines.begin() + std::ptrdiff_t(begin);
            std::inplace_merge(first, first + std::ptrdiff_t(width),
                               first + std::ptrdiff_t(std::min(2 * width, n - begin)), less);
        }
        if (!step())
            return std::nullopt;
    }
    for (std::size_t k = 0; k < n; ++k)
        order[k] = lines[k].index;
    if (progress)
        progress(100);
    return order;
}

} // namespace morvessa
