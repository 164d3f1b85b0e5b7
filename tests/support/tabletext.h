#pragma once
// Everything a table holds, row by row, as one string: two reads compare equal exactly when
// they give the same rows (and, where asked, the same date order).
#include "store/storetable.h"

#include <string>

namespace morvessa::test {

inline std::string tableText(const StoreTable &t, bool withOrder = true)
{
    std::string out;
    for (std::size_t r = 0; r < t.rowCount(); ++r) {
        for (const TextColumn *c : {&t.subject, &t.htm, &t.content}) {
            out += c->null(r) ? "<null>" : std::string(c->at(r));
            out += '\x1f';
        }
        out += t.dateNull[r] ? "<null>" : std::to_string(t.date[r]);
        out += '\n';
    }
    if (withOrder)
        for (const std::uint32_t r : t.newestFirst())
            out += std::to_string(r) + ' ';
    return out;
}

} // namespace morvessa::test
