#include "research/termplaces.h"

#include "engine/likepattern.h"
#include "research/punctuation.h"
#include "text/utf8.h"
#include "text/variants.h"

#include <algorithm>
#include <tuple>

namespace morvessa {

Result<TermPlaces> TermPlaces::make(const QueryAnalysis &analysis, Matching matching, bool ignorePunctuation)
{
    TermPlaces places;
    places.m_ignorePunctuation = ignorePunctuation;
    if (matching == Matching::Variants) {
        const Result<std::shared_ptr<const VariantTable>> variants = variantTable();
        if (!variants)
            return variants.failure();
        places.m_variants = *variants;
    }
    for (const QString &term : distinctTerms(analysis, ignorePunctuation)) {
        std::string pattern = term.toStdString();
        if (places.m_variants)
            pattern = places.m_variants->foldUtf8(pattern);
        auto compiled = std::make_unique<JetLikePattern>();
        // An invalid term has already failed the search.
        if (!compiled->compile(pattern, 0))
            compiled.reset();
        places.m_terms.push_back(std::move(compiled));
    }
    if (ignorePunctuation)
        for (const QString &pattern : analysis.statement.patterns)
            places.m_emptyTerm =
                places.m_emptyTerm || termWithoutSeparators(pattern).count(QLatin1Char('%')) == pattern.size();
    return places;
}

TermPlaces::~TermPlaces() = default;
TermPlaces::TermPlaces(TermPlaces &&) noexcept = default;
TermPlaces &TermPlaces::operator=(TermPlaces &&) noexcept = default;

std::string_view TermPlaces::textOf(std::string_view content, std::string &room) const
{
    if (!m_variants)
        return content;
    room.clear();
    m_variants->foldUtf8Into(content, room);
    return room;
}

std::string_view TermPlaces::searched(std::string_view text, Room &room) const
{
    if (!m_ignorePunctuation)
        return text;
    dropSeparators(text, room.kept, room.from);
    return room.kept;
}

TermPlace TermPlaces::placeIn(std::string_view text, const Room &room, std::size_t begin, std::size_t end,
                              std::size_t term) const
{
    if (!m_ignorePunctuation)
        return {begin, end, term};
    // From the first byte of its first character to the last of its last, in text.
    const std::size_t last = room.from[end - 1];
    return {room.from[begin], std::min(text.size(), last + 1), term};
}

void TermPlaces::everyPlace(std::string_view text, std::vector<TermPlace> &places, Room &room) const
{
    places.clear();
    const std::string_view in = searched(text, room);
    for (std::size_t t = 0; t < m_terms.size(); ++t) {
        if (!m_terms[t])
            continue;
        std::size_t from = 0, end = 0;
        while (from < in.size()) {
            const std::size_t at = m_terms[t]->find(in, from, end);
            if (at == std::string_view::npos)
                break;
            places.push_back(placeIn(text, room, at, end, t));
            // The next character: past the rest of this one's bytes.
            for (from = at + 1; from < in.size() && (static_cast<unsigned char>(in[from]) & 0xC0) == 0x80;)
                ++from;
        }
    }
    std::sort(places.begin(), places.end(), [](const TermPlace &a, const TermPlace &b) {
        return std::tie(a.begin, a.term) < std::tie(b.begin, b.term);
    });
}

void TermPlaces::successivePlaces(std::string_view text, std::vector<TermPlace> &places, Room &room) const
{
    places.clear();
    const std::string_view in = searched(text, room);
    for (std::size_t t = 0; t < m_terms.size(); ++t) {
        if (!m_terms[t])
            continue;
        std::size_t end = 0;
        for (std::size_t at = m_terms[t]->find(in, 0, end); at != std::string_view::npos;
             at = m_terms[t]->find(in, end, end))
            places.push_back(placeIn(text, room, at, end, t));
    }
    std::sort(places.begin(), places.end(), [](const TermPlace &a, const TermPlace &b) {
        return std::tie(a.begin, a.term) < std::tie(b.begin, b.term);
    });
}

std::size_t TermPlaces::held(std::string_view text, std::vector<char> &held, Room &room) const
{
    held.assign(m_terms.size(), 0);
    const std::string_view in = searched(text, room);
    std::size_t count = 0;
    for (std::size_t t = 0; t < m_terms.size(); ++t) {
        std::size_t end = 0;
        if (m_terms[t] && m_terms[t]->find(in, 0, end) != std::string_view::npos) {
            held[t] = 1;
            ++count;
        }
    }
    return count;
}

} // namespace morvessa
