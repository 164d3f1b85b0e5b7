#pragma once
// The spread as bars, drawn with QPainter: one bar a key, as long as its records found per
// 10,000 records of the collection with that key; clicking a bar chooses its key.
#include "research/spread.h"

#include <QWidget>

#include <vector>

namespace morvessa {

class BarChart : public QWidget {
    Q_OBJECT
public:
    explicit BarChart(QWidget *parent = nullptr);
    void setRows(std::vector<SpreadRow> rows);
    // The bar under a point of the widget; -1: none.
    int barAt(const QPoint &point) const;
    QSize sizeHint() const override;

signals:
    void barClicked(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect barRect(int row) const;
    std::vector<SpreadRow> m_rows;
};

} // namespace morvessa
