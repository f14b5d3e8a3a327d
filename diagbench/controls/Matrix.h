// TMatrix: one character as a grid of 5 x 8 square dots, in the manner of a
// dot-matrix display: lit dots, dark dots and a background in their own colours.
// It draws a fixed set of 64 patterns and reports a click through OnClick.
#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <cstdint>

#include "diagbench/controls/Digit.h"

namespace diagbench {

// Eight rows from the top; in a row, bit 10h is the leftmost dot and 01h the
// rightmost, a set bit a lit dot.
using DotPattern = std::array<uint8_t, 8>;

// One line of the character table: the pattern and the Windows-1251 codes that
// show it (a Cyrillic capital that looks like a Latin one shares its pattern).
struct MatrixGlyph {
    std::array<uint8_t, 2> codes;
    int codeCount;
    DotPattern rows;
};
extern const std::array<MatrixGlyph, 64> kMatrixGlyphs;

// The pattern a code shows; every code not in the table shows the blank of 20h.
const DotPattern& MatrixPattern(uint8_t code);

// Only the width decides the dot size; the grid starts at (0, 0), one pixel
// outside the background, and is 5 cell + 4 gap wide and 8 cell + 7 gap high.
struct MatrixGeometry {
    int cell = 0;
    int gap = 0;
    PixelRect background{};
    PixelRect Dot(int row, int column) const
    {
        const int x = column * (cell + gap), y = row * (cell + gap);
        return {x, y, x + cell, y + cell};
    }
};
MatrixGeometry MatrixLayout(int width, int height);

class TMatrix : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor BG_Color READ BG_Color WRITE SetBG_Color)
    Q_PROPERTY(QColor Set_Color READ Set_Color WRITE SetSet_Color)
    Q_PROPERTY(QColor Reset_Color READ Reset_Color WRITE SetReset_Color)
    Q_PROPERTY(uchar Sym READ Sym WRITE SetSym)
public:
    explicit TMatrix(QWidget* parent = nullptr);

    QColor BG_Color() const { return bgColor_; }
    QColor Set_Color() const { return setColor_; }
    QColor Reset_Color() const { return resetColor_; }
    // The character shown, one Windows-1251 byte.
    uint8_t Sym() const { return sym_; }

    // Every write stores the value and asks for a repaint, whether or not it changed.
    void SetBG_Color(const QColor& colour);
    void SetSet_Color(const QColor& colour);
    void SetReset_Color(const QColor& colour);
    void SetSym(uint8_t code);

    // Sym as text: the character its code stands for in Windows-1251.
    QString SymText() const;

    QSize sizeHint() const override { return {34, 55}; }

signals:
    // A click on the control (pressed and released over it with the left button).
    void OnClick(diagbench::TMatrix* sender);

protected:
    virtual void Click();
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Changed();

    QColor bgColor_{0, 0, 0};
    QColor setColor_{0, 128, 0};
    QColor resetColor_{128, 128, 128};
    uint8_t sym_ = ' ';
    bool pressed_ = false;
};

}  // namespace diagbench
