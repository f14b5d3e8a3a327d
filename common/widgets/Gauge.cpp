/*
 * Draws TGauge and exposes it to screen readers. Every setter records the old position and goes
 * through Changed, which clamps the position, raises an accessibility value event when it moved,
 * and repaints synchronously only when the whole percentage changes. A factory installed by the
 * first gauge constructed maps each TGauge to a GaugeAccessible that reads the gauge's own
 * getters.
 */
#include "common/widgets/Gauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace common {

namespace {

QString PercentText(int percent)
{
    return QStringLiteral("%1%").arg(percent);
}

// What a screen reader sees: a progress bar named by the gauge's caption,
// with its range and position as values and the percentage as value text.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return PercentText(Gauge()->Percent());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Gauge()->Position(); }
    void setCurrentValue(const QVariant&) override {}  // shows progress; nobody sets it from outside
    QVariant maximumValue() const override { return Gauge()->Maximum(); }
    QVariant minimumValue() const override { return Gauge()->Minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    TGauge* Gauge() const { return static_cast<TGauge*>(widget()); }
};

QAccessibleInterface* GaugeFactory(const QString&, QObject* object)
{
    if (auto* gauge = qobject_cast<TGauge*>(object)) return new GaugeAccessible(gauge);
    return nullptr;
}

}  // namespace

TGauge::TGauge(const GaugeStyle& style, QWidget* parent) : QWidget(parent), style_(style)
{
    // A function-local static runs installFactory only on the first construction, so later gauges
    // do not install the factory again.
    static const bool factoryInstalled = (QAccessible::installFactory(&GaugeFactory), true);
    (void)factoryInstalled;
    // The gauge fills its whole rectangle in paintEvent, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMinimum(int value)
{
    const int old = pos_;
    // Clamping against the other bound keeps min <= max: setting the minimum to 150 while the
    // maximum is 100 gives a minimum of 100.
    min_ = std::min(value, max_);
    Changed(old);
}

void TGauge::SetMaximum(int value)
{
    const int old = pos_;
    max_ = std::max(value, min_);
    Changed(old);
}

void TGauge::SetPosition(int value)
{
    const int old = pos_;
    pos_ = value;
    Changed(old);
}

int TGauge::Percent() const
{
    if (max_ <= min_) return 0;
    // The sum is computed in 64 bits so that a wide range does not overflow: min 0, max 300 and
    // position 200 give 20000 / 300 = 66.
    return static_cast<int>(100LL * (pos_ - min_) / (static_cast<long long>(max_) - min_));
}

void TGauge::Changed(int oldPosition)
{
    pos_ = std::clamp(pos_, min_, max_);
    if (pos_ != oldPosition && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, pos_);
        QAccessible::updateAccessibility(&event);
    }
    const int percent = Percent();
    // shown_ starts at 0, matching the initial 0%, so moves that leave the whole percent unchanged
    // cost no paint: with a range of 0..1000, positions 1 to 9 all show 0%.
    if (percent == shown_) return;
    shown_ = percent;
    if (isVisible()) repaint();  // at once: no event loop runs while a device link waits
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const int percent = Percent();
    // The filled width scales with the percent: an inner width of 198 at 50% fills 99 pixels.
    const QRect filled(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    p.fillRect(filled, style_.fill);

    const QString text = PercentText(percent);
    QFont f = font();
    f.setBold(style_.boldPercent);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text);
    // Over the filled part the text is drawn in white, so it stays readable.
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace common
