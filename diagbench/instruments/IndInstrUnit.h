// The indicator instrument: lights the customer indicator of the register one
// segment at a time through the device monitor and mirrors on twelve on-screen
// digits exactly which position and segment it drives, so that the engineer
// can compare the real indicator with the screen. An automatic pass walks over
// every segment of every position until Stop; F1 ... F12 step one position.
#pragma once

#include <array>
#include <cstdint>

#include "diagbench/instruments/IndicatorDrive.h"
#include "diagbench/instruments/InstrumentForm.h"
#include "diagbench/instruments/InstrumentToolBar.h"

namespace diagbench {

class TDigit;

// The indicator instrument window: twelve digits mirroring what the drive
// lights, Start, Stop and Exit, and F1 ... F12 for single steps.
class TIndInstrForm : public InstrumentForm, private IndicatorScreen {
    Q_OBJECT
public:
    TIndInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                  QWidget* parent = nullptr);

    IndicatorDrive& Drive() { return drive_; }
    TDigit* Digit(int position) const { return digits_[position - 1]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool OperationRunning() const override { return drive_.Running(); }
    void RequestStop() override { drive_.RequestStop(); }

private:
    // The cycles start again at A.
    void FormActivate() override;
    void StartButtonClick();
    void StopButtonClick();
    void ExitButtonClick();
    // True when the key was used up.
    bool FormKeyDown(int keyCode);

    // IndicatorScreen
    void ShowSegment(int position, uint8_t v) override;
    void PointOff(int position) override;
    void DarkenAll() override;
    void AllControlsEnabled(bool value) override;
    void ProcessEvents() override;
    void NoLink() override;

    IndicatorDrive drive_;
    std::array<TDigit*, IndicatorDrive::kPositions> digits_{};
    StartStopExit buttons_;
};

}  // namespace diagbench
