/*
 * Builds the page shown when a record's page file cannot be read, from the record's text in the
 * database. recordTextPage escapes the title and content, puts a notice ahead of them, and passes
 * only the record's part through markKeywords. big5WithReferences turns each part into Big5 bytes,
 * writing any character Big5 lacks as a decimal character reference.
 */
#include "page/textpage.h"

#include "page/marking.h"
#include "text/big5.h"

#include <algorithm>

namespace morvessa {

// Encodes 4096 UTF-16 units at a time. When big5Encode reports the first unmappable index, the
// prefix before it is encoded again, that character is written as "&#N;", and the next stretch
// starts just after it. For example, U+20000, if Big5 lacks it, becomes "&#131072;".
QByteArray big5WithReferences(const QString &text)
{
    // Encoded a stretch at a time, so that a text with many characters Big5 lacks costs
    // a stretch per such character, not the whole rest of the text.
    constexpr qsizetype kStretch = 4096;
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype length = std::min(kStretch, text.size() - from);
        // Without this, a surrogate pair split across two stretches would be seen as two lone
        // halves.
        if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
            --length; // never half a pair
        const QString stretch = text.mid(from, length);
        qsizetype unmappable = -1;
        const QByteArray encoded = big5Encode(stretch, &unmappable);
        if (unmappable < 0) {
            out += encoded;
            from += length;
            continue;
        }
        out += big5Encode(stretch.left(unmappable));
        const qsizetype at = from + unmappable;
        // A full pair gives one reference for its combined code point and is skipped as two units;
        // a lone surrogate gives its own unit.
        const bool pair =
            text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
        out += "&#" + QByteArray::number(uint(code)) + ';';
        from = at + (pair ? 2 : 1);
    }
    return out;
}

QByteArray recordTextPage(const QString &pageName, const QString &reason, const RecordText &text,
                          const QString &keywordText, const MarkingFold *fold)
{
    const QString title = text.title.toHtmlEscaped();
    QString content = text.content;
    // "\r\n" is replaced before the lone '\r', so that each break becomes one '\n' under pre-wrap,
    // not two.
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString head =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"big5\"><title>%1</title></head>"
                       "<body style=\"font-family: 'PMingLiU', serif; margin: 1.5em; line-height: 1.6\">"
                       "<p style=\"color: #800000; word-break: break-all\">頁面檔案「%2」無法讀取（%3），"
                       "以下是資料庫中這筆資料的內文。</p>\n")
            .arg(title, pageName.toHtmlEscaped(), reason.toHtmlEscaped());
    // Only the record's own words are marked, never the notice above them.
    const QByteArray body =
        big5WithReferences(QStringLiteral("<h2>%1</h2>\n<div style=\"white-space: pre-wrap\">%2</div>\n")
                               .arg(title, content.toHtmlEscaped()));
    // Marking runs on bytes that are already Big5, the form markKeywords searches.
    const QByteArray marked = fold ? markKeywords(body, keywordText, *fold) : markKeywords(body, keywordText);
    return big5WithReferences(head) + marked + QByteArrayLiteral("</body></html>\n");
}

} // namespace morvessa
