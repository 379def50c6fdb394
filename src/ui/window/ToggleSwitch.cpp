/*
 * Adds a size, a hit area and the drawing to QAbstractButton, which supplies the clicks, keys and
 * checked state; paintEvent derives the picture from the current state and keeps none of its own.
 */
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

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // At 44 by 24 the track is 39 by 19 with a radius of 9.5, which makes its ends half circles.
    const QRectF track = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor fill = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    if (!isEnabled())
        fill.setAlpha(90);
    p.setPen(QPen(pal.color(QPalette::Shadow).lighter(on ? 100 : 150), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    const qreal d = track.height() - 4;
    // In that 44 by 24 switch the knob is 15 wide and starts at x 4.5 when off and 24.5 when on, 2
    // inside the track either way.
    const QRectF knob(on ? track.right() - d - 2 : track.left() + 2, track.top() + 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    p.drawEllipse(knob);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}
