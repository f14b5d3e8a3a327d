// TDigit: one position of a seven-segment indicator with its decimal point,
// drawn in three colours (lit segments, dark segments, background). It only
// draws; the indicator instrument sets its segments to mirror the register.
#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <cstdint>

class QObject;

namespace diagbench {

// A solid block covering x1 .. x2 - 1 and y1 .. y2 - 1; empty when x2 <= x1 or y2 <= y1.
struct PixelRect {
    int x1, y1, x2, y2;
    bool Empty() const { return x2 <= x1 || y2 <= y1; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

enum class Segment : uint8_t { A, B, C, D, E, F, G, H };

// Where a digit of the given size draws, in drawing order: the background
// first, then A, G, D, F, B, E, C, H (each later block covers the earlier).
struct DigitGeometry {
    int w9 = 0;  // the body's strip: nine tenths of the width
    int s = 0;   // width unit, the thickness of a vertical segment
    int h = 0;   // height unit
    PixelRect background{};
    struct Block {
        Segment segment;
        PixelRect rect;
    };
    std::array<Block, 8> segments{};
};
DigitGeometry DigitLayout(int width, int height);

class TDigit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Seg_A READ Seg_A WRITE SetSeg_A)
    Q_PROPERTY(bool Seg_B READ Seg_B WRITE SetSeg_B)
    Q_PROPERTY(bool Seg_C READ Seg_C WRITE SetSeg_C)
    Q_PROPERTY(bool Seg_D READ Seg_D WRITE SetSeg_D)
    Q_PROPERTY(bool Seg_E READ Seg_E WRITE SetSeg_E)
    Q_PROPERTY(bool Seg_F READ Seg_F WRITE SetSeg_F)
    Q_PROPERTY(bool Seg_G READ Seg_G WRITE SetSeg_G)
    Q_PROPERTY(bool Seg_H READ Seg_H WRITE SetSeg_H)
    Q_PROPERTY(QColor BG_Color READ BG_Color WRITE SetBG_Color)
    Q_PROPERTY(QColor Set_Color READ Set_Color WRITE SetSet_Color)
    Q_PROPERTY(QColor Reset_Color READ Reset_Color WRITE SetReset_Color)
public:
    explicit TDigit(QWidget* parent = nullptr);

    bool Seg_A() const { return Lit(Segment::A); }
    bool Seg_B() const { return Lit(Segment::B); }
    bool Seg_C() const { return Lit(Segment::C); }
    bool Seg_D() const { return Lit(Segment::D); }
    bool Seg_E() const { return Lit(Segment::E); }
    bool Seg_F() const { return Lit(Segment::F); }
    bool Seg_G() const { return Lit(Segment::G); }
    bool Seg_H() const { return Lit(Segment::H); }
    bool Lit(Segment segment) const { return segments_[static_cast<int>(segment)]; }

    // Every write stores the value and asks for a repaint, whether or not it changed.
    void SetSeg_A(bool lit) { SetLit(Segment::A, lit); }
    void SetSeg_B(bool lit) { SetLit(Segment::B, lit); }
    void SetSeg_C(bool lit) { SetLit(Segment::C, lit); }
    void SetSeg_D(bool lit) { SetLit(Segment::D, lit); }
    void SetSeg_E(bool lit) { SetLit(Segment::E, lit); }
    void SetSeg_F(bool lit) { SetLit(Segment::F, lit); }
    void SetSeg_G(bool lit) { SetLit(Segment::G, lit); }
    void SetSeg_H(bool lit) { SetLit(Segment::H, lit); }
    void SetLit(Segment segment, bool lit);

    QColor BG_Color() const { return bgColor_; }
    QColor Set_Color() const { return setColor_; }
    QColor Reset_Color() const { return resetColor_; }
    void SetBG_Color(const QColor& colour);
    void SetSet_Color(const QColor& colour);
    void SetReset_Color(const QColor& colour);

    // The lit segments as letters in the order A ... H ("AF"; empty when dark).
    QString LitSegments() const;

    QSize sizeHint() const override { return {100, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();

    std::array<bool, 8> segments_{};
    QColor bgColor_{0, 0, 0};
    QColor setColor_{0, 128, 0};
    QColor resetColor_{128, 128, 128};
};

// Sets all eight segments of a digit from the bits of pattern, a 1 bit lighting
// its segment: 01h A, 02h F, 04h B, 08h G, 10h E, 20h C, 40h D, 80h H. The
// indicator instrument looks its digits up by name, so the digit comes as a
// plain object; anything but a TDigit is left alone and gives false.
bool SetSegments(QObject* digit, uint8_t pattern);

}  // namespace diagbench
