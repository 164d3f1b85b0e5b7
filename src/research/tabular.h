#pragma once
// The research tables written out as UTF-8 TSV or CSV: one owner of the fields' escaping,
// so the terminal's lines and the window's export are the same bytes.
#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

namespace morvessa {

struct Collocate;
struct SpreadRow;

enum class TableFormat {
    Tsv, // TAB between fields, LF after a line; TAB, LF, CR and backslash as \t, \n, \r, \\ .
    Csv, // RFC 4180: comma, CR LF, a field with a comma, quote or line break in quotes
};

// One field of a TSV line: TAB, LF, CR and backslash written as \t, \n, \r and \\.
QByteArray tsvField(QByteArrayView utf8);
QByteArray csvField(QByteArrayView utf8);

// One line of fields, its end included.
QByteArray tableLine(TableFormat format, std::initializer_list<QByteArrayView> fields);

// What a file in the format begins with: for CSV the byte order mark, by which
// spreadsheets know the file is UTF-8; nothing for TSV, which stays what the terminal prints.
QByteArray tableStart(TableFormat format);

// A context line: title, page, offset, before, hit, after.
QByteArray concordanceLine(TableFormat format, QByteArrayView title, QByteArrayView page, qint64 offset,
                           QByteArrayView before, QByteArrayView hit, QByteArrayView after);
// A spread row: key, records, occurrences, records of the collection, and where asked the
// rate per 10,000.
QByteArray spreadLine(TableFormat format, const SpreadRow &row, bool withRate = false);
// A collocate: character, count, score.
QByteArray collocateLine(TableFormat format, const Collocate &collocate);

// A collocate's score as written: two decimals.
QByteArray scoreText(double score);
// A spread row's rate per 10,000 as written: one decimal.
QByteArray rateText(double rate);

} // namespace morvessa
