/*
 * Turns research results into TSV or CSV bytes: tsvField and csvField escape one field, tableLine
 * joins fields with the format's separator and line end, and the line and table functions build
 * their fields from concordance lines, spread rows and collocates. A whole table starts with
 * startOf, which for CSV gives the byte order mark and a header line and for TSV nothing. Numbers
 * go through scoreText and rateText, so every caller writes them with the same decimals.
 */
#include "research/tabular.h"

#include "research/collocates.h"
#include "research/linesort.h"
#include "research/linestore.h"
#include "research/spread.h"

#include <cmath>

namespace morvessa {

QByteArray tsvField(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

// Whether a spreadsheet opening the file would take the field for a formula: it begins with
// =, +, -, @, a TAB or CR and is not a number (-3.25 stays a number).
bool readAsFormula(QByteArrayView field)
{
    if (field.isEmpty() || !QByteArrayView("=+-@\t\r").contains(field.front()))
        return false;
    bool digit = false, point = false;
    // Only a field starting with - or + can stay a number, and only with a digit and at most one
    // point: -3.25 and +7 give false, while -abc, -., -1.2.3 and =1 give true.
    for (qsizetype i = 1; i < field.size(); ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point && (field.front() == '-' || field.front() == '+'))
            point = true;
        else
            return true;
    }
    return !digit || (field.front() != '-' && field.front() != '+');
}

} // namespace

QByteArray csvField(QByteArrayView utf8)
{
    // A collection's text may begin a field with a formula (=HYPERLINK(...)): an apostrophe
    // first makes the spreadsheet show it as text instead of running it.
    const QByteArray guarded = readAsFormula(utf8) ? "'" + utf8.toByteArray() : QByteArray();
    if (!guarded.isEmpty())
        utf8 = guarded;
    // A field is quoted only when it holds a comma, quote, LF or CR; otherwise it is returned as
    // it is, apostrophe included if one was added.
    bool quote = false;
    for (const char c : utf8)
        quote = quote || c == ',' || c == '"' || c == '\n' || c == '\r';
    if (!quote)
        return utf8.toByteArray();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // Each quote inside is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray tableLine(TableFormat format, std::initializer_list<QByteArrayView> fields)
{
    QByteArray line;
    bool first = true;
    // A separator goes before every field but the first, so n fields give n−1 separators and an
    // empty list gives only the line end.
    for (const QByteArrayView field : fields) {
        if (!first)
            line += format == TableFormat::Tsv ? '\t' : ',';
        first = false;
        line += format == TableFormat::Tsv ? tsvField(field) : csvField(field);
    }
    // CSV lines end in CR LF as RFC 4180 has them; TSV lines in LF alone.
    line += format == TableFormat::Tsv ? "\n" : "\r\n";
    return line;
}

QByteArray tableStart(TableFormat format)
{
    return format == TableFormat::Csv ? QByteArray("\xEF\xBB\xBF") : QByteArray();
}

QByteArray concordanceLine(TableFormat format, QByteArrayView title, QByteArrayView page, qint64 offset,
                           QByteArrayView before, QByteArrayView hit, QByteArrayView after)
{
    return tableLine(format, {title, page, QByteArray::number(offset), before, hit, after});
}

QByteArray spreadLine(TableFormat format, const SpreadRow &row, bool withRate)
{
    const QByteArray records = QByteArray::number(row.records), occurrences = QByteArray::number(row.occurrences),
                     collection = QByteArray::number(row.collectionRecords);
    // The rate is written only when asked, matching the four or five header names spreadTable
    // picks by the same flag.
    if (withRate)
        return tableLine(format, {row.key, records, occurrences, collection, rateText(row.rate())});
    return tableLine(format, {row.key, records, occurrences, collection});
}

QByteArray collocateLine(TableFormat format, const Collocate &collocate)
{
    return tableLine(format, {collocate.text(), QByteArray::number(collocate.count), scoreText(collocate.score)});
}

namespace {

QByteArrayView viewOf(std::string_view text)
{
    return {text.data(), qsizetype(text.size())};
}

// The start of a file: CSV names its columns.
QByteArray startOf(TableFormat format, std::initializer_list<QByteArrayView> names)
{
    return format == TableFormat::Csv ? tableStart(format) + tableLine(format, names) : QByteArray();
}

} // namespace

QByteArray concordanceTable(TableFormat format, const LineStore &store, const RecordFacts &facts,
                            std::span<const std::uint32_t> order)
{
    QByteArray out = startOf(format, {"標題", "網頁", "位置", "前文", "詞", "後文"});
    for (const std::uint32_t i : order) {
        // store.row(i) is the table row of line i, which indexes the title and page columns of
        // facts.
        const auto row = std::size_t(store.row(i));
        out += concordanceLine(format, facts.title[row], facts.page[row], store.offset(i), viewOf(store.before(i)),
                               viewOf(store.hit(i)), viewOf(store.after(i)));
    }
    return out;
}

QByteArray spreadTable(TableFormat format, std::span<const SpreadRow> rows, bool withRate)
{
    QByteArray out = withRate ? startOf(format, {"值", "筆數", "處數", "資料集筆數", "每萬筆"})
                              : startOf(format, {"值", "筆數", "處數", "資料集筆數"});
    for (const SpreadRow &row : rows)
        out += spreadLine(format, row, withRate);
    return out;
}

QByteArray collocateTable(TableFormat format, std::span<const Collocate> collocates)
{
    QByteArray out = startOf(format, {"字", "次數", "對數似然比"});
    for (const Collocate &collocate : collocates)
        out += collocateLine(format, collocate);
    return out;
}

// For example, -0.004 is written 0.00, while -0.006 is written -0.01.
QByteArray scoreText(double score)
{
    // A score that rounds to nothing is written 0.00, never -0.00.
    return QByteArray::number(std::fabs(score) < 0.005 ? 0.0 : score, 'f', 2);
}

QByteArray rateText(double rate)
{
    return QByteArray::number(rate, 'f', 1);
}

} // namespace morvessa
