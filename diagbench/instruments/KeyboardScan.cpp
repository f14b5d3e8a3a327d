/*
 * Runs the keyboard test loop on the device link. It disables the controls, opens the port and
 * darkens every LED. Each pass then drives the five columns low one by one, reads the key returns
 * and marks each kKeys entry of that column as pressed or released. After a full pass it lights
 * the next LED. The loop ends on Stop (checked after each column) or on a failed exchange, and
 * either way the port is closed and the controls are enabled again.
 */
#include "diagbench/instruments/KeyboardScan.h"

#include "diagbench/instruments/KeyboardLayout.h"

namespace diagbench {

KeyboardScan::Outcome KeyboardScan::Run(KeyboardView& view)
{
    running_ = true;
    view.AllControlsEnabled(false);
    view.UnPressKeys();
    view.ProcessEvents();
    link_.Open(settings_.Port());  // a port that does not open shows as the failure of the first write
    stop_ = false;
    for (int led = 1; led <= kLedCount; ++led) view.SetLed(led, false);

    auto end = [&](Outcome outcome) {
        if (outcome == Outcome::NoLink) {
            view.AllControlsEnabled(true);
            link_.Close();
            view.ShowNoLink();
        } else {
            link_.Close();
            view.AllControlsEnabled(true);
        }
        running_ = false;
        return outcome;
    };

    if (!link_.WriteByte(kSegmentLatch, 0xFF)) return end(Outcome::NoLink);
    int led = 1;
    for (;;) {
        for (int column = 1; column <= 5; ++column) {
            if (!link_.WriteByte(kColumnLatch, ColumnDrive(column))) return end(Outcome::NoLink);
            uint8_t returns = 0;
            if (!link_.ReadByte(kKeyReturns, returns)) return end(Outcome::NoLink);
            // A pressed key reads back as a 0 bit, so subtracting from 0xFF sets the pressed bits:
            // returns 0xFB gives down 0x04, which is bit 2.
            const uint8_t down = static_cast<uint8_t>(0xFF - returns);
            for (const KeyInfo& key : kKeys) {
                if (key.column != column) continue;
                if (down >> key.bit & 1) {
                    // Every sighting beeps, so a held key beeps once a pass.
                    if (sound_) sound_->Tone(kBeepHz, kBeepMs);
                    view.PressKey(key.name);
                } else {
                    view.UnPressKey(key.name);
                }
            }
            view.ProcessEvents();
            if (stop_) break;
        }
        // Reached only after the column loop breaks, so the LED does not advance on the pass that
        // was stopped.
        if (stop_) return end(Outcome::Stopped);
        if (!link_.WriteByte(kModeLatch, LedDrive(led))) return end(Outcome::NoLink);
        // Darkens the LED lit by the previous pass (for led 1 that is LED 6) before lighting the
        // new one, so one LED is lit at a time.
        view.SetLed(led == 1 ? kLedCount : led - 1, false);
        view.SetLed(led, true);
        led = led == kLedCount ? 1 : led + 1;
    }
}

}  // namespace diagbench
