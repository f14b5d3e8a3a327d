// The parts every main window is built of: the menu bar with its named menus
// and items, and the status bar under the client area.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QIcon;
class QWidget;
class QMainWindow;
class QMenu;
class QObject;
class QStatusBar;

namespace common {

// Names the window, sets its caption and icon, and gives it the fixed frame
// with the close box only.
void FrameMainWindow(QMainWindow& window, const char* name, const QString& title, const QIcon& icon);

// The window's central widget ("ClientArea"), where its controls are placed by pixel.
QWidget* AddClientArea(QMainWindow& window);

// A menu on the window's menu bar ("MainMenu"); the menu and the action that
// opens it both carry name, so tests and screen readers find either.
QMenu* AddMenu(QMainWindow& window, const char* name, const QString& text);

// An item of menu, named, whose triggering calls handler for as long as
// context lives.
QAction* AddMenuItem(QMenu* menu, const char* name, const QString& text, QObject* context,
                     std::function<void()> handler);

// The window's status bar ("StatusBar"), height pixels high, without a size grip.
QStatusBar* AddStatusBar(QMainWindow& window, int height);

}  // namespace common
