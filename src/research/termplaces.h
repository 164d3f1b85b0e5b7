#pragma once
// Where a query's distinct terms stand in a record's text, as the research options look
// for them: where each one matches, with separators passed over where asked.
#include "research/researchoptions.h"
#include "search/searchrun.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvessa {

class JetLikePattern;
class VariantTable;

struct TermPlace {
    std::size_t begin = 0, end = 0; // bytes of the text
    std::size_t term = 0;           // among distinctTerms
};

class TermPlaces {
public:
    // The distinct terms of analysis. Fails when Matching::Variants is asked for and the
    // variant dictionaries cannot be read.
    static Result<TermPlaces> make(const QueryAnalysis &analysis, Matching matching, bool ignorePunctuation);
    ~TermPlaces();
    TermPlaces(TermPlaces &&) noexcept;
    TermPlaces &operator=(TermPlaces &&) noexcept;

    std::size_t termCount() const { return m_terms.size(); }
    // A term lost all its characters to the separators: it holds wherever there is text.
    bool hasEmptyTerm() const { return m_emptyTerm; }

    // A record's content as the terms meet it: folded for variants where they are (in room).
    std::string_view textOf(std::string_view content, std::string &room) const;

    // Room for the calls below, one a thread.
    struct Room {
        std::string kept;
        std::vector<std::size_t> from;
    };
    // Every place where a term matches in text (as textOf gives it): each character where a
    // match begins, with the shortest match from there; by begin.
    void everyPlace(std::string_view text, std::vector<TermPlace> &places, Room &room) const;
    // A term's leftmost match, then the next one after its end, as context lines show them.
    void successivePlaces(std::string_view text, std::vector<TermPlace> &places, Room &room) const;
    // Which terms text holds (one flag a term); how many.
    std::size_t held(std::string_view text, std::vector<char> &held, Room &room) const;

private:
    TermPlaces() = default;
    // The text searched: text, or text without its separators (from: their bytes in text).
    std::string_view searched(std::string_view text, Room &room) const;
    TermPlace placeIn(std::string_view text, const Room &room, std::size_t begin, std::size_t end,
                      std::size_t term) const;

    std::vector<std::unique_ptr<JetLikePattern>> m_terms; // null: an invalid term, found nowhere
    std::shared_ptr<const VariantTable> m_variants;       // null: exact matching
    bool m_ignorePunctuation = false;
    bool m_emptyTerm = false;
};

} // namespace morvessa
