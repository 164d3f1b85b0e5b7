#pragma once
// A search refined by research options: the engine's search (wider than the query where
// the record's text decides), then each record found kept or left by its scope and its
// text, and ordered as the options say. The same on the fast and the plain path: the
// refinement sees only the rows found and the table.
#include "research/researchoptions.h"
#include "search/contextsearch.h"
#include "search/searchrun.h"

#include <vector>

namespace morvessa {

// How many of a query's distinct terms a record holds, and the ones it lacks.
struct TermsHeld {
    int held = 0;
    QStringList missing;
};

struct RefinedSearch {
    SearchOutcome outcome;       // the rows kept, in order; its analysis is the query's
    std::vector<TermsHeld> held; // with atLeast: one a row of outcome; else empty
    int termCount = 0;           // the query's distinct terms
};

// The query with the statement the engine runs for it under options.
QueryAnalysis searchedAnalysis(const QueryAnalysis &analysis, const ResearchOptions &options);

// runSearchOn, refined. Fails as it does, and as the variant dictionaries do.
Result<RefinedSearch> runRefinedSearchOn(Connection &connection, const QueryAnalysis &analysis, Matching matching,
                                         const ResearchOptions &options);
// The same on a fresh connection to collection.
Result<RefinedSearch> runRefinedSearch(const Collection &collection, const QueryAnalysis &analysis,
                                       Matching matching, const ResearchOptions &options);

// runContextSearch, refined: its rows as runRefinedSearch keeps and orders them, and lines
// of the occurrences the options count.
Result<ContextSearch> runRefinedContextSearch(const Collection &collection, const QueryAnalysis &analysis,
                                              Matching matching, const ContextOptions &context,
                                              const ResearchOptions &options);

} // namespace morvessa
