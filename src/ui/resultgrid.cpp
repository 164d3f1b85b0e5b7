/*
 * Shows result rows as a grid addressed in its callers' terms: row 0 is the header, grid row r is
 * view row r - 1, grid columns map to model columns through the model's shown set, and sizes and
 * positions are in twips. The grid keeps its own current cell in m_row and m_col. showCurrent
 * pushes that cell into the selection model with m_settingCurrent set, so the currentChanged that
 * follows neither writes it back nor emits RowColChange, while a user's move does both. A width of
 * 0 hides a column from the model, and applyColumnWidths therefore runs again on every model
 * reset. An event filter on the viewport and the header reports mouse moves in twips and shows the
 * single tooltip text the caller set.
 */
#include "ui/resultgrid.h"

#include "ui/fonts.h"
#include "ui/twips.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <cmath>

namespace morvessa {

namespace {
int buttonCode(Qt::MouseButtons buttons)
{
    // Left is 1, right is 2 and middle is 4, so left plus middle gives 5.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int shiftCode(Qt::KeyboardModifiers modifiers)
{
    // Shift is 1, Control is 2 and Alt is 4, so Control plus Alt gives 6.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int roundedTwips(double px)
{
    return int(std::lround(pxToTwips(px)));
}
} // namespace

// Draws each cell's text cut where the cell leaves the visible part of the grid, so that
// no character is sliced by the scroll bar.
class VisibleTextDelegate : public QStyledItemDelegate {
public:
    explicit VisibleTextDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view) {}

    // The option as the cell is drawn: its visible part, with the text that fits there.
    QStyleOptionViewItem shownOption(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem shown(option);
        initStyleOption(&shown, index);
        // A cell that runs past the viewport edge gets a narrower rect, so the elision below uses
        // only its visible width.
        shown.rect = shown.rect.intersected(m_view->viewport()->rect());
        const QWidget *widget = shown.widget ? shown.widget : m_view;
        const QRect textRect = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
        // Eliding here and turning elision off next makes the style draw exactly this text, so
        // shownText reports what paint draws.
        shown.text = QFontMetrics(shown.font).elidedText(shown.text, Qt::ElideRight, textRect.width());
        shown.textElideMode = Qt::ElideNone;
        return shown;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStyleOptionViewItem shown = shownOption(option, index);
        const QWidget *widget = shown.widget ? shown.widget : m_view;
        widget->style()->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
    }

private:
    QAbstractItemView *m_view;
};

ResultGrid::ResultGrid(QWidget *parent) : QTableView(parent)
{
    // Every column starts at 64 pixels, stored in twips.
    const int defaultWidth = roundedTwips(64);
    m_colWidth.fill(defaultWidth);
    setModel(&m_model);
    m_delegate = new VisibleTextDelegate(this);
    setItemDelegate(m_delegate);
    setFont(arialFont(14.25));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(192, 192, 192); }"));

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Tracking makes moves without a pressed button arrive, and eventFilter reports them as
    // MouseMove.
    horizontalHeader()->setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    horizontalHeader()->installEventFilter(this);
    // The header viewport is filtered too, so moves and tooltips over row 0 are handled like those
    // over cells.
    horizontalHeader()->viewport()->installEventFilter(this);

    // A binding resets the view's sections; the grid keeps its own widths.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        applyRowHeight();
    });
    applyColumnWidths();
    applyRowHeight();
    // 3 turns both scroll bars on as needed.
    setScrollBars(3);
    showCurrent();
}

void ResultGrid::setDataSource(std::shared_ptr<const ResultRows> rows)
{
    // Keeps currentChanged from the model reset from overwriting m_row or emitting RowColChange.
    m_settingCurrent = true;
    m_model.bind(std::move(rows));
    m_settingCurrent = false;
    // Rows() counts the header row, so the first data row becomes current only when one exists,
    // and current stays at 0 otherwise.
    m_row = Rows() > 1 ? 1 : 0;
    m_col = 0;
    showCurrent();
}

void ResultGrid::setTextArray(int index, const QString &text)
{
    if (!hasCol(index))
        return;
    m_model.setHeaderText(index, text);
}

QString ResultGrid::TextArray(int index) const
{
    if (index < 0)
        return QString();
    // A flat row-major index that counts the header row: with 5 columns, index 12 reads row 2,
    // column 2.
    return m_model.cell(index / Cols(), index % Cols());
}

QString ResultGrid::TextMatrix(int row, int col) const
{
    return m_model.cell(row, col);
}

void ResultGrid::setColWidth(int col, int twips)
{
    if (!hasCol(col) || twips < 0)
        return;
    // The width is kept even when it is 0. applyColumnWidths may then reset the model, so
    // showCurrent selects the current cell again.
    m_colWidth[col] = twips;
    applyColumnWidths();
    showCurrent();
}

int ResultGrid::ColWidth(int col) const
{
    return hasCol(col) ? m_colWidth[col] : 0;
}

void ResultGrid::setRow(int row)
{
    // Out-of-range rows are ignored. Row 0 is accepted and clears the selection.
    if (!hasRow(row))
        return;
    m_row = row;
    showCurrent();
}

void ResultGrid::setCol(int col)
{
    if (!hasCol(col))
        return;
    m_col = col;
    showCurrent();
}

int ResultGrid::RowHeight(int row) const
{
    if (!hasRow(row))
        return 0;
    // Row 0's height is the header's, and data row r is view row r - 1.
    const int px = row == 0 ? horizontalHeader()->height() : rowHeight(row - 1);
    return roundedTwips(px);
}

