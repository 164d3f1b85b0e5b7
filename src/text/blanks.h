#pragma once
// Blanks in query text: only U+0020 counts. Tabs and the ideographic space U+3000 are
// ordinary characters of a term.
#include <QString>
#include <QStringList>

namespace morvessa {

inline constexpr QChar kBlank = QLatin1Char(' ');

// text without its leading and trailing blanks.
QString trimBlanks(const QString &text);

// The terms of a query text: every blank splits, so a run of blanks gives empty terms
// between them (the search keeps them; the page marker has nothing to mark for them).
// An empty text has no terms.
QStringList splitAtBlanks(const QString &text);

} // namespace morvessa
