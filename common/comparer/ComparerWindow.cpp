/*
 * Free functions that build the parts both comparer main windows share. These are the menus wired
 * to the caller's commands, a painted chip icon, the hidden run label, gauge and Cancel button,
 * and the two-panel status bar. Each function returns the widgets it created, so the caller keeps
 * the pointers. The run controls start hidden; the caller shows them for a run and hides them
 * after it.
 */
#include "common/comparer/ComparerWindow.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>

#include "common/widgets/Look.h"
#include "common/widgets/MainFrame.h"

namespace common {

namespace {
constexpr int kStatusHeight = 19;
constexpr int kPortPanelWidth = 170;
}  // namespace

// Items are added in menu order, with a separator between "Настройка" and "Выход". Each command is
// moved into its own item.
ComparerMenu AddComparerMenu(QMainWindow& window, ComparerCommands commands)
{
    ComparerMenu m;
    m.ActionMM = common::AddMenu(window, "ActionMM", QStringLiteral("Действия"));
    m.CompareMM =
        common::AddMenuItem(m.ActionMM, "CompareMM", QStringLiteral("Сравнить"), &window, std::move(commands.compare));
    m.ReportMM =
        common::AddMenuItem(m.ActionMM, "ReportMM", QStringLiteral("Отчет"), &window, std::move(commands.report));
    m.NastrMM =
        common::AddMenuItem(m.ActionMM, "NastrMM", QStringLiteral("Настройка"), &window, std::move(commands.nastr));
    m.ActionMM->addSeparator();
    m.ExitMM = common::AddMenuItem(m.ActionMM, "ExitMM", QStringLiteral("Выход"), &window, std::move(commands.exit));
    m.HelpMM = common::AddMenu(window, "HelpMM", QStringLiteral("Справка"));
    m.ContentsMM = common::AddMenuItem(m.HelpMM, "ContentsMM", QStringLiteral("Содержание"), &window,
                                       std::move(commands.contents));
    m.AboutMM =
        common::AddMenuItem(m.HelpMM, "AboutMM", QStringLiteral("О программе"), &window, std::move(commands.about));
    return m;
}

void SetLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QIcon ChipIcon(const ChipPicture& chip)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(128, 128, 128));
    for (int i = 0; i < chip.pins; ++i) {
        // Pins sit pitch pixels apart from x or y 9. Example: pitch 4 and 4 pins give 9, 13, 17
        // and 21. Top pins span y 2–6 and bottom pins y 26–30, just outside the body, which covers
        // y 6–25.
        const int at = 9 + chip.pitch * i;
        p.drawLine(at, 2, at, 6);
        p.drawLine(at, 26, at, 30);
        // With pins on every side, the same positions are used as y coordinates for the left (x
        // 2–6) and right (x 26–30) pins.
        if (chip.pinsOnEverySide) {
            p.drawLine(2, at, 6, at);
            p.drawLine(26, at, 30, at);
        }
    }
    // The body is always 20 pixels high from (6, 6). Only its width comes from the picture, and
    // the caption is centred in it.
    const QRect body(6, 6, chip.bodyWidth, 20);
    p.fillRect(body, QColor(40, 40, 40));
    p.setPen(QColor(80, 160, 160));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(chip.fontPixels);
    font.setBold(true);
    p.setFont(font);
    p.drawText(body, Qt::AlignCenter, chip.caption);
    // The painter must finish before the pixmap is turned into an icon, so that every stroke is in
    // it.
    p.end();
    return QIcon(picture);
}

QLabel* AddRunLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(common::WindowFont(true));
    label->setGeometry(geometry);
    label->hide();
    return label;
}

common::TGauge* AddRunGauge(QWidget* parent, const QString& accessibleName, const QRect& geometry)
{
    auto* gauge = new common::TGauge(common::kComparerGauge, parent);
    gauge->setObjectName(QStringLiteral("Gauge"));
    gauge->setAccessibleName(accessibleName);
    gauge->setFont(common::WindowFont());
    gauge->setGeometry(geometry);
    gauge->hide();
    return gauge;
}

QPushButton* AddCancelButton(QMainWindow& window, QWidget* parent, const QRect& geometry, std::function<void()> click)
{
    QPushButton* button = common::AddButton(parent, "CancelButton", QStringLiteral("Отмена"), geometry);
    button->setIcon(window.style()->standardIcon(QStyle::SP_DialogCancelButton));
    button->hide();
    // The click function is moved into the lambda, which keeps it for as long as the connection
    // lives.
    QObject::connect(button, &QPushButton::clicked, &window, [click = std::move(click)] { click(); });
    // The shortcut belongs to the whole window, so Esc works wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escape, &QShortcut::activated, button, [button] {
        // The visibility check means Esc does nothing while no run shows the button. Using the
        // button as the context object ends the connection when the button is deleted.
        if (button->isVisible()) button->click();
    });
    return button;
}

StatusPanels AddComparerStatusBar(QMainWindow& window, const char* secondName)
{
    QStatusBar* status = common::AddStatusBar(window, kStatusHeight);
    StatusPanels panels;
    panels.port = new QLabel(status);
    panels.port->setObjectName(QStringLiteral("PortPanel"));
    panels.port->setFixedWidth(kPortPanelWidth);
    panels.second = new QLabel(status);
    panels.second->setObjectName(QString::fromLatin1(secondName));
    status->addWidget(panels.port);
    // The stretch factor of 1 lets the second panel take all width left after the port panel's
    // fixed 170 pixels.
    status->addWidget(panels.second, 1);
    return panels;
}

}  // namespace common
