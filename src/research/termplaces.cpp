/*
 * Finds where each term of a query occurs in a record's text, as byte ranges of that text. make
 * compiles each distinct term to a LIKE pattern, folded by the variant table when matching by
 * variants, and keeps a byte string for terms that are a plain containment; textOf folds a
 * record's content the same way. With punctuation ignored, prepare builds in the caller's Room a
 * copy without separators and a map back to the text. everyPlace, successivePlaces and held each
 * call prepare, then eachMatch per term, differing in where a search resumes and when it stops.
 */
#include "research/termplaces.h"

#include "engine/likepattern.h"
#include "research/punctuation.h"
#include "text/utf8.h"
#include "text/variants.h"

#include <algorithm>
#include <tuple>

namespace morvessa {

namespace {

std::size_t characterLength(std::string_view text, std::size_t at)
{
    char32_t c;
    return std::size_t(decodeUtf8(text, at, c));
}

// Where literal (folded bytes) next occurs in text (folded) from `from`, with separators
// between its characters passed over; end receives where that match ends.
std::size_t findAcross(std::string_view text, std::string_view literal, std::size_t from, std::size_t &end)
{
    // Only the first character is searched for with find; the rest are compared one by one after
    // skipping separators, so separators are passed over between characters but never before the
    // first or after the last.
    const std::string_view first = literal.substr(0, characterLength(literal, 0));
    for (;;) {
        const std::size_t at = text.find(first, from);
        if (at == std::string_view::npos)
            return at;
        std::size_t i = at + first.size(), k = first.size();
        // If , and space are separators, literal ab in x, a, b is found at byte 3 with end 7; on a
        // mismatch the search resumes just past the start tried.
        while (k < literal.size()) {
            for (char32_t c; i < text.size();) {
                const auto n = std::size_t(decodeUtf8(text, i, c));
                if (!isSeparator(c))
                    break;
                i += n;
            }
            const std::size_t n = characterLength(literal, k);
            if (text.compare(i, n, literal, k, n) != 0)
                break;
            i += n;
            k += n;
        }
        if (k == literal.size()) {
            end = i;
            return at;
        }
        from = at + first.size();
    }
}

bool holdsSeparator(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        i += std::size_t(decodeUtf8(text, i, c));
        if (isSeparator(c))
            return true;
    }
    return false;
}

bool byPlace(const TermPlace &a, const TermPlace &b)
{
    // Places sort by start in text, then by term index, so terms starting at one byte come in term
    // order.
    return std::tie(a.begin, a.term) < std::tie(b.begin, b.term);
}

} // namespace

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
        // A term that fails to compile keeps its slot as a null pointer, so index t names the same
        // term in m_terms and m_literals.
        places.m_terms.push_back(std::move(compiled));
        // As in context lines: in folded text a plain term's matches are its folded bytes.
        // Where separators are passed over, a term that names one (a set such as [，]) is
        // looked for as the others are, in the text without them: the bytes would find it.
        JetLikePattern enclosed;
        const bool plain = enclosed.compile("%" + pattern + "%", 0) && enclosed.shape().plainContains &&
                           !(ignorePunctuation && holdsSeparator(enclosed.shape().longestRun));
        places.m_literals.push_back(plain ? enclosed.shape().longestRun : std::string());
    }
    if (ignorePunctuation)
        for (const QString &typed : analysis.terms) {
            const QString kept = termWithoutSeparators(typed);
            // Whether any typed term, its separators gone, holds nothing but %, a term left empty
            // included.
            places.m_emptyTerm = places.m_emptyTerm || kept.count(QLatin1Char('%')) == kept.size();
        }
    return places;
}

TermPlaces::~TermPlaces() = default;
TermPlaces::TermPlaces(TermPlaces &&) noexcept = default;
TermPlaces &TermPlaces::operator=(TermPlaces &&) noexcept = default;

std::string_view TermPlaces::textOf(std::string_view content, std::string &room) const
{
    // With variants the folded copy lives in room, so the view lasts only while room is left
    // alone.
    if (!m_variants)
        return content;
    room.clear();
    m_variants->foldUtf8Into(content, room);
    return room;
}

void TermPlaces::prepare(std::string_view text, Room &room) const
{
    if (!m_ignorePunctuation)
        return;
    // The separator-free copy is built once, and only when some term is not taken as bytes;
    // otherwise room is left as it was.
    for (std::size_t t = 0; t < m_terms.size(); ++t)
        if (!asBytes(t, room)) {
            dropSeparators(text, room.kept, room.from);
            return;
        }
}

void TermPlaces::eachMatch(std::size_t t, std::string_view text, const Room &room, bool every,
                           const Found &found) const
{
    const bool bytes = asBytes(t, room);
    // A term without a compiled pattern that is not taken as bytes finds nothing.
    if (!bytes && !m_terms[t])
        return;
    const std::string &literal = m_literals[t];
    const bool mapped = !bytes && m_ignorePunctuation; // searched without separators
    const std::string_view in = mapped ? std::string_view(room.kept) : text;
    for (std::size_t from = 0, end = 0; from < in.size();) {
        std::size_t at = std::string_view::npos;
        if (!bytes)
            at = m_terms[t]->find(in, from, end);
        else if (m_ignorePunctuation)
            at = findAcross(in, literal, from, end);
        else if ((at = in.find(literal, from)) != std::string_view::npos)
            end = at + literal.size();
        if (at == std::string_view::npos)
            return;
        // A match across separators spans from the first byte of its first character to
        // the last of its last, in text.
        if (!(mapped ? found(room.from[at], std::min(text.size(), room.from[end - 1] + 1)) : found(at, end)))
            return;
        // every resumes one character after the start, so aa in aaa is found at 0 and 1; otherwise
        // the search resumes at the end and finds only 0.
        from = every ? at + characterLength(in, at) : end;
    }
}

void TermPlaces::everyPlace(std::string_view text, std::vector<TermPlace> &places, Room &room) const
{
    places.clear();
    prepare(text, room);
    for (std::size_t t = 0; t < m_terms.size(); ++t)
        eachMatch(t, text, room, true, [&](std::size_t begin, std::size_t end) {
            places.push_back({begin, end, t});
            return true;
        });
    std::sort(places.begin(), places.end(), byPlace);
}

void TermPlaces::successivePlaces(std::string_view text, std::vector<TermPlace> &places, Room &room) const
{
    places.clear();
    prepare(text, room);
    for (std::size_t t = 0; t < m_terms.size(); ++t)
        eachMatch(t, text, room, false, [&](std::size_t begin, std::size_t end) {
            places.push_back({begin, end, t});
            return true;
        });
    std::sort(places.begin(), places.end(), byPlace);
}

std::size_t TermPlaces::held(std::string_view text, std::vector<char> &held, Room &room) const
{
    held.assign(m_terms.size(), 0);
    prepare(text, room);
    std::size_t count = 0;
    for (std::size_t t = 0; t < m_terms.size(); ++t)
        eachMatch(t, text, room, false, [&](std::size_t, std::size_t) {
            held[t] = 1;
            ++count;
            return false;
        });
    return count;
}

} // namespace morvessa
