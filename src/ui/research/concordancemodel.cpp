/*
 * Shows concordance lines as a six-column table over a LineStore and per-record facts. m_shown
 * holds the line indexes actually displayed. It is built from arrival order or from m_order, then
 * passed through the optional m_keep filter, and every row lookup goes through lineAt(). reset()
 * starts a search, appendLines() brings batches in, and setOrder() and setFilter() rebuild m_shown
 * with a full model reset.
 */
#include "ui/research/concordancemodel.h"

#include <QBrush>
#include <QDate>
#include <QFont>

#include <cmath>
#include <numeric>

namespace morvessa {

namespace {

QString textOf(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The context as one line: line breaks and tabs shown as blanks, as the terminal has them.
QString oneLine(std::string_view utf8)
{
    QString text = textOf(utf8);
    // Every control character below 0x20, not only line breaks and tabs, becomes a blank.
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

void ConcordanceModel::reset(RecordFacts facts)
{
    beginResetModel();
    // Order and filter are dropped with the old lines, since their indexes would point into the
    // emptied store.
    m_lines = LineStore();
    m_facts = std::move(facts);
    m_order.clear();
    m_keep = nullptr;
    m_shown.clear();
    endResetModel();
}

void ConcordanceModel::appendLines(LineStore &&batch)
{
    const std::size_t first = m_lines.size(), count = batch.size();
    if (count == 0)
        return;
    m_lines.append(std::move(batch));
    if (!m_order.empty()) // a sorted table takes its new lines when sorted again
        return;
    // New line indexes continue from the old size, first. Only those the filter keeps are added,
    // after the rows already shown: with 5 rows shown and 3 kept, rows 5 to 7 are inserted.
    std::vector<std::uint32_t> added;
    for (std::size_t i = first; i < first + count; ++i)
        if (!m_keep || m_keep(i))
            added.push_back(std::uint32_t(i));
    if (added.empty())
        return;
    beginInsertRows({}, int(m_shown.size()), int(m_shown.size() + added.size() - 1));
    m_shown.insert(m_shown.end(), added.begin(), added.end());
    endInsertRows();
}

void ConcordanceModel::setOrder(std::vector<std::uint32_t> order)
{
    m_order = std::move(order);
    rebuildShown();
}

void ConcordanceModel::setFilter(std::function<bool(std::size_t)> keep)
{
    m_keep = std::move(keep);
    rebuildShown();
}

void ConcordanceModel::rebuildShown()
{
    beginResetModel();
    m_shown.clear();
    // When an order is set, it alone decides which lines can appear, so lines appended after it
    // stay hidden until a new order is set.
    const std::size_t n = m_order.empty() ? m_lines.size() : m_order.size();
    m_shown.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t i = m_order.empty() ? std::uint32_t(k) : m_order[k];
        if (!m_keep || m_keep(i))
            m_shown.push_back(i);
    }
    endResetModel();
}

QByteArray ConcordanceModel::exportTable(TableFormat format) const
{
    // Only the shown rows, in their shown order, reach the export.
    return concordanceTable(format, m_lines, m_facts, m_shown);
}

QString ConcordanceModel::dateText(const RecordFacts &facts, int record)
{
    if (!facts.hasDate[std::size_t(record)])
        return {};
    const double days = facts.date[std::size_t(record)];
    // The value counts days from the base day below. A non-finite value, or one more than ten
    // million days either way, gives an empty text.
    if (!std::isfinite(days) || std::fabs(days) > 1e7)
        return {};
    // floor() drops the time of day and rounds negative values further back: -0.5 becomes -1, the
    // day before the base day.
    return QDate(1899, 12, 30).addDays(qint64(std::floor(days))).toString(QStringLiteral("yyyy/MM/dd"));
}

QString ConcordanceModel::citation(int row) const
{
    const std::size_t i = lineAt(row);
    const int record = m_lines.row(i);
    const QString line = oneLine(m_lines.before(i)) + oneLine(m_lines.hit(i)) + oneLine(m_lines.after(i));
    // A record without a date leaves an empty slot between the commas.
    return QStringLiteral("「%1」（%2，%3，%4）")
        .arg(line, QString::fromUtf8(m_facts.title[std::size_t(record)]), dateText(m_facts, record),
             QString::fromUtf8(m_facts.page[std::size_t(record)]));
}

int ConcordanceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ConcordanceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConcordanceModel::data(const QModelIndex &index, int role) const
{
    // Rows past m_shown are refused before lineAt() indexes into it.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::size_t i = lineAt(index.row());
    const auto record = std::size_t(m_lines.row(i));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case Before:
            return oneLine(m_lines.before(i));
        case Hit:
            return oneLine(m_lines.hit(i));
        case After:
            return oneLine(m_lines.after(i));
        case Title:
            return QString::fromUtf8(m_facts.title[record]);
        case Date:
            return dateText(m_facts, int(record));
        case Page:
            return QString::fromUtf8(m_facts.page[record]);
        }
        break;
    case Qt::AccessibleDescriptionRole: // the whole line, for a screen reader on any cell
        return oneLine(m_lines.before(i)) + oneLine(m_lines.hit(i)) + oneLine(m_lines.after(i));
    case Qt::TextAlignmentRole:
        // Right-aligned before-text and a centred hit keep the hit in the middle of each line.
        if (index.column() == Before)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == Hit)
            return QVariant(Qt::AlignHCenter | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == Hit)
            return QBrush(Qt::red);
        break;
    default:
        break;
    }
    return {};
}

QVariant ConcordanceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char *const kNames[] = {"前文", "詞", "後文", "標題", "日期", "網頁"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kNames[section]) : QVariant();
}

} // namespace morvessa
