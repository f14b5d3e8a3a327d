/*
 * Assembles a main window from named parts: the frame, the central client widget, the menus and
 * their items, and the status bar. Each part gets an object name so that tests find it, and the
 * window takes ownership of each part it is given.
 */
#include "common/widgets/MainFrame.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"

namespace common {

void FrameMainWindow(QMainWindow& window, const char* name, const QString& title, const QIcon& icon)
{
    window.setObjectName(QString::fromLatin1(name));
    window.setWindowTitle(title);
    window.setWindowIcon(icon);
    SetFixedFrame(window);
}

QWidget* AddClientArea(QMainWindow& window)
{
    auto* central = new QWidget(&window);
    central->setObjectName(QStringLiteral("ClientArea"));
    window.setCentralWidget(central);
    return central;
}

QMenu* AddMenu(QMainWindow& window, const char* name, const QString& text)
{
    // menuBar() creates the bar on first use, so the first AddMenu builds it and later calls reuse
    // it; the name is set again each time.
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    QMenu* menu = bar->addMenu(text);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    menu->setFont(WindowFont());
    return menu;
}

QAction* AddMenuItem(QMenu* menu, const char* name, const QString& text, QObject* context,
                     std::function<void()> handler)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    // The handler is moved into the lambda. Connecting with context as the receiver drops the link
    // when context is destroyed.
    QObject::connect(action, &QAction::triggered, context, [handler = std::move(handler)] { handler(); });
    return action;
}

QStatusBar* AddStatusBar(QMainWindow& window, int height)
{
    auto* status = new QStatusBar(&window);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setFixedHeight(height);
    status->setSizeGripEnabled(false);
    status->setAccessibleName(QStringLiteral("Строка состояния"));
    window.setStatusBar(status);
    return status;
}

}  // namespace common
