#pragma once
// A record's own title and content, for showing a record whose page cannot be read.
#include "engine/recordstore.h"

#include <QString>

#include <optional>

namespace morvessa {

struct RecordText {
    QString title;
    QString content; // as written (not folded); empty where the record has none
};

// The title and content of result row `row` (from 0) of rows, read from the collection's
// table, the one the search read. Nothing where that table cannot be opened or holds no
// such record.
std::optional<RecordText> recordText(const Collection &collection, const ResultRows &rows, int row);

} // namespace morvessa
