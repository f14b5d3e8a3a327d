// The small tool bar of the keyboard and RAM instruments: a strip 28 pixels
// high across the top of the window holding 23 x 22 picture buttons with
// hints, and separators between groups.
#pragma once

#include <QString>

class QFrame;
class QToolButton;
class QWidget;

namespace diagbench {

enum class InstrumentPicture { Start, Stop, Exit, Test1, Test2, Test3 };

// The strip across the top of window, width pixels wide.
QFrame* AddInstrumentToolBar(QWidget* window, int width);
// A picture button at x in the strip; its hint is also its accessible name.
QToolButton* AddToolButton(QFrame* bar, const char* objectName, int x, InstrumentPicture picture, const QString& hint);
// A separator at x; returns the x of the next button.
int AddToolSeparator(QFrame* bar, int x);

}  // namespace diagbench
