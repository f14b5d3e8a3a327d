// TGauge: a horizontal progress bar with a thin border, white background, a
// fill of the program's colour and the whole percentage centred on it (bold
// where the program wants it).
//
// It repaints at once whenever the shown percentage changes, not through the
// event loop: device links move it from inside waits in which no events are
// handled. To assistive technology it is a progress bar: its accessible name
// (the caption the window gives it), minimum, maximum and current value, and
// the percentage as its value text.
#pragma once

#include <QColor>
#include <QWidget>

namespace common {

struct GaugeStyle {
    QColor fill;
    bool boldPercent = false;
};
// Diagbench's result rows, and the comparers' run gauges.
inline const GaugeStyle kDiagbenchGauge{QColor(0, 0, 255), false};
inline const GaugeStyle kComparerGauge{QColor(80, 160, 160), true};

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(const GaugeStyle& style, QWidget* parent = nullptr);

    // The range keeps minimum <= maximum; the position is clamped into it.
    void SetMinimum(int value);
    void SetMaximum(int value);
    void SetPosition(int value);

    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    int Position() const { return pos_; }
    // Whole percent done: floor(100 * (position - minimum) / (maximum - minimum)), 0 for an empty range.
    int Percent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed(int oldPosition);

    GaugeStyle style_;
    int min_ = 0, max_ = 100, pos_ = 0;
    int shown_ = 0;
};

}  // namespace common
