#include "search/queryanalysis.h"

#include "text/blanks.h"

namespace morvessa {

QString modeName(QueryMode mode)
{
    switch (mode) {
    case QueryMode::ListAll:
        return QStringLiteral("mod1");
    case QueryMode::MinusOperator:
        return QStringLiteral("mod3");
    case QueryMode::PlusOperator:
        return QStringLiteral("mod4");
    case QueryMode::NoOperator:
        break;
    }
    return QStringLiteral("mod3a");
}

bool hasOperator(QueryMode mode)
{
    return mode == QueryMode::MinusOperator || mode == QueryMode::PlusOperator;
}

QString keywordTextFor(const QString &boxText, QueryMode mode)
{
    const QString trimmed = trimBlanks(boxText);
    if (hasOperator(mode))
        return trimmed.mid(1, 100); // the operator goes, at most 100 characters follow
    return trimmed;
}

namespace {

// The query box text without its operator: what the terms are split from.
QString termText(const QString &trimmed, QueryMode mode)
{
    return hasOperator(mode) ? trimmed.mid(1) : trimmed;
}

} // namespace

QString QueryAnalysis::messageText() const
{
    return escapeApostrophes(termText(trimmed, mode));
}

QueryAnalysis analyseQuery(const QString &boxText)
{
    QueryAnalysis a;
    a.trimmed = trimBlanks(boxText);
    if (a.trimmed.isEmpty())
        a.mode = QueryMode::ListAll;
    else if (a.trimmed.at(0) == QLatin1Char('-'))
        a.mode = QueryMode::MinusOperator;
    else if (a.trimmed.at(0) == QLatin1Char('+'))
        a.mode = QueryMode::PlusOperator;
    else
        a.mode = QueryMode::NoOperator;

    // There is no cap on the number of terms: a longer query simply makes a longer statement.
    a.terms = splitAtBlanks(termText(a.trimmed, a.mode));
    if (a.mode == QueryMode::ListAll)
        a.statement.kind = SearchStatement::AllRows;
    else
        a.statement.kind =
            a.mode == QueryMode::PlusOperator ? SearchStatement::AnyTerm : SearchStatement::AllTerms;
    for (const QString &term : a.terms)
        a.statement.patterns << QLatin1Char('%') + term + QLatin1Char('%');
    return a;
}

QString notFoundMessage(const QString &messageText)
{
    return QStringLiteral(" 全文檢索搜尋　[ ") + messageText + QStringLiteral(" ]　資料不存在");
}

} // namespace morvessa
