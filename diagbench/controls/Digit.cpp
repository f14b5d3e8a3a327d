/*
 * Lays out and paints a seven-segment digit with its decimal point and keeps the eight segment
 * states. Every change asks for a repaint and notifies assistive technology.
 */
#include "diagbench/controls/Digit.h"

#include <QAccessible>
#include <QPainter>

#include "diagbench/controls/ControlAccessibility.h"

namespace diagbench {

DigitGeometry DigitLayout(int width, int height)
{
    DigitGeometry g;
    // For a 100×90 widget: w9 = 90, s = 18, h = 10. So A covers x 18..71 and y 1..9, and the point
    // H takes x 92..97.
    g.w9 = (width / 10) * 9;
    // Below 10 pixels wide, s is 0 and the seven body segments come out empty, so only the
    // background and H can be drawn.
    g.s = g.w9 / 5;
    g.h = height / 9;
    const int s = g.s, h = g.h, w9 = g.w9;
    g.background = {1, 1, width, height};
    g.segments = {{
        {Segment::A, {s, 1, 4 * s, h}},
        {Segment::G, {s, 4 * h, 4 * s, 5 * h}},
        {Segment::D, {s, 8 * h, 4 * s, 9 * h}},
        {Segment::F, {1, h, s + 1, 4 * h}},
        {Segment::B, {4 * s, h, 5 * s, 4 * h}},
        {Segment::E, {1, 5 * h, s + 1, 8 * h}},
        {Segment::C, {4 * s, 5 * h, 5 * s, 8 * h}},
        {Segment::H, {w9 + 2, 8 * h, width - 2, 9 * h}},
    }};
    return g;
}

TDigit::TDigit(QWidget* parent) : QWidget(parent)
{
    // Registered before the widget is used, so Qt asks the factory when it first needs this
    // digit's accessible interface.
    InstallControlAccessibility();
    resize(100, 100);
}

void TDigit::SetLit(Segment segment, bool lit)
{
    segments_[static_cast<int>(segment)] = lit;
    Changed();
}

void TDigit::SetBG_Color(const QColor& colour)
{
    bgColor_ = colour;
    Changed();
}

void TDigit::SetSet_Color(const QColor& colour)
{
    setColor_ = colour;
    Changed();
}

void TDigit::SetReset_Color(const QColor& colour)
{
    resetColor_ = colour;
    Changed();
}

QString TDigit::LitSegments() const
{
    QString letters;
    // Index i maps to letter 'A' + i, which holds because Segment lists A through H in that order.
    for (int i = 0; i < 8; ++i)
        if (segments_[i]) letters += QChar(u'A' + i);
    return letters;
}

void TDigit::Changed()
{
    update();
    NotifyShownChanged(this, LitSegments());
}

void TDigit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const DigitGeometry g = DigitLayout(width(), height());
    auto fill = [&](const PixelRect& r, const QColor& colour) {
        // PixelRect ends are exclusive, so x2 - x1 is exactly the QRect width; empty blocks are
        // skipped.
        if (!r.Empty()) painter.fillRect(QRect(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1), colour);
    };
    fill(g.background, bgColor_);
    // Painted in the geometry's order, so overlaps resolve as DigitLayout documents.
    for (const auto& block : g.segments) fill(block.rect, Lit(block.segment) ? setColor_ : resetColor_);
}

bool SetSegments(QObject* digit, uint8_t pattern)
{
    auto* d = qobject_cast<TDigit*>(digit);
    if (!d) return false;
    // Each setter repaints and notifies on its own, so one pattern makes eight requests. Qt merges
    // the update calls, but each setter may still send accessibility events. For example, 06h
    // lights F and B, and LitSegments then reads "BF".
    d->SetSeg_A(pattern & 0x01);
    d->SetSeg_F(pattern & 0x02);
    d->SetSeg_B(pattern & 0x04);
    d->SetSeg_G(pattern & 0x08);
    d->SetSeg_E(pattern & 0x10);
    d->SetSeg_C(pattern & 0x20);
    d->SetSeg_D(pattern & 0x40);
    d->SetSeg_H(pattern & 0x80);
    return true;
}

}  // namespace diagbench
