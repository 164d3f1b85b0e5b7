/*
 * Draws one horizontal bar for each spread row, scaled against the highest rate among all rows,
 * with its key on the left and its rate text on the right. barRect() is the only layout rule:
 * paintEvent draws from it, and barAt() reads it back for clicks and tooltips, so a change there
 * moves all three together.
 */
#include "ui/research/barchart.h"

#include "research/tabular.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace morvessa {

namespace {

constexpr int kBarHeight = 18, kGap = 4, kLabelWidth = 110, kMargin = 6;

QString keyText(const SpreadRow &row)
{
    // An empty key still gets a visible label.
    return row.key.isEmpty() ? QStringLiteral("（無）") : QString::fromUtf8(row.key);
}

} // namespace

BarChart::BarChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("分布圖"));
}

void BarChart::setRows(std::vector<SpreadRow> rows)
{
    m_rows = std::move(rows);
    updateGeometry();
    update();
}

QSize BarChart::sizeHint() const
{
    // For 10 rows: 2*6 + 10*(18+4) = 232 pixels high.
    return {360, 2 * kMargin + int(m_rows.size()) * (kBarHeight + kGap)};
}

QRect BarChart::barRect(int row) const
{
    double most = 0;
    for (const SpreadRow &r : m_rows)
        most = std::max(most, r.rate());
    // With width 400, room is 400-110-12-60 = 218, and a row at half the top rate gets 109 pixels.
    // The extra 60 pixels stay free past the longest bar, where paintEvent writes the rate.
    const int room = std::max(1, width() - kLabelWidth - 2 * kMargin - 60);
    // Bars are at least 1 pixel long. Every bar is 1 pixel when the highest rate is 0.
    const int length = most > 0 ? std::max(1, int(room * m_rows[std::size_t(row)].rate() / most)) : 1;
    return {kMargin + kLabelWidth, kMargin + row * (kBarHeight + kGap), length, kBarHeight};
}

int BarChart::barAt(const QPoint &point) const
{
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const QRect bar = barRect(row);
        // Only the height is tested, so a point over the label or beside the bar still picks its
        // row. The 4-pixel gaps between rows pick none.
        if (point.y() >= bar.top() && point.y() <= bar.bottom())
            return row;
    }
    return -1;
}

void BarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const SpreadRow &r = m_rows[std::size_t(row)];
        const QRect bar = barRect(row);
        painter.setPen(palette().text().color());
        painter.drawText(QRect(kMargin, bar.top(), kLabelWidth - kMargin, kBarHeight),
                         Qt::AlignRight | Qt::AlignVCenter, keyText(r));
        painter.fillRect(bar, QColor(0xB2, 0x22, 0x22));
        painter.drawText(QRect(bar.right() + kMargin, bar.top(), 200, kBarHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(rateText(r.rate())));
    }
}

void BarChart::mousePressEvent(QMouseEvent *event)
{
    const int row = barAt(event->position().toPoint());
    if (row >= 0)
        emit barClicked(row);
}

bool BarChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = barAt(help->pos());
        if (row >= 0) {
            const SpreadRow &r = m_rows[std::size_t(row)];
            QToolTip::showText(help->globalPos(), QStringLiteral("%1：%2 筆、%3 處；資料集中 %4 筆")
                                                      .arg(keyText(r))
                                                      .arg(r.records)
                                                      .arg(r.occurrences)
                                                      .arg(r.collectionRecords));
        } else {
            QToolTip::hideText();
        }
        // A tooltip event counts as handled whether or not a bar was under the pointer.
        return true;
    }
    return QWidget::event(event);
}

} // namespace morvessa
