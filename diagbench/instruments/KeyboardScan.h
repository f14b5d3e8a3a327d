// The keyboard instrument's scan, apart from the window: drives the key
// matrix column by column through the monitor, tells the view which keys are
// down, beeps once for every key found down, and walks one lit LED along the
// six mode LEDs after every full pass over the five columns.
#pragma once

#include <string_view>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "platform/sound/Sound.h"

namespace diagbench {

class KeyboardView {
public:
    virtual ~KeyboardView() = default;
    // StartButton and ExitButton enabled = value; StopButton enabled = !value.
    virtual void AllControlsEnabled(bool value) = 0;
    // Show the key (a name of kKeys) pressed or released; both are idempotent.
    virtual void PressKey(std::string_view name) = 0;
    virtual void UnPressKey(std::string_view name) = 0;
    virtual void UnPressKeys() = 0;
    // On-screen LED 1..6 lit (lime) or dark.
    virtual void SetLed(int led, bool lit) = 0;
    // Handles pending window events (Stop, repaint).
    virtual void ProcessEvents() = 0;
    // The message box "Нет связи с микроконтроллером".
    virtual void ShowNoLink() = 0;
};

// The device side of the keyboard and LEDs.
inline constexpr uint16_t kSegmentLatch = 0x8000;
inline constexpr uint16_t kColumnLatch = 0xA000;
inline constexpr uint16_t kKeyReturns = 0x0000;
inline constexpr uint16_t kModeLatch = 0xE000;
inline constexpr int kBeepHz = 1000;
inline constexpr int kBeepMs = 100;

// The byte for 0xA000 that drives column 1..5 low, and the LED latch byte
// that lights LED 1..6.
constexpr uint8_t ColumnDrive(int column)
{
    return static_cast<uint8_t>((0xFF - (1 << (column - 1))) & 0x1F);
}
constexpr uint8_t LedDrive(int led)
{
    return static_cast<uint8_t>(0xFF - (1 << (led - 1)));
}

class KeyboardScan {
public:
    enum class Outcome { Stopped, NoLink };

    // Tones go to sound; none are sounded before one is given.
    KeyboardScan(TMicroController& link, const SettingsSource& settings, platform::Sound* sound = nullptr)
        : link_(link), settings_(settings), sound_(sound)
    {
    }

    void UseSound(platform::Sound& sound) { sound_ = &sound; }

    // Scans until RequestStop takes effect (after the column in hand) or an
    // exchange fails. The port is open for the whole scan and closed after it.
    Outcome Run(KeyboardView& view);
    void RequestStop() { stop_ = true; }
    bool Running() const { return running_; }

private:
    TMicroController& link_;
    const SettingsSource& settings_;
    platform::Sound* sound_;
    bool stop_ = false;
    bool running_ = false;
};

}  // namespace diagbench
