#pragma once
// Terms near each other: a stretch of at most N characters, from the first character of the
// earliest occurrence in it to the last character of the latest, holding an occurrence of
// every term.
#include "research/termplaces.h"

namespace morvessa {

// Keeps of places (in text, by begin, as TermPlaces::everyPlace gives them) those that lie
// in such a stretch of at most `most` characters with an occurrence of each of termCount
// terms: none when the record has no such stretch.
void keepPlacesWithin(std::string_view text, std::vector<TermPlace> &places, std::size_t termCount, int most);

} // namespace morvessa
