#pragma once
// The research tables written out as UTF-8 TSV or CSV: one owner of the fields' escaping,
// so the terminal's lines and the window's export are the same bytes.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <initializer_list>
#include <span>

namespace morvessa {

class LineStore;
struct Collocate;
struct RecordFacts;
struct SpreadRow;

enum class TableFormat {
    Tsv, // TAB between fields, LF after a line; TAB, LF, CR and backslash as \t, \n, \r, \\ .
    Csv, // RFC 4180: comma, CR LF, a field with a comma, quote or line break in quotes
};

// One field of a TSV line: TAB, LF, CR and backslash written as \t, \n, \r and \\.
QByteArray tsvField(QByteArrayView utf8);
// One field of a CSV line (RFC 4180 quoting); a field a spreadsheet would run as a formula
// (=, +, -, @, TAB or CR first, and not a number) begins with an apostrophe.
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

// Whole tables as a file holds them, in the order given: the lines of store (indexes into
// it, with their records' facts), as -C prints them in TSV; a spread; collocates. CSV
// begins with tableStart and a line naming the columns.
QByteArray concordanceTable(TableFormat format, const LineStore &store, const RecordFacts &facts,
                            std::span<const std::uint32_t> order);
QByteArray spreadTable(TableFormat format, std::span<const SpreadRow> rows, bool withRate);
QByteArray collocateTable(TableFormat format, std::span<const Collocate> collocates);

// A collocate's score as written: two decimals.
QByteArray scoreText(double score);
// A spread row's rate per 10,000 as written: one decimal.
QByteArray rateText(double rate);

} // namespace morvessa
