#pragma once
// Small parts of the research window: the sort levels offered, its tables' views.
#include "research/linesort.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

class QAbstractItemModel;
class QStandardItem;
class QTableView;
class QWidget;

namespace morvessa {

struct SortChoice {
    const char *name;
    std::optional<SortKey> key; // none: no sorting at this level
};

// What each sort level offers, in the order shown.
const std::vector<SortChoice> &sortChoices();

// A read-only view of model that selects whole rows.
QTableView *tableView(QAbstractItemModel *model, QWidget *parent);

// A row of items for a QStandardItemModel.
QList<QStandardItem *> itemRow(const QStringList &texts);

} // namespace morvessa
