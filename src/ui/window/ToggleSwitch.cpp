#include "ui/window/ToggleSwitch.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!accessibleName.isEmpty()) {
        setAccessibleName(accessibleName);
        setToolTip(accessibleName);
    }
}

QSize ToggleSwitch::sizeHint() const
{
    // The switch grows with the font: a font height of 20 gives 44 by 24, and the lower bound of
    // 16 gives 36 by 20.
    const int h = qMax(16, fontMetrics().height());
    return {2 * h + 4, h + 4};
}

// The corners outside the rounded track accept clicks too.
bool ToggleSwitch::hitButton(const QPoint &pos) const { return rect().contains(pos); }

namespace {
QColor mixed(const QColor &a, const QColor &b, qreal share)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share,
                            a.greenF() + (b.greenF() - a.greenF()) * share,
                            a.blueF() + (b.blueF() - a.blueF()) * share);
}
}

// The colours come from the window's own background and text, not from roles such as Mid or
// Base that some styles leave close to the background: an off track half-way between the two
// and a white knob with a rim keep their contrast in light and dark palettes alike. The state
// shows by shape as well: an "on" switch carries a bar beside its knob, an "off" one a ring.
void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor window = pal.color(QPalette::Window);
    const QColor text = pal.color(QPalette::WindowText);
    const QRectF track = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor fill = on ? pal.color(QPalette::Highlight) : mixed(window, text, 0.45);
    QColor rim = mixed(window, text, 0.7);
    QColor knobColour = QColor(Qt::white);
    if (!isEnabled()) {
        fill = mixed(window, fill, 0.45);
        rim = mixed(window, rim, 0.5);
        knobColour = mixed(window, knobColour, 0.6);
    }
    p.setPen(QPen(rim, 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    const qreal d = track.height() - 4;
    const QRectF knob(on ? track.right() - d - 2 : track.left() + 2, track.top() + 2, d, d);
    p.setPen(QPen(mixed(fill, QColor(Qt::black), 0.35), 1));
    p.setBrush(knobColour);
    p.drawEllipse(knob);
    // The mark on the free side: a bar for on, a ring for off.
    const qreal free = on ? track.left() + 2 + d / 2 : track.right() - 2 - d / 2;
    const qreal cy = track.center().y();
    p.setPen(QPen(knobColour, qMax<qreal>(1.5, d / 8)));
    p.setBrush(Qt::NoBrush);
    if (on)
        p.drawLine(QPointF(free, cy - d / 4), QPointF(free, cy + d / 4));
    else {
        p.setPen(QPen(mixed(window, text, 0.9), qMax<qreal>(1.5, d / 8)));
        p.drawEllipse(QPointF(free, cy), d / 5, d / 5);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}
