#pragma once
// The research window's 「相似段落」 tab: the other records sharing a passage with the record
// of the chosen line, beside its page, found off the window's thread.
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace morvessa {

struct StoreTable;
class VariantTable;

class SimilarPanel : public QWidget {
    Q_OBJECT
public:
    explicit SimilarPanel(QWidget *parent = nullptr);
    // The record whose passages are looked for (row of table); none while table is null.
    void setSource(std::shared_ptr<const StoreTable> table, std::uint32_t row, bool variants);
    // Looks for them now; the table fills when they are found.
    void find();
    bool busy() const { return m_busy; }
    QStandardItemModel *model() const { return m_model; }

private:
    std::shared_ptr<const StoreTable> m_table;
    std::uint32_t m_row = 0;
    bool m_variants = false;
    bool m_busy = false;
    int m_generation = 0;
    QSpinBox *m_length;
    QPushButton *m_find;
    QLabel *m_status;
    QStandardItemModel *m_model;
    QTableView *m_view;
};

} // namespace morvessa
