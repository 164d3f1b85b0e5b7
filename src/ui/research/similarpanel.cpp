/*
 * Shows the other records that share a passage with one chosen record, found on a worker thread.
 * setSource stores a shared table, a row and a variants flag, and enables the find button only
 * when the row lies inside the table. find copies that state and the spin box length into a task
 * on the global thread pool, which runs similarPassages and posts the result back to the
 * application thread. m_generation ties the two together: each find increments it, and a posted
 * result fills the model only if the panel still exists and no later find has started.
 */
#include "ui/research/similarpanel.h"

#include "research/similar.h"
#include "store/storetable.h"
#include "text/variants.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

namespace morvessa {

namespace {

QString textOf(std::string_view utf8)
{
    // Built from a pointer and a length, because a string_view need not end in a null byte.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

SimilarPanel::SimilarPanel(QWidget *parent) : QWidget(parent), m_model(new QStandardItemModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_length = new QSpinBox(this);
    // The length is read when find starts, so changing it during a search does not affect that
    // search.
    m_length->setRange(2, 200);
    m_length->setValue(kDefaultSimilarLength);
    m_length->setPrefix(QStringLiteral("至少 "));
    m_length->setSuffix(QStringLiteral(" 字"));
    m_length->setAccessibleName(QStringLiteral("相同的一段至少幾個字"));
    m_find = new QPushButton(QStringLiteral("找相似段落"), this);
    m_find->setToolTip(QStringLiteral("找出與所選那一行的資料共有一段文字的其他資料（不分標點、空白與換行）"));
    m_find->setEnabled(false);
    m_status = new QLabel(QStringLiteral("先在左邊選一行。"), this);
    m_status->setWordWrap(true);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setAccessibleName(QStringLiteral("相似段落"));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(m_length);
    row->addWidget(m_find);
    layout->addLayout(row);
    layout->addWidget(m_status);
    layout->addWidget(m_view, 1);
    connect(m_find, &QPushButton::clicked, this, &SimilarPanel::find);
}

void SimilarPanel::setSource(std::shared_ptr<const StoreTable> table, std::uint32_t row, bool variants)
{
    m_table = std::move(table);
    m_row = row;
    m_variants = variants;
    // A null table or a row past the end disables the button, and the status label then keeps its
    // old text.
    m_find->setEnabled(m_table && m_row < m_table->rowCount());
    if (m_find->isEnabled())
        m_status->setText(QStringLiteral("「%1」").arg(textOf(m_table->subject.at(m_row))));
}

void SimilarPanel::find()
{
    // Repeats the enabled check for direct callers, and returns before generation or busy change.
    if (!m_table || m_row >= m_table->rowCount())
        return;
    // Incrementing before the work starts makes every earlier search stale, because their
    // callbacks compare their captured value with this one and drop their result.
    const int generation = ++m_generation;
    m_busy = true;
    m_status->setText(QStringLiteral("尋找中……"));
    // clear also removes the header labels, which the callback sets again.
    m_model->clear();
    // The QPointer becomes null if the panel is destroyed, so a late callback can detect that.
    QPointer<SimilarPanel> self(this);
    QThreadPool::globalInstance()->start([self, generation, table = m_table, row = m_row, variants = m_variants,
                                          length = m_length->value()] {
        // folds stays null unless variants were asked for and variantTable yields one, so
        // similarPassages then gets nullptr.
        std::shared_ptr<const VariantTable> folds;
        if (variants)
            if (const auto loaded = variantTable())
                folds = *loaded;
        auto found =
            std::make_shared<std::vector<SimilarPassage>>(similarPassages(*table, row, length, folds.get()));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, table, found] {
                // A dropped stale result leaves m_busy true, because the newer search will clear
                // it.
                if (!self || generation != self->m_generation)
                    return;
                self->m_busy = false;
                self->m_model->setHorizontalHeaderLabels({QStringLiteral("標題"), QStringLiteral("網頁"),
                                                          QStringLiteral("字數"), QStringLiteral("相同的一段")});
                for (const SimilarPassage &p : *found) {
                    auto *count = new QStandardItem;
                    // Stored as a number rather than text.
                    count->setData(qulonglong(p.length), Qt::DisplayRole);
                    self->m_model->appendRow({new QStandardItem(textOf(table->subject.at(p.row))),
                                              new QStandardItem(textOf(table->htm.at(p.row))), count,
                                              new QStandardItem(textOf(p.passage))});
                }
                self->m_status->setText(found->empty() ? QStringLiteral("沒有其他資料共有這麼長的一段。")
                                                       : QStringLiteral("%1 筆").arg(found->size()));
            },
            Qt::QueuedConnection);
    });
}

} // namespace morvessa
