#pragma once
// What the research options ask of a record's text, and the occurrences its lines show.
#include "research/termplaces.h"
#include "research/within.h"
#include "search/concordance.h"

#include <memory>

namespace morvessa {

// What the options ask of a record's text, and the occurrences its lines show.
class TextRule : public HitPlaces {
public:
    TextRule(TermPlaces places, const ResearchOptions &options, QueryMode mode)
        : m_places(std::move(places)), m_options(options), m_anyTerm(mode == QueryMode::PlusOperator)
    {}

    // Whether content (as held) keeps its record; held: one flag a term, with atLeast.
    bool keeps(std::string_view content, std::vector<char> &held, std::string &folded,
               TermPlaces::Room &room) const
    {
        const std::string_view text = m_places.textOf(content, folded);
        if (m_options.within > 0) {
            std::vector<TermPlace> places;
            m_places.everyPlace(text, places, room);
            keepPlacesWithin(text, places, m_places.termCount(), m_options.within);
            return !places.empty();
        }
        const std::size_t count = m_places.held(text, held, room);
        if (m_options.atLeast > 0)
            return count >= std::size_t(m_options.atLeast);
        if (m_anyTerm)
            return count > 0 || m_places.hasEmptyTerm();
        return count == m_places.termCount();
    }

    void placesIn(std::string_view text, bool folded, std::vector<Place> &places) const override
    {
        TermPlaces::Room room;
        room.folded = folded;
        std::vector<TermPlace> found;
        if (m_options.within > 0) {
            m_places.everyPlace(text, found, room);
            keepPlacesWithin(text, found, m_places.termCount(), m_options.within);
        } else {
            m_places.successivePlaces(text, found, room);
        }
        places.clear();
        for (const TermPlace &p : found)
            places.push_back({p.begin, p.end, p.term});
    }

    std::size_t termCount() const { return m_places.termCount(); }

private:
    TermPlaces m_places;
    ResearchOptions m_options;
    bool m_anyTerm;
};

// The rule of options for analysis; null where they ask nothing of the text.
Result<std::shared_ptr<const TextRule>> textRuleFor(const QueryAnalysis &analysis, Matching matching,
                                                    const ResearchOptions &options);

} // namespace morvessa
