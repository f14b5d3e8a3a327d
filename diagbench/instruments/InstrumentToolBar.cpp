/*
 * Draws the six button pictures into transparent 16 x 16 pixmaps at run time and builds the strip
 * that holds a window's buttons. The strip is one of three kinds: a plain raised strip, a raised
 * bar inside a sunken dock above a sunken bevel, or a tool bar in an embedded main window that can
 * float. Buttons and separators are then placed at given x positions in whichever strip was
 * returned. Each button centres itself on the strip's height as it is when the button is added, so
 * the strip must be sized first. StartStopExit lays out the usual three buttons and switches them
 * together.
 */
#include "diagbench/instruments/InstrumentToolBar.h"

#include <QFrame>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

namespace diagbench {
namespace {

// The pictures are drawn at run time, 16 x 16.
QIcon Draw(InstrumentPicture picture)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The play triangle points right; Start and the three Test pictures share it.
    auto triangle = [&](const QColor& colour) {
        QPainterPath path;
        path.moveTo(3, 2);
        path.lineTo(13, 8);
        path.lineTo(3, 14);
        path.closeSubpath();
        p.fillPath(path, colour);
        p.setPen(QColor(0, 64, 0));
        p.drawPath(path);
    };
    switch (picture) {
    case InstrumentPicture::Start: triangle(QColor(0, 160, 0)); break;
    case InstrumentPicture::Stop:
        p.fillRect(QRect(3, 3, 10, 10), QColor(200, 0, 0));
        p.setPen(QColor(96, 0, 0));
        p.drawRect(QRect(3, 3, 10, 10));
        break;
    case InstrumentPicture::Exit:
        p.setPen(QPen(QColor(96, 64, 0), 1.5));
        // Exit: a brown rectangle with a blue arrow that runs out across its right edge and points
        // right, its two heads meeting at (14, 8).
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawLine(QPointF(11, 5), QPointF(14, 8));
        p.drawLine(QPointF(11, 11), QPointF(14, 8));
        break;
    case InstrumentPicture::Test1:
    case InstrumentPicture::Test2:
    case InstrumentPicture::Test3: {
        triangle(QColor(0, 160, 0));
        QFont font;
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        // Relies on Test1, Test2 and Test3 being declared in a row, so that Test2 gives 2; the
        // digit goes in the lower right, over the triangle.
        const int n = static_cast<int>(picture) - static_cast<int>(InstrumentPicture::Test1) + 1;
        p.drawText(QRect(8, 7, 8, 9), Qt::AlignCenter, QString::number(n));
        break;
    }
    }
    return QIcon(pixmap);
}

}  // namespace

// Just the 28-pixel strip, with no dock or bevel; buttons added to it sit at y = (28 - 22) / 2 =
// 3.
QFrame* AddInstrumentToolBar(QWidget* window, int width)
{
    auto* bar = new QFrame(window);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setAccessibleName(QStringLiteral("Панель инструментов"));
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setGeometry(0, 0, width, 28);
    return bar;
}

// The bar sits 2 pixels inside the dock's frame and is 24 high, so its buttons land at y = 1. The
// bevel covers everything below the dock: in a window 384 high it is 356 high.
QFrame* AddDockedToolBar(QWidget* window, int barWidth)
{
    auto* dock = new QFrame(window);
    dock->setObjectName(QStringLiteral("Dock"));
    dock->setFrameStyle(QFrame::Box | QFrame::Sunken);
    dock->setGeometry(0, 0, window->width(), 28);
    auto* bar = new QFrame(dock);
    bar->setObjectName(QStringLiteral("Toolbar"));
    bar->setAccessibleName(QStringLiteral("Панель инструментов"));
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setGeometry(2, 2, barWidth, 24);
    auto* bevel = new QFrame(window);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(0, 28, window->width(), window->height() - 28);
    return bar;
}

QFrame* AddFloatingToolBar(QWidget* window, int barWidth)
{
    // Docking and floating are a main window's: an embedded one is the dock.
    auto* dock = new QMainWindow(window, Qt::Widget);
    dock->setObjectName(QStringLiteral("Dock"));
    dock->setGeometry(0, 0, window->width(), 28);
    auto* toolBar = new QToolBar(QStringLiteral("Панель инструментов"), dock);
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setAccessibleName(QStringLiteral("Панель инструментов"));
    toolBar->setAllowedAreas(Qt::TopToolBarArea);
    toolBar->setMovable(true);
    toolBar->setFloatable(true);
    toolBar->setFixedHeight(28);
    // Created without a parent; addWidget hands it to the tool bar. At 22 high, its buttons sit at
    // y = 0.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("Buttons"));
    bar->setFixedSize(barWidth, 22);
    toolBar->addWidget(bar);
    dock->addToolBar(Qt::TopToolBarArea, toolBar);
    return bar;
}

QToolButton* AddToolButton(QFrame* bar, const char* objectName, int x, InstrumentPicture picture, const QString& hint)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(objectName));
    // The centring is worked out once, from the strip's height now: 28 gives 3, 24 gives 1, 22
    // gives 0.
    button->setGeometry(x, (bar->height() - 22) / 2, 23, 22);
    button->setIcon(Draw(picture));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

int AddToolSeparator(QFrame* bar, int x)
{
    auto* line = new QFrame(bar);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line is 2 pixels wide, 2 to the right of x; with x = 48 it covers 50 and 51 and the next
    // button starts at 54.
    line->setGeometry(x + 2, (bar->height() - 20) / 2, 2, 20);
    return x + 6;
}

// True means idle. Start and Exit are disabled while the operation runs, so neither can be pressed
// in the middle of it.
void StartStopExit::Enable(bool idle)
{
    start->setEnabled(idle);
    exit->setEnabled(idle);
    stop->setEnabled(!idle);
}

StartStopExit AddStartStopExit(QFrame* bar)
{
    StartStopExit buttons;
    // Start at 2 and Stop at 25 are one button width (23) apart, so they touch. Exit comes after
    // the separator at 54, and its right edge is at 77.
    buttons.start = AddToolButton(bar, "StartButton", 2, InstrumentPicture::Start, QStringLiteral("Запустить"));
    buttons.stop = AddToolButton(bar, "StopButton", 25, InstrumentPicture::Stop, QStringLiteral("Остановить"));
    const int next = AddToolSeparator(bar, 48);
    buttons.exit = AddToolButton(bar, "ExitButton", next, InstrumentPicture::Exit, QStringLiteral("Выход"));
    // No operation runs yet; the caller's Enable switches the buttons from here on.
    buttons.stop->setEnabled(false);
    return buttons;
}

}  // namespace diagbench
