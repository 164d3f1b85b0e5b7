/*
 * Decides which characters count as separators and takes them out of text and of like terms, so a
 * term can match across punctuation. dropSeparators copies UTF-8 text without them and records,
 * for each kept byte, where it stood in the original. termWithoutSeparators first splits a term
 * into like elements, so the pattern's own "%", "_" and sets are never taken for the text's
 * punctuation. spreadTerm joins what is left with "%", so the engine finds the characters with
 * anything between them.
 */
#include "research/punctuation.h"

#include "text/utf8.h"

#include <QChar>
#include <QStringList>

namespace morvessa {

namespace {

// The elements of a like term: a character, "%", "_" or a set "[...]" (to its first "]").
QStringList elementsOf(const QString &term)
{
    QStringList elements;
    const std::u32string chars = term.toStdU32String();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::size_t last = i;
        if (chars[i] == U'[') {
            const std::size_t close = chars.find(U']', i + 1);
            // An unclosed "[" runs to the end of the term as one element, so "[ab" stays whole and
            // is never split into characters.
            last = close == std::u32string::npos ? chars.size() - 1 : close;
        }
        elements << QString::fromStdU32String(chars.substr(i, last - i + 1));
        i = last;
    }
    return elements;
}

// The like syntax ("%", "_", "[") is punctuation too, but it is the pattern's, not the text's.
bool separatorElement(const QString &element)
{
    const std::u32string chars = element.toStdU32String();
    return chars.size() == 1 && chars.front() != U'%' && chars.front() != U'_' && chars.front() != U'[' &&
           isSeparator(chars.front());
}

} // namespace

bool isSeparator(char32_t c)
{
    if (c == U'\r' || c == U'\n' || c == U'\t')
        return true;
    // For ASCII, "," and "." are separators, while "$", "+", "<", "=", ">", "^", "`", "|" and "~"
    // are not, since Unicode files these as symbols rather than punctuation.
    if (c < 0x80) // ASCII: blanks and punctuation, asked often
        return c == ' ' || (c > ' ' && c < 0x7F && !(c >= '0' && c <= '9') &&
                            !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && c != '$' && c != '+' && c != '<' &&
                            c != '=' && c != '>' && c != '^' && c != '`' && c != '|' && c != '~');
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF))
        return false; // ideographs, the most of the text
    if (c > kMaxCodePoint)
        return false; // a byte that begins no character
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

void dropSeparators(std::string_view text, std::string &out, std::vector<std::size_t> &from)
{
    out.clear();
    from.clear();
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const auto length = std::size_t(decodeUtf8(text, i, c));
        if (!isSeparator(c)) {
            out.append(text.substr(i, length));
            // One entry is pushed for each copied byte, so from.size() always equals out.size()
            // and from[j] is the offset in text of out[j].
            for (std::size_t k = 0; k < length; ++k)
                from.push_back(i + k);
        }
        i += length;
    }
}

QString termWithoutSeparators(const QString &term)
{
    QString kept;
    for (const QString &element : elementsOf(term))
        if (!separatorElement(element))
            kept += element;
    return kept;
}

QString spreadTerm(const QString &term)
{
    // Example: "行，路" loses the comma and becomes "行路", which splits into "行" and "路" and is joined
    // as "行%路"; a set stays one element, so "[甲乙]，丙" gives "[甲乙]%丙".
    return elementsOf(termWithoutSeparators(term)).join(QLatin1Char('%'));
}

} // namespace morvessa
