#pragma once
// What a record's page marks for a refined search.
#include "research/researchoptions.h"
#include "search/searchrun.h"

#include <QString>

namespace morvessa {

// The keyword text the page marker takes (terms between blanks): the query's, or, where
// punctuation is passed over, each stretch a term was found in within the record's content
// (as written), from its first character to its last, each once. A stretch's own blanks
// split it, as the marker reads them. Fails as the variant dictionaries do.
Result<QString> markedKeywordText(const QueryAnalysis &analysis, Matching matching, const ResearchOptions &options,
                                  const QString &content);

} // namespace morvessa
