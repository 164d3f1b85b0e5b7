#pragma once
// Query analysis: from the query box text to the query mode, its terms and the statement.
#include "engine/searchstatement.h"

#include <QString>
#include <QStringList>

namespace morvessa {

// Chosen by the first character of the trimmed query.
enum class QueryMode {
    ListAll,       // empty query: every record, newest first
    MinusOperator, // "-" first: every term must occur
    PlusOperator,  // "+" first: any term may occur
    NoOperator,    // anything else: every term must occur, the whole query is terms
};

// The printed form the window keeps and the terminal shows: "mod1", "mod3", "mod4", "mod3a".
QString modeName(QueryMode mode);

// The two modes whose query begins with an operator; the viewer treats them apart.
bool hasOperator(QueryMode mode);

// What the record page marks for a query box text searched in mode: the text trimmed of
// U+0020; with an operator, then the characters from the second to the 101st (UTF-16 units).
QString keywordTextFor(const QString &boxText, QueryMode mode);

// The query as the engine sees it, one value: the search, the page marker, the context
// lines and the research options all take their terms from it.
struct QueryAnalysis {
    QString trimmed; // the box text without leading/trailing U+0020; written back to the box
    QueryMode mode = QueryMode::ListAll;
    // The text after the operator split at every blank (splitAtBlanks), as typed: an
    // apostrophe is itself, and empty terms are kept, as the statement holds them.
    QStringList terms;
    SearchStatement statement; // what the search runs: "%" + term + "%" a term

    // The statement's text, character for character.
    QString sqlText() const { return statement.sqlText(); }
    // The query without its operator as the not-found message shows it (apostrophes as the
    // statement's text writes them).
    QString messageText() const;
    // What the record page marks (keywordTextFor).
    QString keywordText() const { return keywordTextFor(trimmed, mode); }
};

QueryAnalysis analyseQuery(const QString &boxText);

// " 全文檢索搜尋　[ " + messageText + " ]　資料不存在"
QString notFoundMessage(const QString &messageText);

} // namespace morvessa
