/*
 * Drives the connector lines over the link. Step drives one line according to its kind and
 * recolours its marks; ManualStep and Automatic wrap it in opening and closing the port, and
 * running_ stops them from overlapping. The stepper phase and the supply and drawer bytes carry
 * over from step to step, and Activate resets them.
 */
#include "diagbench/instruments/ConnectorLines.h"

namespace diagbench {

void ConnectorLines::Activate()
{
    stepPhase_ = 0x0C;
    supplyByte_ = 0xFF;
    drawerByte_ = 0x7F;
}

void ConnectorLines::Marks(Line line, bool red, ConnectorView& view, bool repaintNow)
{
    for (std::string_view mark : kLines[static_cast<int>(line)].marks)
        if (!mark.empty()) view.SetMark(mark, red, repaintNow);
}

bool ConnectorLines::Step(Line line, ConnectorView& view)
{
    const LineInfo& info = kLines[static_cast<int>(line)];
    switch (info.kind) {
    case LineInfo::Stepper: {
        // The phase goes in the high nibble and cycles 0C, 06, 03, 09 (0x01 | 8), then 0C again
        // (0x04 | 8), so C0, 60, 30, 90 are written in turn.
        if (!link_.WriteByte(kStepperLatch, static_cast<uint8_t>(stepPhase_ << 4))) return false;
        // A line whose phase bit is 1 is driven; its mark shows white.
        for (int i = 0; i < 4; ++i) view.SetMark(info.marks[i], !(stepPhase_ >> i & 1), false);
        stepPhase_ = static_cast<uint8_t>(stepPhase_ >> 1);
        if (stepPhase_ == 1 || stepPhase_ == 4) stepPhase_ |= 8;
        return true;
    }
    case LineInfo::Supply: {
        if (!link_.WriteByte(kSupplyLatch, supplyByte_)) return false;
        // The mark follows the byte just written: red after 0xFF, white after 0x7F; the next step
        // writes the other byte.
        const bool wasOff = supplyByte_ == 0xFF;
        supplyByte_ = wasOff ? 0x7F : 0xFF;
        Marks(line, wasOff, view);
        return true;
    }
    case LineInfo::Drawer: {
        if (!link_.WriteByte(kSupplyLatch, drawerByte_)) return false;
        const bool wasHigh = drawerByte_ == 0x7F;
        drawerByte_ = wasHigh ? 0x3F : 0x7F;
        Marks(line, wasHigh, view);
        return true;
    }
    case LineInfo::Toggle: {
        uint8_t level = 0;
        if (!link_.ReadPin(info.port, info.bit, level)) return false;
        // The pin is inverted: a read of 1 writes low and the mark turns white; any other read
        // writes high and the mark turns red.
        const bool high = level != 1;
        if (!link_.WritePin(info.port, info.bit, high)) return false;
        Marks(line, high, view);
        return true;
    }
    case LineInfo::Pulse: {
        if (!link_.WritePin(info.port, info.bit, true)) return false;
        // The line is high for 100 ms, then low; the mark shows white for 100 ms, repainted at
        // once, and then red again.
        clock_.Sleep(100);
        if (!link_.WritePin(info.port, info.bit, false)) return false;
        Marks(line, false, view, true);
        clock_.Sleep(100);
        Marks(line, true, view, true);
        return true;
    }
    }
    // Reached only for a kind the switch does not handle; it counts as a failed command.
    return false;
}

void ConnectorLines::ManualStep(Line line, ConnectorView& view)
{
    if (running_) return;
    running_ = true;
    link_.Open(settings_.Port());  // a port that does not open shows as the failure of the first command
    const bool ok = Step(line, view);
    link_.Close();
    running_ = false;
    if (!ok) view.ShowNoLink();
}

void ConnectorLines::Automatic(Line line, ConnectorView& view)
{
    if (running_) return;
    running_ = true;
    link_.Open(settings_.Port());
    stop_ = false;
    view.AllControlsEnabled(false);
    view.SetAutoRunning(line, true);
    const int period = kLines[static_cast<int>(line)].periodMs;
    bool ok = true;
    for (;;) {
        if (!(ok = Step(line, view))) break;
        if (stop_) break;
        view.ProcessEvents();
        // ProcessEvents lets Stop set stop_ during the loop; the sleep sets the period, 50 ms for
        // the stepper and 100 ms for the other lines.
        clock_.Sleep(static_cast<uint32_t>(period));
    }
    view.AllControlsEnabled(true);
    link_.Close();
    view.SetAutoRunning(line, false);
    running_ = false;
    // The window is idle again, and the port free, before the message waits for the user.
    if (!ok) view.ShowNoLink();
}

}  // namespace diagbench
