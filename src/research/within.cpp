#include "research/within.h"

#include "text/utf8.h"

#include <algorithm>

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
    // Every stretch worth trying begins where a place does: the one of `most` characters
    // from s holds the places with s <= begin and end <= s + most, and when those hold every
    // term, each of them qualifies. A place is inside for s in [end - most, begin]: sweeping
    // s over the begins, places come in by end - most and go by begin.
    const auto width = std::size_t(most);
    std::vector<std::size_t> byEntry(places.size());
    for (std::size_t i = 0; i < byEntry.size(); ++i)
        byEntry[i] = i;
    auto entry = [&](std::size_t i) { return ends[i] > width ? ends[i] - width : 0; };
    std::sort(byEntry.begin(), byEntry.end(), [&](std::size_t a, std::size_t b) { return entry(a) < entry(b); });
    std::vector<std::size_t> count(termCount, 0), good; // good: the begins whose stretch qualifies
    std::size_t terms = 0, entered = 0, left = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0 && begins[i] == begins[i - 1])
            continue;
        const std::size_t s = begins[i];
        for (; entered < byEntry.size() && entry(byEntry[entered]) <= s; ++entered)
            if (begins[byEntry[entered]] >= s && count[places[byEntry[entered]].term]++ == 0)
                ++terms;
        // Places are by begin: those before s go. Each came in by now where it ever does:
        // at the first s from its entry, which is at most its own begin.
        for (; left < i; ++left)
            if (entry(left) <= begins[left] && --count[places[left].term] == 0)
                --terms;
        if (terms == termCount)
            good.push_back(s);
    }
    std::vector<char> keep(places.size(), 0);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto it = std::lower_bound(good.begin(), good.end(), entry(i));
        keep[i] = it != good.end() && *it <= begins[i];
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < places.size(); ++i)
        if (keep[i])
            places[kept++] = places[i];
    places.resize(kept);
}

} // namespace morvessa
