/*
 * Gives the title and the written content of one result row from a fresh connection to the
 * collection. The table row is the one the result names when it lies inside the table. Otherwise
 * findRow searches for it by title and page. Folded content is turned back to its written form
 * with the row's stored differences.
 */
#include "search/recordtext.h"

#include "store/storetable.h"
#include "store/writtenform.h"

#include <string>

namespace morvessa {

namespace {

// The table row of a result row whose statement did not say: the first with its title and page.
std::optional<std::size_t> findRow(const StoreTable &table, const ResultRows &rows, int row)
{
    // Column 0 of the result is matched against the title and column 1 against the page, byte for
    // byte as UTF-8; the search is linear in the table's rows and takes the first match.
    const QByteArray title = rows.utf8(row, 0), page = rows.utf8(row, 1);
    const std::string_view wantedTitle(title.constData(), std::size_t(title.size()));
    const std::string_view wantedPage(page.constData(), std::size_t(page.size()));
    for (std::size_t r = 0; r < table.rowCount(); ++r)
        if (table.htm.at(r) == wantedPage && table.subject.at(r) == wantedTitle)
            return r;
    return std::nullopt;
}

} // namespace

std::optional<RecordText> recordText(const Collection &collection, const ResultRows &rows, int row)
{
    if (row < 0 || row >= rows.count())
        return std::nullopt;
    Connection connection(collection);
    if (!connection.open())
        return std::nullopt;
    const std::shared_ptr<const StoreTable> table = connection.table();
    // A kept copy is read only once all of it has been checked.
    if (!table || !table->settled())
        return std::nullopt;
    // A negative or out-of-range table row falls back to findRow.
    const qint64 at = rows.tableRow(row);
    const std::optional<std::size_t> r = at >= 0 && std::size_t(at) < table->rowCount()
                                             ? std::optional(std::size_t(at))
                                             : findRow(*table, rows, row);
    if (!r)
        return std::nullopt;
    RecordText text{rows.text(row, 0), QString()};
    // A row with null content still gives its title, with empty content.
    if (table->content.null(*r))
        return text;
    std::string copy, differences;
    const std::string_view content = table->content.read(*r, copy);
    const std::string written = table->contentFolded
                                    ? WrittenForm(content, table->writtenDifferences(*r, &differences)).text()
                                    : std::string(content);
    text.content = QString::fromUtf8(written.data(), qsizetype(written.size()));
    return text;
}

} // namespace morvessa
