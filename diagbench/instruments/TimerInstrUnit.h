// The timer instrument: reads the clock chip's time registers over and over
// through the device monitor and shows date, month, hours, minutes and seconds
// on ten dot-matrix characters, so that the engineer can watch the clock run.
// It only reads the clock; it never sets it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "diagbench/instruments/ClockWatch.h"
#include "diagbench/instruments/InstrumentForm.h"
#include "diagbench/instruments/InstrumentToolBar.h"

namespace diagbench {

class TMatrix;

// The timer instrument window: the ten characters, Start, Stop and Exit.
class TTimerInstrForm : public InstrumentForm, private ClockScreen {
    Q_OBJECT
public:
    TTimerInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                    QWidget* parent = nullptr);

    ClockWatch& Watch() { return watch_; }
    TMatrix* Matrix(int number) const { return matrices_[number - 1]; }

protected:
    bool OperationRunning() const override { return watch_.Running(); }
    void RequestStop() override { watch_.RequestStop(); }

private:
    // Every matrix shows "0"; the return from a message box is no activation,
    // so the matrices keep the last time read then.
    void FormActivate() override;
    void StartButtonClick();
    void StopButtonClick();
    void ExitButtonClick();

    // ClockScreen
    uint8_t Shown(int matrix) const override;
    void Show(int matrix, uint8_t sym) override;
    void AllControlsEnabled(bool value) override;
    void ProcessEvents() override;
    void Message(const QString& title, const QString& text) override;

    ClockWatch watch_;
    std::array<TMatrix*, kMatrices> matrices_{};
    StartStopExit buttons_;
};

}  // namespace diagbench
