/*
 * Holds the sort choices shared by the research window's three sort boxes, together with helpers
 * that build its read-only table views and rows of items.
 */
#include "ui/research/researchparts.h"

#include <QHeaderView>
#include <QStandardItem>
#include <QTableView>

namespace morvessa {

// A box's index is a position in this list, and position 0 has no key; chosenKeys and
// setSortLevels depend on this order. The list is built once, on the first call.
const std::vector<SortChoice> &sortChoices()
{
    static const std::vector<SortChoice> choices{
        {"（不排序）", std::nullopt},
        {"後文 1R", SortKey{SortField::Right, 1}},
        {"後文 2R", SortKey{SortField::Right, 2}},
        {"後文 3R", SortKey{SortField::Right, 3}},
        {"前文 1L（往前讀）", SortKey{SortField::Left, 1}},
        {"前文 2L", SortKey{SortField::Left, 2}},
        {"前文 3L", SortKey{SortField::Left, 3}},
        {"標題", SortKey{SortField::Title, 1}},
        {"日期", SortKey{SortField::Date, 1}},
        {"資料夾", SortKey{SortField::Folder, 1}},
    };
    return choices;
}

QTableView *tableView(QAbstractItemModel *model, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each row is as tall as the font plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    return view;
}

// The items are created with new; once the row is appended, the model owns them.
QList<QStandardItem *> itemRow(const QStringList &texts)
{
    QList<QStandardItem *> items;
    for (const QString &text : texts)
        items << new QStandardItem(text);
    return items;
}

} // namespace morvessa
