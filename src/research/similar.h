#pragma once
// Where else a passage occurs: the records that share with one record a passage of at
// least a given length, once both texts are folded (case, width; with variants, the
// variant classes) and their separators (punctuation, blanks, line breaks) left out. A
// recipe or a verse copied from book to book with other punctuation and a character
// changed here and there still shares its unchanged stretches.
//
// No index: the chosen record's pieces of that length go into a hash table, and every
// other record is read once, each of its pieces looked up there.
#include "store/storetable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvessa {

class VariantTable;

struct SimilarPassage {
    std::uint32_t row = 0;  // the other record's table row
    std::size_t length = 0; // the longest shared passage, in characters without separators
    std::string passage;    // that passage as the other record writes it (UTF-8)
};

inline constexpr int kDefaultSimilarLength = 8;

// The records of table other than sourceRow that share a passage of at least minLength
// characters with it, longest first, then newest first, then in file order. A kept
// copy's table must have settled before what this returns is used.
std::vector<SimilarPassage> similarPassages(const StoreTable &table, std::uint32_t sourceRow, int minLength,
                                            const VariantTable *variants);

} // namespace morvessa
