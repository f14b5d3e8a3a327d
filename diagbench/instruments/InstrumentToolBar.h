// The tool bars of the instrument windows: 23 x 22 picture buttons with hints
// (pictures drawn at run time, one style for every window) and separators
// between groups, on one of two strips 28 pixels high across the top of the
// window.
#pragma once

#include <QString>

class QFrame;
class QToolButton;
class QWidget;

namespace diagbench {

enum class InstrumentPicture { Start, Stop, Exit, Test1, Test2, Test3 };

// The strip across the top of window, width pixels wide (RAM).
QFrame* AddInstrumentToolBar(QWidget* window, int width);
// The frame of the indicator and timer windows: a sunken dock across the top
// of window holding a raised bar barWidth pixels wide, and a sunken bevel
// over the rest of the window. Returns the bar.
QFrame* AddDockedToolBar(QWidget* window, int barWidth);
// The keyboard window's bar: docked across the top of window, 28 pixels high
// and window wide, and dragged off by its handle it floats in a little window
// of its own until it is dragged back. Returns the strip, barWidth wide, that
// holds the buttons.
QFrame* AddFloatingToolBar(QWidget* window, int barWidth);
// A picture button at x in the strip, centred in its height; its hint is also
// its accessible name. It never takes the focus: keys go to the window.
QToolButton* AddToolButton(QFrame* bar, const char* objectName, int x, InstrumentPicture picture, const QString& hint);
// A separator at x; returns the x of the next button.
int AddToolSeparator(QFrame* bar, int x);

// Start, Stop, a separator and Exit: the buttons of a window with one
// operation. Stop starts disabled.
struct StartStopExit {
    QToolButton* start = nullptr;
    QToolButton* stop = nullptr;
    QToolButton* exit = nullptr;
    // Idle: Start and Exit on, Stop off; while the operation runs, the reverse.
    void Enable(bool idle);
};
StartStopExit AddStartStopExit(QFrame* bar);

}  // namespace diagbench
