#include "research/collocates.h"

#include "store/storetable.h"
#include "text/textfold.h"
#include "text/utf8.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvessa {

bool passedOverInSpan(char32_t c)
{
    if (c > kMaxCodePoint)
        return true; // a byte that begins no character
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

void CollocateCounter::count(char32_t c)
{
    if (passedOverInSpan(c))
        return;
    ++m_counts[foldChar(c)];
    ++m_spanCharacters;
}

void CollocateCounter::addLine(std::string_view before, std::string_view after)
{
    char32_t c;
    std::size_t at = before.size();
    for (int k = 0; k < m_span && at > 0; ++k) {
        at = previousUtf8(before, at);
        decodeUtf8(before, at, c);
        count(c);
    }
    at = 0;
    for (int k = 0; k < m_span && at < after.size(); ++k) {
        at += std::size_t(decodeUtf8(after, at, c));
        count(c);
    }
}

CharacterTally tallyCharacters(const StoreTable &table, const std::unordered_map<char32_t, qint64> &wanted)
{
    CharacterTally tally;
    // A mark per code point: one look-up per character of the collection.
    std::vector<std::uint8_t> isWanted(kMaxCodePoint + 1, 0);
    for (const auto &[c, n] : wanted)
        if (c <= kMaxCodePoint)
            isWanted[c] = 1;
    std::vector<qint64> counts(wanted.size() ? kMaxCodePoint + 1 : 0, 0);
    std::string copy;
    char32_t c;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        if (table.content.null(r))
            continue;
        const std::string_view text = table.content.read(r, copy);
        for (std::size_t at = 0; at < text.size();) {
            at += std::size_t(decodeUtf8(text, at, c));
            if (passedOverInSpan(c))
                continue;
            ++tally.total;
            c = foldChar(c);
            if (isWanted[c])
                ++counts[c];
        }
    }
    for (const auto &[ch, n] : wanted)
        if (ch <= kMaxCodePoint)
            tally.counts[ch] = counts[ch];
    return tally;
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
