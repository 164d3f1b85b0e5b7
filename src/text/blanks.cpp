/*
 * Trims and splits query text at U+0020 alone, comparing each character with kBlank.
 */
#include "text/blanks.h"

namespace morvessa {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == kBlank)
        ++begin;
    while (end > begin && text.at(end - 1) == kBlank)
        --end;
    return text.mid(begin, end - begin);
}

QStringList splitAtBlanks(const QString &text)
{
    // QString::split on an empty text yields one empty term, so the empty case is answered first
    // with no terms.
    return text.isEmpty() ? QStringList() : text.split(kBlank, Qt::KeepEmptyParts);
}

} // namespace morvessa