int ResultGrid::RowPos(int row) const
{
    if (!hasRow(row))
        return 0;
    const int top = frameWidth();
    if (row == 0)
        return roundedTwips(top);
    // Measured from the widget's outer edge. For example, a frame of 1, a header of 20 and view
    // row 2 at viewport y 40 give 61 pixels, which are then converted to twips.
    return roundedTwips(top + horizontalHeader()->height() + rowViewportPosition(row - 1));
}

QString ResultGrid::shownText(int row, int col) const
{
    if (!hasRow(row) || !hasCol(col))
        return QString();
    // The header row returns its full text. A hidden column has no model column and so shows
    // nothing.
    if (row == 0 || m_model.modelColumn(col) < 0)
        return row == 0 ? TextMatrix(0, col) : QString();
    const QModelIndex index = m_model.index(row - 1, m_model.modelColumn(col));
    // The option is built the way the view builds it, with the cell's visual rect, so the text is
    // clipped at the viewport edge as it is when drawn.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return m_delegate->shownOption(option, index).text;
}

void ResultGrid::setToolTipText(const QString &text)
{
    m_toolTipText = text;
    // Follow the pointer while a tooltip is already up.
    if (QToolTip::isVisible() && underMouse())
        QToolTip::showText(QCursor::pos(), text, this);
}

void ResultGrid::setScrollBars(int scrollBars)
{
    // Values outside 0 to 3 are ignored. Bit 1 is the horizontal bar and bit 2 is the vertical
    // bar.
    if (scrollBars < 0 || scrollBars > 3)
        return;
    m_scrollBars = scrollBars;
    setHorizontalScrollBarPolicy(scrollBars & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrollBars & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int ResultGrid::Left() const
{
    return m_leftTwips;
}

void ResultGrid::setLeft(int twips)
{
    // The twips value is stored as given, so Left returns exactly what was set, without the
    // rounding of the pixel position.
    m_leftTwips = twips;
    move(twipsToPx(twips), y());
}

int ResultGrid::Width() const
{
    // A stored width of 0 counts as not set, and the current pixel width is converted instead.
    return m_widthTwips ? m_widthTwips : roundedTwips(width());
}

void ResultGrid::setWidth(int twips)
{
    m_widthTwips = twips;
    resize(twipsToPx(twips), height());
}

void ResultGrid::keyboardSearch(const QString &)
{
    // Typing letters does not jump between rows.
}

bool ResultGrid::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && event->type() == QEvent::MouseMove) {
        const auto *move = static_cast<QMouseEvent *>(event);
        // Maps from the watched widget into grid coordinates, so header and cells share one
        // origin.
        const QPointF at = widget->mapTo(this, move->position().toPoint());
        emit MouseMove(buttonCode(move->buttons()), shiftCode(move->modifiers()), float(pxToTwips(at.x())),
                       float(pxToTwips(at.y())));
    } else if (widget && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (m_toolTipText.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_toolTipText, this);
        // Consuming the event keeps the view's own item tooltips from ever appearing. An empty
        // text hides any tooltip that is showing.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void ResultGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Skips changes made while showCurrent, bind or focusInEvent hold the guard, and skips a
    // cleared current index.
    if (m_settingCurrent || !current.isValid())
        return;
    m_row = current.row() + 1;
    // Only a column change updates m_col. A row move, or a first current cell, keeps the grid's
    // column, even when viewColumn showed another column in place of a hidden one.
    if (previous.isValid() && current.column() != previous.column())
        m_col = m_model.gridColumn(current.column());
    emit RowColChange();
}

void ResultGrid::focusInEvent(QFocusEvent *event)
{
    // Taking the focus does not make a data row current when none is.
    const bool noCurrentRow = m_row == 0;
    // QTableView::focusInEvent can make a cell current when there is none. The guard keeps that
    // from reaching m_row, and clearCurrentIndex then undoes it.
    m_settingCurrent = m_settingCurrent || noCurrentRow;
    QTableView::focusInEvent(event);
    if (noCurrentRow) {
        selectionModel()->clearCurrentIndex();
        m_settingCurrent = false;
    }
}

void ResultGrid::applyColumnWidths()
{
    // A column of width 0 leaves the model (and so the view and the screen reader); a
    // change of that resets the model, which calls this again.
    std::array<bool, ResultGridModel::kColumns> shown{};
    for (int c = 0; c < Cols(); ++c)
        shown[c] = m_colWidth[c] > 0;
    m_model.setShown(shown);
    for (int c = 0; c < Cols(); ++c)
        if (const int section = m_model.modelColumn(c); section >= 0)
            setColumnWidth(section, twipsToPx(m_colWidth[c]));
}

void ResultGrid::applyRowHeight()
{
    // The same height applies to the header and the data rows, so RowHeight is equal for row 0 and
    // the others.
    const int height = fontMetrics().height() + 6;
    // Lowering the minimum lets the default size go below the header's own minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void ResultGrid::showCurrent()
{
    m_settingCurrent = true;
    if (m_row == 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex index = m_model.index(m_row - 1, viewColumn(m_col));
        // The empty row of an unbound grid is current but not highlighted.
        const auto command = m_model.rows() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                            : QItemSelectionModel::Clear;
        selectionModel()->setCurrentIndex(index, command);
        scrollTo(index);
    }
    m_settingCurrent = false;
}

bool ResultGrid::hasRow(int row) const
{
    return row >= 0 && row < Rows();
}

bool ResultGrid::hasCol(int col) const
{
    return col >= 0 && col < Cols();
}

int ResultGrid::viewColumn(int col) const
{
    // The view keeps its current cell in a shown column; the grid still reports col.
    const int section = m_model.modelColumn(col);
    // A hidden column falls back to section 0.
    return section >= 0 ? section : 0;
}

} // namespace morvessa
