/*
 * TGauge is a progress bar that paints its filled part and the percentage text. The setters keep
 * the range in order and the position inside it. Changed updates the accessible description and
 * repaints at once, but only when the whole percent shown changes.
 */
#include "diagbench/shell/Gauge.h"

#include <QPainter>
#include <algorithm>

namespace diagbench {

TGauge::TGauge(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleDescription(QStringLiteral("0%"));
}

void TGauge::SetMinimum(int value)
{
    // The bounds never cross: SetMinimum(20) with a maximum of 10 gives a minimum of 10.
    // SetMaximum likewise never goes below the minimum.
    min_ = std::min(value, max_);
    Changed();
}

void TGauge::SetMaximum(int value)
{
    max_ = std::max(value, min_);
    Changed();
}

void TGauge::SetPosition(int value)
{
    pos_ = value;
    Changed();
}

int TGauge::Percent() const
{
    // An empty range, with maximum equal to minimum, shows 0% instead of dividing by zero.
    if (max_ <= min_) return 0;
    // The 64-bit product cannot overflow, and the result truncates. For example, 0..224 at
    // position 112 gives 50%, and at position 1 gives 0%.
    return static_cast<int>(100LL * (pos_ - min_) / (static_cast<long long>(max_) - min_));
}

void TGauge::Changed()
{
    pos_ = std::clamp(pos_, min_, max_);
    const int percent = Percent();
    if (percent == shown_) return;
    shown_ = percent;
    setAccessibleDescription(QStringLiteral("%1%").arg(percent));
    if (isVisible()) repaint();  // at once: no event loop runs while a device command waits
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const int percent = Percent();
    // The width truncates as well: an inner width of 98 at 33% fills 32 pixels.
    const QRect filled(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    p.fillRect(filled, QColor(0, 0, 255));

    const QString text = QStringLiteral("%1%").arg(percent);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text);
    // Over the blue part the text is drawn in white, so it stays readable.
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace diagbench
