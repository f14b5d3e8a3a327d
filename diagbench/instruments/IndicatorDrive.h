// The indicator instrument's drive: lights the customer indicator of the
// register one segment at a time through the device monitor and has the screen
// mirror exactly which position and segment it drives. No windows here: the
// window is TIndInstrForm.
#pragma once

#include <array>
#include <cstdint>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "platform/time/Clock.h"

namespace diagbench {

// What the indicator instrument needs from its window: the twelve digits, the
// command buttons, the event pump and the message box.
class IndicatorScreen {
public:
    virtual ~IndicatorScreen() = default;
    // Shows segment value v alone on position 1 ... 12: 1 lights A, 2 B, 4 C,
    // 8 D, 16 E, 32 F, 64 G, 128 H (the point); every other segment goes dark
    // (all of them for 0).
    virtual void ShowSegment(int position, uint8_t v) = 0;
    virtual void PointOff(int position) = 0;
    // Darkens all eight segments of all twelve digits.
    virtual void DarkenAll() = 0;
    virtual void AllControlsEnabled(bool value) = 0;
    // Handles pending window events (the Stop button, repaint).
    virtual void ProcessEvents() = 0;
    // "Нет связи с микроконтроллером".
    virtual void NoLink() = 0;
};

// Drives the customer indicator one segment at a time and has the screen
// mirror it: the automatic pass over every segment of every position, and the
// manual step of one position per function key.
class IndicatorDrive {
public:
    static constexpr int kPositions = 12;
    static constexpr uint32_t kPassStepMs = 250, kManualStepMs = 50;
    // The indicator's latches in the unit's external data space.
    static constexpr uint16_t kSegmentLatch = 0x8000;  // a 0 bit lights its segment, FFh darkens all
    static constexpr uint16_t kSelectLow = 0xA000;     // positions 1 ... 8, bit n - 1
    static constexpr uint16_t kSelectHigh = 0xC000;    // positions 9 ... 12, bit n - 9

    IndicatorDrive(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                   IndicatorScreen& screen);

    // The window is shown: every position starts its cycle again at A.
    void Activate();
    // Lights every segment of every position in turn, 250 ms each, over and
    // over until Stop; returns when the pass has ended and the port is closed.
    void AutomaticPass();
    // Stop: the pass ends after its current step.
    void RequestStop() { stopFlag_ = true; }
    // A key press: F1 ... F12 (key codes 70h ... 7Bh) advance one segment on
    // positions 1 ... 12, except while the pass runs. True when the key is
    // used up (F10, which would otherwise open the window's menu).
    bool Step(int keyCode);

    bool Running() const { return running_; }
    bool StopFlag() const { return stopFlag_; }
    uint8_t SegState(int position) const { return segState_[position - 1]; }
    int LastDigit() const { return lastDigit_; }

private:
    bool Select(int position, bool clearOther);
    void PassFailed();

    TMicroController& link_;
    const SettingsSource& settings_;
    platform::Clock& clock_;
    IndicatorScreen& screen_;
    bool running_ = false;
    bool stopFlag_ = false;
    std::array<uint8_t, kPositions> segState_{};
    int lastDigit_ = -1;
    // Whether the unit's select latches are known to hold only LastDigit: not
    // after activation, an automatic pass or a failed step (another window or
    // the run may have left a position of the other group selected).
    bool selectKnown_ = false;
};

}  // namespace diagbench
