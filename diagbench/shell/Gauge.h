// The progress gauge of a result row: a bar with a thin border, white
// background, blue fill and the percentage centred on it. It repaints at once
// whenever the shown percentage changes, because device commands move it from
// inside waits in which no events are handled.
#pragma once

#include <QWidget>

#include "diagbench/link/MKClassUnit.h"

namespace diagbench {

class TGauge : public QWidget, public ProgressGauge {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    void SetMinimum(int value) override;
    void SetMaximum(int value) override;
    void SetPosition(int value) override;

    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    int Position() const { return pos_; }
    // Whole percent done: floor(100 * (position - minimum) / (maximum - minimum)).
    int Percent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();

    int min_ = 0, max_ = 100, pos_ = 0;
    int shown_ = 0;
};

}  // namespace diagbench
