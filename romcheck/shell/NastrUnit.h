// The settings dialog: the COM port, the firmware version and its reference
// file, stored in Romtool.ini. Opening the version list stores the typed file
// name at once under the version shown; choosing another version shows that
// version's file; typing into the version box is refused.
#pragma once

#include <functional>
#include <vector>

#include "common/comparer/SettingsParts.h"
#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "romcheck/run/RomtoolSettings.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace romcheck {

// A drop-down list whose opening is announced before it opens, and which
// takes no typed characters: a version is chosen from the list only.
class VersionComboBox : public common::ListOnlyComboBox {
    Q_OBJECT
public:
    explicit VersionComboBox(QWidget* parent = nullptr);
    void showPopup() override;

signals:
    void dropDown();
};

class TNastrForm : public common::FixedDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 317, kClientHeight = 218;

    explicit TNastrForm(RomtoolSettings& settings, QWidget* parent = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* FileTabSheet = nullptr;
    QWidget* PortTabSheet = nullptr;
    QComboBox* KKMComboBox = nullptr;
    QGroupBox* Z7GroupBox = nullptr;
    VersionComboBox* VersZ7ComboBox = nullptr;
    QLineEdit* Z7FilenameEdit = nullptr;
    QToolButton* Z7FilenameButton = nullptr;    // the file-name box's browse button
    std::vector<QRadioButton*> COMRadioButton;  // COM 1 … COM 4
    QPushButton* OkButton = nullptr;

    // The file-open dialog of the browse button: the chosen path, or empty.
    std::function<QString(QWidget* parent, const QString& current)> browseFile;
    common::MessageFunction message = common::ShowMessageBox;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void VersZ7ComboBoxDropDown();
    void VersZ7ComboBoxChange(int index);
    void Z7FilenameButtonClick();
    void OkButtonClick();
    // Shows a failed write; true when it succeeded.
    bool Stored(const platform::Result& result);

    RomtoolSettings& settings_;
    bool activating_ = false;
};

}  // namespace romcheck
