// The timer instrument's watch: reads the clock chip's time registers over and
// over through the device monitor and has the screen show date, month, hours,
// minutes and seconds. It only reads the clock; it never sets it. No windows
// here: the window is TTimerInstrForm.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"

namespace diagbench {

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
    // An information box with its title and text.
    virtual void Message(const QString& title, const QString& text) = 0;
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

}  // namespace diagbench
