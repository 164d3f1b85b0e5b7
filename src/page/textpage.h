#pragma once
// The page of a record whose page file cannot be read, made from its text in the database.
#include "search/recordtext.h"

#include <QByteArray>
#include <QString>

namespace morvessa {

class MarkingFold;

// A one-line notice naming the page and why it cannot be read, then the record's title
// and content, line breaks kept, with the terms of keywordText marked as on a record's
// page (in every form that folds alike when a fold is given). Big5 like every page: a
// character Big5 lacks stands as a character reference.
QByteArray recordTextPage(const QString &pageName, const QString &reason, const RecordText &text,
                          const QString &keywordText, const MarkingFold *fold = nullptr);

// text as Big5, with a character reference for each character Big5 lacks.
QByteArray big5WithReferences(const QString &text);

} // namespace morvessa
