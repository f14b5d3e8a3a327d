// What the main windows of both comparers are built of: the menus, the bold
// labels, the gauge and the Cancel button of a run, and the two-panel status bar.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>
#include <QString>
#include <functional>

#include "common/widgets/Gauge.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QWidget;

namespace common {

// "Действия": "Сравнить", "Отчет", "Настройка", "Выход"; "Справка":
// "Содержание", "О программе".
struct ComparerMenu {
    QMenu* ActionMM = nullptr;
    QMenu* HelpMM = nullptr;
    QAction* CompareMM = nullptr;
    QAction* ReportMM = nullptr;
    QAction* NastrMM = nullptr;
    QAction* ExitMM = nullptr;
    QAction* ContentsMM = nullptr;
    QAction* AboutMM = nullptr;
};
// What shows a run: the title and verdict, the progress words, the gauge, the
// Cancel button, and the port panel of the status bar.
struct ComparerRunControls {
    QLabel* ReportLabel = nullptr;
    QLabel* ProgressLabel = nullptr;
    common::TGauge* Gauge = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* PortPanel = nullptr;  // status bar, first panel
};

struct ComparerCommands {
    std::function<void()> compare, report, nastr, exit, contents, about;
};
ComparerMenu AddComparerMenu(QMainWindow& window, ComparerCommands commands);

void SetLabelColour(QLabel* label, const QColor& colour);

// A program icon: a dark 32 × 32 chip with pins and a caption on it.
struct ChipPicture {
    int pins;              // pins on each side that has them
    int pitch;             // pixels from pin to pin
    bool pinsOnEverySide;  // else on the top and bottom only
    int bodyWidth;         // the chip is 20 pixels high
    int fontPixels;
    QString caption;
};
QIcon ChipIcon(const ChipPicture& picture);

// A bold label, hidden until a run shows it.
QLabel* AddRunLabel(QWidget* parent, const char* name, const QRect& geometry);

// The run's gauge ("Gauge"), in the comparers' colours, hidden until a run.
common::TGauge* AddRunGauge(QWidget* parent, const QString& accessibleName, const QRect& geometry);

// "Отмена" with its glyph, hidden until a run; it is the window's cancel
// button, so Esc presses it while it is shown.
QPushButton* AddCancelButton(QMainWindow& window, QWidget* parent, const QRect& geometry, std::function<void()> click);

// The status bar: the port panel ("PortPanel", 170 pixels) and a second panel
// named secondName that fills the rest.
struct StatusPanels {
    QLabel* port = nullptr;
    QLabel* second = nullptr;
};
StatusPanels AddComparerStatusBar(QMainWindow& window, const char* secondName);

}  // namespace common
