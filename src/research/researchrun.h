#pragma once
// The research tables of a context search: its lines kept, its records' facts, the spread
// of its hits and their collocates. The terminal and the window make them alike.
#include "research/collocates.h"
#include "research/linesort.h"
#include "research/linestore.h"
#include "research/spread.h"

#include <vector>

namespace morvessa {

class ContextSearch;

// The title, page, folder and date of the first `records` result rows.
RecordFacts recordFacts(const ContextSearch &search, int records);

// Every line of the first `records` rows, in the result's order.
LineStore keptLines(const ContextSearch &search, int records);

// The lines of each of the first `records` rows: the occurrences as context lines find them.
std::vector<qint64> occurrencesByRow(const ContextSearch &search, int records);

// The spread of the first `records` rows over key.
std::vector<SpreadRow> spreadOfSearch(const ContextSearch &search, int records, SpreadKey key);

// The collocates of the first `records` rows' hits; the search's lines must be cut as wide
// as the span. The collection's tally is kept in keptFolder (keptcharacters.h).
std::vector<Collocate> collocatesOfSearch(const ContextSearch &search, int records, int span,
                                          const QString &keptFolder = {});

} // namespace morvessa
