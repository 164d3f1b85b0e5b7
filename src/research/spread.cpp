#include "research/spread.h"

#include "store/storetable.h"

#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

namespace morvessa {

QByteArray pageFolder(std::string_view page)
{
    const std::size_t slash = page.rfind('\\');
    return slash == std::string_view::npos ? QByteArray() : QByteArray(page.data(), qsizetype(slash));
}

namespace {

// The year of a day counted from 1970-01-01 in the proleptic Gregorian calendar, by
// arithmetic: QDate for each of a large collection's records cost more than the search.
qint64 yearOfDay(qint64 days)
{
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

constexpr qint64 kJetDayOfUnixEpoch = 25569; // 1970-01-01 as days since 1899-12-30

} // namespace

QByteArray dateYear(double date, bool hasDate)
{
    // Beyond a billion days a date names no year.
    if (!hasDate || !std::isfinite(date) || std::fabs(date) > 1e9)
        return {};
    return QByteArray::number(yearOfDay(qint64(std::floor(date)) - kJetDayOfUnixEpoch));
}

std::map<std::string, qint64> collectionCounts(const StoreTable &table, SpreadKey key)
{
    std::map<std::string, qint64> counts;
    if (key == SpreadKey::Folder) {
        std::unordered_map<std::string_view, qint64> byFolder;
        for (std::size_t r = 0; r < table.rowCount(); ++r) {
            const std::string_view page = table.htm.at(r);
            const std::size_t slash = page.rfind('\\');
            ++byFolder[slash == std::string_view::npos ? std::string_view() : page.substr(0, slash)];
        }
        for (const auto &[folder, n] : byFolder)
            counts[std::string(folder)] += n;
        return counts;
    }
    std::unordered_map<qint64, qint64> byDay; // many records share a day
    qint64 undated = 0;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        const double date = table.date[r];
        if (table.dateNull[r] || !std::isfinite(date) || std::fabs(date) > 1e9) // as dateYear has it
            ++undated;
        else
            ++byDay[qint64(std::floor(date))];
    }
    std::unordered_map<qint64, qint64> byYear;
    for (const auto &[day, n] : byDay)
        byYear[yearOfDay(day - kJetDayOfUnixEpoch)] += n;
    for (const auto &[year, n] : byYear)
        counts[std::to_string(year)] += n;
    if (undated)
        counts[std::string()] += undated;
    return counts;
}

std::vector<SpreadRow> spreadOf(std::span<const QByteArray> foundKeys, std::span<const qint64> occurrences,
                                const std::map<std::string, qint64> &collectionCounts)
{
    // std::string's order is byte order, which for UTF-8 is code point order.
    std::map<std::string, SpreadRow> rows;
    for (std::size_t r = 0; r < foundKeys.size(); ++r) {
        SpreadRow &row = rows[foundKeys[r].toStdString()];
        ++row.records;
        row.occurrences += r < occurrences.size() ? occurrences[r] : 0;
    }
    std::vector<SpreadRow> spread;
    spread.reserve(rows.size());
    for (auto &[key, row] : rows) {
        row.key = QByteArray::fromStdString(key);
        const auto found = collectionCounts.find(key);
        row.collectionRecords = found == collectionCounts.end() ? 0 : found->second;
        spread.push_back(row);
    }
    return spread;
}

} // namespace morvessa
