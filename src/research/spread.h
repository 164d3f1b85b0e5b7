#pragma once
// How a query's hits spread over the collection: per page folder or per year of the date,
// the records found, their occurrences, and the records of the collection with that key.
#include <QByteArray>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvessa {

struct StoreTable;

enum class SpreadKey { Folder, Year };

// A page name's folder: the name up to its last backslash; empty for a name without one.
QByteArray pageFolder(std::string_view page);
// The year of a Jet date (days since 1899-12-30) as text, in the Gregorian calendar carried
// back (the year before 1 is 0); empty without a date.
QByteArray dateYear(double date, bool hasDate);

struct SpreadRow {
    QByteArray key; // empty: no folder, or no date
    qint64 records = 0;
    qint64 occurrences = 0;
    qint64 collectionRecords = 0; // records of the collection with this key
    // Records found per 10,000 records of the collection with the key.
    double rate() const { return collectionRecords ? double(records) * 10000.0 / double(collectionRecords) : 0.0; }
};

// How many records of the collection have each key (the key as dateYear or pageFolder gives it).
std::map<std::string, qint64> collectionCounts(const StoreTable &table, SpreadKey key);

// The rows by key (code point order): foundKeys and occurrences are the result rows' keys
// and occurrence counts; keys of the collection no record found are left out.
std::vector<SpreadRow> spreadOf(std::span<const QByteArray> foundKeys, std::span<const qint64> occurrences,
                                const std::map<std::string, qint64> &collectionCounts);

} // namespace morvessa
