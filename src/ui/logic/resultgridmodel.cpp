/*
 * Wraps a grid, made of a header row above the bound result rows, as a Qt table model. bind() and
 * setShown() reset the model. m_shown decides which grid columns become model columns, and
 * modelColumn() and gridColumn() convert between the two numberings. cell() and gridRows() work in
 * grid terms, while the Qt overrides work in model terms.
 */
#include "ui/logic/resultgridmodel.h"

#include <algorithm>

namespace morvessa {

ResultGridModel::ResultGridModel(QObject *parent) : QAbstractTableModel(parent), m_header(kColumns)
{
    m_shown.fill(true);
}

void ResultGridModel::bind(std::shared_ptr<const ResultRows> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ResultGridModel::gridRows() const
{
    // rowCount() is at least 1 even when nothing is bound, so an unbound grid has two rows: the
    // header row and one empty row.
    return rowCount() + 1;
}

QString ResultGridModel::cell(int gridRow, int col) const
{
    if (gridRow < 0 || gridRow >= gridRows() || col < 0 || col >= kColumns)
        return QString();
    if (gridRow == 0)
        return m_header.at(col);
    return m_rows ? m_rows->text(gridRow - 1, col) : QString();
}

void ResultGridModel::setHeaderText(int col, const QString &text)
{
    if (col < 0 || col >= kColumns)
        return;
    m_header[col] = text;
    // A hidden column's text is still stored for cell(), but it has no header section to announce.
    if (const int section = modelColumn(col); section >= 0)
        emit headerDataChanged(Qt::Horizontal, section, section);
}

void ResultGridModel::setShown(const std::array<bool, kColumns> &shown)
{
    if (shown == m_shown)
        return;
    beginResetModel();
    m_shown = shown;
    endResetModel();
}

int ResultGridModel::modelColumn(int gridCol) const
{
    if (gridCol < 0 || gridCol >= kColumns || !m_shown[gridCol])
        return -1;
    // Counts the shown columns to its left: with shown {false, true}, grid column 1 is model
    // column 0.
    return int(std::count(m_shown.begin(), m_shown.begin() + gridCol, true));
}

int ResultGridModel::gridColumn(int modelCol) const
{
    // seen advances only on shown columns, because && skips the increment for hidden ones. So with
    // shown {false, true}, model column 0 finds grid column 1.
    for (int c = 0, seen = 0; c < kColumns; ++c)
        if (m_shown[c] && seen++ == modelCol)
            return c;
    return -1;
}

int ResultGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // One row even with nothing bound, matching gridRows(); data() gives that row no text.
    return m_rows ? m_rows->count() : 1;
}

int ResultGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::count(m_shown.begin(), m_shown.end(), true));
}

QVariant ResultGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !m_rows)
        return QVariant();
    return m_rows->text(index.row(), gridColumn(index.column()));
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const int col = gridColumn(section);
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || col < 0)
        return QVariant();
    return m_header.at(col);
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace morvessa
