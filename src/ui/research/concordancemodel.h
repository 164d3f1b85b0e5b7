#pragma once
// The concordance as a table: the lines kept in a LineStore as they arrive, shown in the
// order chosen and through the filter chosen. The view asks only for the rows it shows.
#include "research/linesort.h"
#include "research/linestore.h"
#include "research/tabular.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace morvessa {

class ConcordanceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Before, Hit, After, Title, Date, Page, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Empties the table for the records of a new search.
    void reset(RecordFacts facts);
    // Lines that arrived, behind the others; shown at once while no order or filter is set.
    void appendLines(LineStore &&batch);
    // The lines in a sorted order (indexes into lines()); empty: as they arrived.
    void setOrder(std::vector<std::uint32_t> order);
    // Only the lines keep() accepts (by their index into lines()); none: every line.
    void setFilter(std::function<bool(std::size_t)> keep);

    const LineStore &lines() const { return m_lines; }
    const RecordFacts &facts() const { return m_facts; }
    // The index into lines() of the row shown at `row`.
    std::size_t lineAt(int row) const { return m_shown[std::size_t(row)]; }
    // The rows shown, as a file holds them.
    QByteArray exportTable(TableFormat format) const;
    // The line as a reader cites it: the line, then title, date and page.
    QString citation(int row) const;
    static QString dateText(const RecordFacts &facts, int record);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void rebuildShown();
    LineStore m_lines;
    RecordFacts m_facts;
    std::vector<std::uint32_t> m_order; // empty: arrival order
    std::function<bool(std::size_t)> m_keep;
    std::vector<std::uint32_t> m_shown;
};

} // namespace morvessa
