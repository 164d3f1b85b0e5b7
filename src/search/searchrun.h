#pragma once
// The data half of a search: run the statement once; an empty result holds no rows.
#include "engine/recordstore.h"
#include "search/queryanalysis.h"

#include <memory>

namespace morvessa {

struct SearchOutcome {
    QueryAnalysis analysis;
    std::shared_ptr<const ResultRows> rows; // null when nothing was found
    // The table whose rows the search's watcher saw, when what it saw counts
    // (Recordset::watched); null otherwise.
    std::shared_ptr<const StoreTable> watched;
    bool found() const { return rows && rows->count() > 0; }
};

// How terms meet the content: exactly (letter case and width aside), or with simplified,
// traditional and variant forms of a character taken as one (text/variants.h).
enum class Matching { Exact, Variants };

// Opens a fresh connection to collection and runs analysis.statement. A failure (the message names the file)
// changes nothing the caller holds.
Result<SearchOutcome> runSearch(const Collection &collection, const QueryAnalysis &analysis,
                                Matching matching = Matching::Exact);

// The same on a connection already open. With Matching::Variants the statement's patterns
// are folded for variants and match the content as folded alike; rows and order are those
// the same statement gives on the content folded for variants (which is not made for it).
// The watcher sees rows as the search's scans find them (Recordset::open). A kept copy
// found damaged is read again on connection either way: its table is the database's then.
Result<SearchOutcome> runSearchOn(Connection &connection, const QueryAnalysis &analysis,
                                  Matching matching = Matching::Exact, const RowWatcher *watcher = nullptr);

// Loads the variant dictionaries on a thread of the pool, so that the first variant search
// finds them ready (a search meanwhile waits for them rather than loading again). Failures
// are left for that search to report.
void prepareVariantSearch();

// Reads the collection's table on a thread of the pool, and has its kept copy checked, so
// that the first search finds it ready (a search meanwhile waits for it rather than
// reading again). Failures are left for that search to report.
void prepareSearch(const Collection &collection);

} // namespace morvessa
