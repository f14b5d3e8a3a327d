// Mcucheck's settings dialog: the processor type and the COM port, read from
// Mcucheck.ini whenever it is shown and written by "Ok".
#pragma once

#include <QComboBox>
#include <array>

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "mcucheck/McuSettings.h"

class QPushButton;
class QRadioButton;
class QTabWidget;

namespace mcucheck {

// A drop-down list that takes no typing: the type is chosen from the list
// with the arrow keys or the mouse only.
class TypeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TypeComboBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TNastrForm : public common::FixedDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 318, kClientHeight = 220;

    explicit TNastrForm(McuSettings& settings, QWidget* parent = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* FileTabSheet = nullptr;
    QWidget* PortTabSheet = nullptr;
    TypeComboBox* CPUTypeCombo = nullptr;
    std::array<QRadioButton*, 8> COMRadioButton{};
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
