/*
 * Prints a search statement as Jet-dialect SQL: all rows, every pattern joined with and, or any
 * pattern joined with or, with each pattern's apostrophes escaped.
 */
#include "engine/searchstatement.h"

namespace morvessa {

QString escapeApostrophes(const QString &text)
{
    // Example: a'b becomes a'&chr(39)&'b.
    return QString(text).replace(QLatin1Char('\''), QStringLiteral("'&chr(39)&'"));
}

QString SearchStatement::sqlText() const
{
    switch (kind) {
    case AllRows:
        return QStringLiteral("select subject,htm from  maindata order by date desc");
    case AnyTerm: {
        // 1=2 is false, so with no patterns no row matches.
        QString sql = QStringLiteral("select subject,htm from  maindata where 1=2");
        for (const QString &p : patterns)
            sql += QStringLiteral("  or content like '") + escapeApostrophes(p) + QStringLiteral("' ");
        return sql;
    }
    case AllTerms:
        break;
    }
    // 1=1 is true, so with no patterns every row matches.
    QString sql = QStringLiteral("select subject,htm from  maindata where 1=1");
    for (const QString &p : patterns)
        sql += QStringLiteral(" and content like '") + escapeApostrophes(p) + QStringLiteral("' ");
    if (patterns.isEmpty())
        sql += QLatin1Char(' '); // one blank between "1=1" and the order clause
    return sql + QStringLiteral("order by [date] desc ");
}

} // namespace morvessa
