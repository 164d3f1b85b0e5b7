#include "research/markedterms.h"

#include "research/termplaces.h"
#include "text/utf8.h"

#include <QStringList>

namespace morvessa {

Result<QString> markedKeywordText(const QueryAnalysis &analysis, Matching matching, const ResearchOptions &options,
                                  const QString &content)
{
    if (!options.ignorePunctuation)
        return analysis.keywordText();
    Result<TermPlaces> places = TermPlaces::make(analysis, matching, true);
    if (!places)
        return places.failure();
    const std::string written = content.toStdString();
    std::string folded;
    const std::string_view text = places->textOf(written, folded);
    TermPlaces::Room room; // as written: each term by its like pattern
    std::vector<TermPlace> found;
    places->successivePlaces(text, found, room);
    // Folding for variants keeps each character at its place: the stretches are cut from
    // the content as written by characters.
    const std::u32string chars = content.toStdU32String();
    QStringList stretches;
    for (const TermPlace &p : found) {
        const std::size_t from = countCharacterStarts(text.data(), p.begin);
        const std::size_t count = countCharacterStarts(text.data() + p.begin, p.end - p.begin);
        if (from + count > chars.size())
            continue;
        const QString stretch = QString::fromStdU32String(chars.substr(from, count));
        if (!stretches.contains(stretch))
            stretches << stretch;
    }
    return stretches.join(QLatin1Char(' '));
}

} // namespace morvessa
