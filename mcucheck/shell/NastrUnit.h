// Mcucheck's settings dialog: the processor type and the COM port, read from
// Mcucheck.ini whenever it is shown and written by "Ok".
#pragma once

#include <vector>

#include "common/comparer/SettingsParts.h"
#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "mcucheck/run/McuSettings.h"

class QPushButton;
class QRadioButton;
class QTabWidget;

namespace mcucheck {

// The type is chosen from the list with the arrow keys or the mouse only.
using TypeComboBox = common::ListOnlyComboBox;

class TNastrForm : public common::FixedDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 318, kClientHeight = 220;

    explicit TNastrForm(McuSettings& settings, QWidget* parent = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* FileTabSheet = nullptr;
    QWidget* PortTabSheet = nullptr;
    TypeComboBox* CPUTypeCombo = nullptr;
    std::vector<QRadioButton*> COMRadioButton;  // COM 1 … COM 8
    QPushButton* OkButton = nullptr;

    common::MessageFunction message = common::ShowMessageBox;

    void FormActivate();
    void OkButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    McuSettings& settings_;
};

}  // namespace mcucheck
