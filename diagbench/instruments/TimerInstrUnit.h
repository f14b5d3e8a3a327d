// The timer instrument: reads the clock chip's time registers over and over
// through the device monitor and shows date, month, hours, minutes and seconds
// on ten dot-matrix characters, so that the engineer can watch the clock run.
// It only reads the clock; it never sets it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "diagbench/instruments/InstrumentForm.h"
#include "diagbench/instruments/InstrumentToolBar.h"

namespace diagbench {

class TMatrix;

// What the timer instrument needs from its window: the ten characters, the
// command buttons, the event pump and the message box.
class ClockScreen {
public:
    static constexpr int kMatrices = 10;
    virtual ~ClockScreen() = default;
    // The character matrix 1 ... 10 shows, and a new one for it.
    virtual uint8_t Shown(int matrix) const = 0;
    virtual void Show(int matrix, uint8_t sym) = 0;
    virtual void AllControlsEnabled(bool value) = 0;
    virtual void ProcessEvents() = 0;
    virtual void Message(QMessageBox::Icon icon, const QString& title, const QString& text) = 0;
};

// The ten characters of the clock chip's registers 0 ... 7: date (4) and month
// (5), then hours (2), minutes (1) and seconds (0), high nibble first, each
// nibble as the character 30h + nibble; no bit is masked, so A ... F give 3Ah ... 3Fh.
std::array<uint8_t, ClockScreen::kMatrices> ClockCharacters(std::span<const uint8_t, 8> registers);

// Reads the clock chip over and over and shows its time until Stop.
class ClockWatch {
public:
    static constexpr int32_t kFirstBaud = 9600, kSecondBaud = 10416;

    ClockWatch(TMicroController& link, const SettingsSource& settings, ClockScreen& screen);

    // The window is shown: every matrix shows "0".
    void Activate();
    // The refresh loop; returns when it has ended and the port is closed.
    void Run();
    void RequestStop() { stopFlag_ = true; }

    bool Running() const { return running_; }
    bool StopFlag() const { return stopFlag_; }

private:
    TMicroController& link_;
    const SettingsSource& settings_;
    ClockScreen& screen_;
    bool running_ = false;
    bool stopFlag_ = false;
};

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
    void Message(QMessageBox::Icon icon, const QString& title, const QString& text) override;

    ClockWatch watch_;
    std::array<TMatrix*, kMatrices> matrices_{};
    StartStopExit buttons_;
};

}  // namespace diagbench
