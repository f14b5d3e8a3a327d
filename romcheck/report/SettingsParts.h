// What the settings dialogs of both comparers are built of: the two pages,
// the port page with its radio buttons, the "Ok" button, the drop-down list
// that takes no typing, and the warning when the settings were not stored.
#pragma once

#include <QComboBox>
#include <QString>
#include <vector>

#include "common/widgets/Look.h"
#include "platform/Result.h"

class QPushButton;
class QRadioButton;
class QTabWidget;

namespace romcheck {

// A drop-down list that takes no typing: an item is chosen from the list with
// the arrow keys or the mouse only; a typed character only beeps.
class ListOnlyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ListOnlyComboBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The page control ("PageControl") across the dialog, height pixels high.
QTabWidget* AddPageControl(QWidget* dialog, int clientWidth, int height);

// A page of pages, named.
QWidget* AddPage(QTabWidget* pages, const char* name, const QString& caption);

// The page "Порты" ("PortTabSheet"): the prompt and "COM 1" … "COM count"
// (COMnRadioButton), four to a column; "COM checked" is selected.
std::vector<QRadioButton*> AddPortPage(QTabWidget* pages, int count, int checked);

// The number of the selected port button, 1 when none is selected.
int CheckedPort(const std::vector<QRadioButton*>& buttons);

// The dialog's default button "Ok" ("OkButton"), centred at y.
QPushButton* AddOkButton(QWidget* dialog, int y);

// True when result succeeded; otherwise tells the user the settings were not stored.
bool SettingsStored(const common::MessageFunction& message, QWidget* dialog, const platform::Result& result);

}  // namespace romcheck
