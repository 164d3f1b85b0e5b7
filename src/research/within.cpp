#include "research/within.h"

#include "text/utf8.h"

namespace morvessa {

void keepPlacesWithin(std::string_view text, std::vector<TermPlace> &places, std::size_t termCount, int most)
{
    if (termCount == 0 || most <= 0) {
        places.clear();
        return;
    }
    // In characters: where each place begins and ends.
    std::vector<std::size_t> begins(places.size()), ends(places.size());
    std::size_t at = 0, chars = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const TermPlace &p = places[i];
        chars += countCharacterStarts(text.data() + at, p.begin - at);
        at = p.begin;
        begins[i] = chars;
        ends[i] = chars + countCharacterStarts(text.data() + p.begin, p.end - p.begin);
    }
    // Every stretch worth trying begins where a place does: the places inside the one of
    // `most` characters from there, when they hold every term, all qualify together.
    const auto width = std::size_t(most);
    std::vector<char> keep(places.size(), 0), seen(termCount, 0);
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0 && begins[i] == begins[i - 1])
            continue;
        seen.assign(termCount, 0);
        inside.clear();
        std::size_t terms = 0;
        for (std::size_t j = i; j < places.size() && begins[j] < begins[i] + width; ++j) {
            if (ends[j] > begins[i] + width)
                continue;
            inside.push_back(j);
            if (!seen[places[j].term]) {
                seen[places[j].term] = 1;
                ++terms;
            }
        }
        if (terms == termCount)
            for (const std::size_t j : inside)
                keep[j] = 1;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < places.size(); ++i)
        if (keep[i])
            places[kept++] = places[i];
    places.resize(kept);
}

} // namespace morvessa
