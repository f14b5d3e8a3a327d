#include "diagbench/instruments/IndicatorDrive.h"

namespace diagbench {

// ---- IndicatorDrive ----------------------------------------------------------

IndicatorDrive::IndicatorDrive(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                               IndicatorScreen& screen)
    : link_(link), settings_(settings), clock_(clock), screen_(screen)
{
}

void IndicatorDrive::Activate()
{
    segState_.fill(0);
    lastDigit_ = -1;
    selectKnown_ = false;
}

// Selects one position: the select latch of its group gets its bit, after the
// other group's latch is cleared when it may hold a position.
bool IndicatorDrive::Select(int position, bool clearOther)
{
    if (position <= 8) {
        if (clearOther && !link_.WriteByte(kSelectHigh, 0x00)) return false;
        return link_.WriteByte(kSelectLow, static_cast<uint8_t>(1u << (position - 1)));
    }
    if (clearOther && !link_.WriteByte(kSelectLow, 0x00)) return false;
    return link_.WriteByte(kSelectHigh, static_cast<uint8_t>(1u << (position - 9)));
}

void IndicatorDrive::PassFailed()
{
    screen_.AllControlsEnabled(true);
    link_.Close();
    screen_.NoLink();
    running_ = false;
}

void IndicatorDrive::AutomaticPass()
{
    if (running_) return;
    running_ = true;
    selectKnown_ = false;
    screen_.AllControlsEnabled(false);
    link_.Open(settings_.Port());  // a port that does not open shows as the failure of the first write
    stopFlag_ = false;
    int selected = 0;  // the position the pass selected last
    do {
        screen_.DarkenAll();
        for (int n = 1; n <= kPositions; ++n) {
            selected = n;
            if (!link_.WriteByte(kSegmentLatch, 0xFF) || !Select(n, n == 1 || n == 9)) return PassFailed();
            for (int k = 0; k < 8; ++k) {
                const auto v = static_cast<uint8_t>(1u << k);
                screen_.ShowSegment(n, v);
                if (!link_.WriteByte(kSegmentLatch, static_cast<uint8_t>(0xFF - v))) return PassFailed();
                clock_.Sleep(kPassStepMs);
                screen_.ProcessEvents();
                if (stopFlag_) break;
            }
            screen_.PointOff(n);
            if (stopFlag_) break;
        }
        if (!link_.WriteByte(kSegmentLatch, 0xFF)) return PassFailed();
        // The blank darkened the selected position on the unit whichever
        // segment it showed (Stop may come before its point): so on screen.
        screen_.ShowSegment(selected, 0);
    } while (!stopFlag_);
    screen_.AllControlsEnabled(true);
    link_.Close();
    running_ = false;
}

bool IndicatorDrive::Step(int keyCode)
{
    constexpr int kF1 = 0x70, kF10 = 0x79, kF12 = 0x7B;
    if (running_ || keyCode < kF1 || keyCode > kF12) return false;
    const int n = keyCode - (kF1 - 1);
    link_.Open(settings_.Port());
    const bool consumed = keyCode == kF10;
    // The screen shows one position only, so the unit must too. Its segment
    // latches hold what each position was last given: a move to another
    // position first blanks the one still selected, as the pass does. Moving
    // into the other group clears that group's select; so does the first step
    // after activation or a pass, in either group, since the run's indicator
    // test or the pass may have left a position of the other group selected.
    // The screen darkens with that blank, also when the step stays on
    // LastDigit after a pass that ended elsewhere.
    const bool moving = n != lastDigit_ || !selectKnown_;
    if (moving) screen_.DarkenAll();
    uint8_t& state = segState_[n - 1];
    state = static_cast<uint8_t>(state << 1);
    if (state == 0) state = 1;
    screen_.ShowSegment(n, state);
    const bool clearOther = n <= 8 ? (lastDigit_ > 8 || !selectKnown_) : (lastDigit_ <= 8 || !selectKnown_);
    if ((moving && !link_.WriteByte(kSegmentLatch, 0xFF)) || !Select(n, clearOther) ||
        !link_.WriteByte(kSegmentLatch, static_cast<uint8_t>(0xFF - state))) {
        selectKnown_ = false;
        link_.Close();
        screen_.NoLink();
        return consumed;
    }
    clock_.Sleep(kManualStepMs);
    lastDigit_ = n;
    selectKnown_ = true;
    link_.Close();
    return consumed;
}

}  // namespace diagbench
