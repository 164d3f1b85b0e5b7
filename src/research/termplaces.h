#pragma once
// Where a query's distinct terms stand in a record's text, as the research options look
// for them: where each one matches, with separators passed over where asked.
#include "research/researchoptions.h"
#include "search/searchrun.h"

#include <cstddef>
#include <functional>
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
        bool folded = false; // the text is folded (letter case, width): a plain term is its bytes
        std::string kept;    // the text without separators, where they are passed over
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
    // Whether term t is looked for as its bytes in text (else by its like pattern).
    bool asBytes(std::size_t t, const Room &room) const { return room.folded && !m_literals[t].empty(); }
    // Makes room.kept for the terms looked for by their pattern, where separators are passed over.
    void prepare(std::string_view text, Room &room) const;
    // Gives found the matches of term t in text (bytes of text): one from each character where
    // one begins (every), or each after the last one's end; until found says no more.
    using Found = std::function<bool(std::size_t begin, std::size_t end)>;
    void eachMatch(std::size_t t, std::string_view text, const Room &room, bool every, const Found &found) const;

    std::vector<std::unique_ptr<JetLikePattern>> m_terms; // null: an invalid term, found nowhere
    std::vector<std::string> m_literals;                  // a term without wildcards, folded; empty for the others
    std::shared_ptr<const VariantTable> m_variants;       // null: exact matching
    bool m_ignorePunctuation = false;
    bool m_emptyTerm = false;
};

} // namespace morvessa
