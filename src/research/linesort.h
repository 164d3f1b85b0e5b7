#pragma once
// Sorting concordance lines by up to a few keys, ties kept in the order the lines came in
// (the result's order). Text compares by code point.
#include "research/linestore.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace morvessa {

// What a line's record is known by: one entry per result row.
struct RecordFacts {
    std::vector<QByteArray> title, page, folder; // UTF-8
    std::vector<double> date;                    // Jet days; see hasDate
    std::vector<std::uint8_t> hasDate;
    int count() const { return int(title.size()); }
};

enum class SortField {
    Right,  // the text after the hit, from its `from`th character on
    Left,   // the text before the hit read outward, from its `from`th character on
    Title,  // the record's title
    Date,   // the record's date, oldest first, records without one last
    Folder, // the record's page folder
};

struct SortKey {
    SortField field = SortField::Right;
    int from = 1; // for Right and Left: the character (from 1) the comparison begins at
};

// Reports how far a sort has gone (0 to 100); returning false stops it.
using SortProgress = std::function<bool(int percent)>;

// The order of the lines of store (indexes into it) under keys, ties in store order; none
// when progress stopped it. facts may be empty when no key needs a record.
std::optional<std::vector<std::uint32_t>> sortedLines(const LineStore &store, const RecordFacts &facts,
                                                      std::span<const SortKey> keys,
                                                      const SortProgress &progress = {});

// -1, 0 or 1: the text before the hits of a and b read outward from their `from`th character.
int compareOutward(std::string_view a, std::string_view b, int from = 1);
// The same for the text after the hits, read forward.
int compareForward(std::string_view a, std::string_view b, int from = 1);

} // namespace morvessa
