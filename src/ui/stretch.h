#pragma once
// Controls laid out at fixed places that follow their window when the user resizes it:
// each moves and grows by given shares of the window's growth beyond its laid-out size.
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace morvessa {

class Stretch {
public:
    // laidOut: the window's client size the controls' places were laid out for.
    explicit Stretch(QSize laidOut) : m_laidOut(laidOut) {}

    // control's place now is its laid-out one; as the window grows by (dw, dh) it moves by
    // (x * dw, y * dh) and grows by (w * dw, h * dh). A window smaller than laid out
    // shrinks it alike, never below a few pixels.
    void add(QWidget *control, double x, double y, double w, double h);
    // The same for a control placed for the window's client size `now`.
    void add(QWidget *control, double x, double y, double w, double h, QSize now);
    // Places every control for the window's client size `size`.
    void apply(QSize size) const;

private:
    struct Control {
        QWidget *widget;
        QRect laidOut;
        double x, y, w, h;
    };
    QSize m_laidOut;
    std::vector<Control> m_controls;
};

} // namespace morvessa
