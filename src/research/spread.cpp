#include "research/spread.h"

#include "store/storetable.h"

#include <QDate>

#include <cmath>
#include <map>
#include <string>

namespace morvessa {

QByteArray pageFolder(std::string_view page)
{
    const std::size_t slash = page.rfind('\\');
    return slash == std::string_view::npos ? QByteArray() : QByteArray(page.data(), qsizetype(slash));
}

QByteArray dateYear(double date, bool hasDate)
{
    // Beyond what QDate holds a date names no year.
    if (!hasDate || !std::isfinite(date) || std::fabs(date) > 1e9)
        return {};
    const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(date)));
    return day.isValid() ? QByteArray::number(day.year()) : QByteArray();
}

std::vector<QByteArray> collectionKeys(const StoreTable &table, SpreadKey key)
{
    std::vector<QByteArray> keys(table.rowCount());
    for (std::size_t r = 0; r < keys.size(); ++r)
        keys[r] = key == SpreadKey::Folder ? pageFolder(table.htm.at(r))
                                           : dateYear(table.date[r], table.dateNull[r] == 0);
    return keys;
}

std::vector<SpreadRow> spreadOf(std::span<const QByteArray> foundKeys, std::span<const qint64> occurrences,
                                std::span<const QByteArray> collectionKeys)
{
    // std::string's order is byte order, which for UTF-8 is code point order.
    std::map<std::string, SpreadRow> rows;
    for (std::size_t r = 0; r < foundKeys.size(); ++r) {
        SpreadRow &row = rows[foundKeys[r].toStdString()];
        ++row.records;
        row.occurrences += r < occurrences.size() ? occurrences[r] : 0;
    }
    for (const QByteArray &key : collectionKeys)
        if (const auto found = rows.find(key.toStdString()); found != rows.end())
            ++found->second.collectionRecords;
    std::vector<SpreadRow> spread;
    spread.reserve(rows.size());
    for (auto &[key, row] : rows) {
        row.key = QByteArray::fromStdString(key);
        spread.push_back(row);
    }
    return spread;
}

} // namespace morvessa
