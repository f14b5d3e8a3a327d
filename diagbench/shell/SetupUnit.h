// The settings dialog: COM port, board variant and reference ROM checksum,
// stored in Benchset.ini on "Ok"; "Определить КС ПЗУ" reads the checksum
// from the unit on the bench.
#pragma once

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "diagbench/shell/ChecksumProcedure.h"
#include "platform/time/Clock.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace diagbench {

class CrcLengthLimit;

class TSetupForm : public common::FixedDialog, private ChecksumView {
    Q_OBJECT
public:
    TSetupForm(TMicroController& link, BenchSettings& settings, platform::Clock& clock, QWidget* parent = nullptr);

    common::MessageFunction message = common::ShowMessageBox;

    QSpinBox* ComSpin = nullptr;
    QComboBox* KkmTypeCombo = nullptr;
    QLineEdit* CRCEdit = nullptr;
    QPushButton* DefineCRCButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    bool ChecksumRunning() const { return running_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormActivate();
    void OkButtonClick();
    void CancelButtonClick();
    void DefineCRCButtonClick();
    // The port in ComSpin as typed so far; a text that is not a number counts as 1.
    int PortValue();

    // ChecksumView
    void SetBusy(bool busy) override;
    void SetCrcText(const std::string& text) override;
    void SetButtonCaption(const std::string& text, bool repaintNow) override;
    void ProcessEvents() override;
    void ShowNoLink() override;

    TMicroController& link_;
    BenchSettings& settings_;
    platform::Clock& clock_;
    CrcLengthLimit* crcLimit_ = nullptr;
    bool running_ = false;
    bool closeRequested_ = false;
};

}  // namespace diagbench
