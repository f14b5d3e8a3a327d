// The look that every program's windows share: the font, message boxes that
// tests can replace, and the few building blocks that windows placed by pixel
// are made of (labels, push buttons, bevelled panels).
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace common {

// The windows' font: a small sans-serif face with 13-pixel text at 8 points,
// "Liberation Sans" where installed, else the nearest the system has. Pixel
// positions of every window assume it.
QFont WindowFont(bool bold = false);

// A message box with one OK button. A window keeps one of these as a public
// member, set to ShowMessageBox, so that a test can record what would have
// been shown instead of blocking on a modal box.
using MessageFunction =
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)>;
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// A label at (x, y), sized to its text.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, bool bold = false);

// A push button with its object name, its caption as accessible name, and
// neither default nor auto-default (Enter presses it only when the caller
// makes it the default button).
QPushButton* AddButton(QWidget* parent, const char* objectName, const QString& caption, const QRect& geometry);

// A panel whose edge is drawn as up to two one-pixel bevels, outer then inner,
// on a background of the given colour (invalid: the window's own). Returns the
// widget that holds the panel's controls: the inner bevel, one pixel inside
// the panel, when there is one, else the panel itself.
enum class Bevel { None, Raised, Lowered };
QWidget* AddPanel(QWidget* parent, const char* objectName, const QRect& geometry, Bevel outer,
                  Bevel inner = Bevel::None, const QColor& background = QColor());

// Moves a top-level window to the middle of the screen it is on.
void CentreOnScreen(QWidget& window);

}  // namespace common
