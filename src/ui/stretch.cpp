/*
 * Each control stores the place it would have at the laid-out window size. apply offsets that
 * place by the control's shares of the window's growth, rounds each product, and keeps width and
 * height at least kSmallest pixels. The second add reverses that offset for a control already
 * placed at another size. For example, laid out at 400 wide, now at 500, with w 0.5, a width of
 * 200 is stored as 150, and apply at 500 gives 200 again.
 */
#include "ui/stretch.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace morvessa {

namespace {
constexpr int kSmallest = 24; // pixels a control keeps however small the window
}

void Stretch::add(QWidget *control, double x, double y, double w, double h)
{
    m_controls.push_back({control, control->geometry(), x, y, w, h});
}

void Stretch::add(QWidget *control, double x, double y, double w, double h, QSize now)
{
    const int dw = now.width() - m_laidOut.width();
    const int dh = now.height() - m_laidOut.height();
    const QRect r = control->geometry();
    m_controls.push_back({control,
                          QRect(r.x() - int(std::lround(x * dw)), r.y() - int(std::lround(y * dh)),
                                r.width() - int(std::lround(w * dw)), r.height() - int(std::lround(h * dh))),
                          x, y, w, h});
}

void Stretch::apply(QSize size) const
{
    const int dw = size.width() - m_laidOut.width();
    const int dh = size.height() - m_laidOut.height();
    for (const Control &c : m_controls) {
        const QRect r = c.laidOut;
        // Only the size is clamped, so a position can still become negative in a small window.
        c.widget->setGeometry(r.x() + int(std::lround(c.x * dw)), r.y() + int(std::lround(c.y * dh)),
                              std::max(kSmallest, r.width() + int(std::lround(c.w * dw))),
                              std::max(kSmallest, r.height() + int(std::lround(c.h * dh))));
    }
}

} // namespace morvessa
