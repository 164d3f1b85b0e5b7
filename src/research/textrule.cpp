/*
 * Builds the text rule for a query from its distinct term places, but only when the research
 * options read record content.
 */
#include "research/textrule.h"

namespace morvessa {

Result<std::shared_ptr<const TextRule>> textRuleFor(const QueryAnalysis &analysis, Matching matching,
                                                    const ResearchOptions &options)
{
    if (!options.readsContent())
        return std::shared_ptr<const TextRule>();
    Result<TermPlaces> places = TermPlaces::make(analysis, matching, options.ignorePunctuation);
    // A failure from make is passed on as it stands, so no rule is built.
    if (!places)
        return places.failure();
    return std::shared_ptr<const TextRule>(std::make_shared<TextRule>(std::move(*places), options, analysis.mode));
}

} // namespace morvessa
