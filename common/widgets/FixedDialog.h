// The frame of the programs' windows: fixed size, single border, a title bar
// with the close box only (or with no buttons at all), the common font.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QMainWindow;

namespace common {

enum class TitleButtons { CloseOnly, None };

// Gives a top-level window (a dialog or a main window) the frame above and
// the common font; the window keeps its kind (dialog or main window).
void SetFixedFrame(QWidget& window, TitleButtons buttons = TitleButtons::CloseOnly);

// Fixes a main window's size so that the area below its menu bar is client
// (tool bars, status bar and the central widget share it). Call it after the
// menu bar is built.
void FixClientSize(QMainWindow& window, QSize client);

// A dialog of fixed client size: the secondary windows of every program
// (settings, instruments, about boxes) derive from it and
// place their controls by pixel. objectName is the window's name in the
// program (tests and accessibility tools find it by that name).
class FixedDialog : public QDialog {
    Q_OBJECT
public:
    FixedDialog(const char* objectName, const QString& caption, QSize client, QWidget* parent = nullptr,
                TitleButtons buttons = TitleButtons::CloseOnly);
};

}  // namespace common
