// The device monitor for the instrument tests: the shell's scripted monitor,
// with the clock chip's eight registers under the test's control and a link
// that can be lost after a number of external-data writes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/support/VirtualClock.h"

namespace testkit {

struct InstrumentMonitor : FakeMonitor {
    // 15.03, 10:30:00 as the chip keeps it (packed BCD), registers 0 ... 7.
    std::array<uint8_t, 8> clock = {0x00, 0x30, 0x10, 0x05, 0x15, 0x03, 0x24, 0x00};
    std::function<void()> beforeClockRead;  // may change clock before it is sent
    int silentAfterByteWrites = -1;         // the link goes once this many writes were answered

    void Attach(ScriptedLine& line)
    {
        line.onWrite = [this](ScriptedLine& l, const std::vector<uint8_t>& b) { OnWrite(l, b); };
    }

    void OnWrite(ScriptedLine& line, const std::vector<uint8_t>& b)
    {
        const bool listening = b.size() > 1 && !silent && line.baud == baud;
        if (listening && b.size() == 172 && b[0] == 0x00 && b[1] == 0x01 && clockReadStatus == 0x11) {
            if (beforeClockRead) beforeClockRead();
            clockReads.push_back(b);
            // Sized first, then filled: GCC 12 warns falsely (-Warray-bounds) when a
            // two-byte vector is grown by insert in the optimised build.
            std::vector<uint8_t> reply(2 + clock.size());
            reply[0] = 0x01;
            reply[1] = 0x11;
            std::copy(clock.begin(), clock.end(), reply.begin() + 2);
            line.Deliver(reply, 1);
            return;
        }
        FakeMonitor::OnWrite(line, b);
        if (silentAfterByteWrites >= 0 && static_cast<int>(byteWrites.size()) >= silentAfterByteWrites) silent = true;
    }
};

// A virtual clock, a scripted line with the monitor on it, the program's
// connection over that line and settings in memory: what the indicator and
// timer instruments run on in these tests.
struct MonitorBench {
    MonitorBench() { monitor.Attach(line); }
    VirtualClock clock;
    ScriptedLine line{clock};
    InstrumentMonitor monitor;
    FixedSettings settings;
    diagbench::TMicroController link{
        [this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};
};

// What the indicator and timer instruments tell their screen about the
// buttons and each pumping of events, recorded alike for both: whether the
// controls are on (and every change), the pumps counted, and hooks for a test
// to act at a pump or a message.
template <typename Screen>
struct RecordingControls : Screen {
    bool enabled = true;
    std::vector<bool> enabledHistory;
    int pumps = 0;
    std::function<void()> onPump;
    std::function<void()> onMessage;

    void AllControlsEnabled(bool value) override
    {
        enabled = value;
        enabledHistory.push_back(value);
    }
    void ProcessEvents() override
    {
        ++pumps;
        if (onPump) onPump();
    }
};

// What the unit's indicator shows after the writes so far. Each position keeps
// the segments its latch was last given while selected (0 bits lit), as
// kkmsim's board does; a writer that wants one position lit must blank the
// old one before it selects another.
struct IndicatorModel {
    uint8_t select1 = 0, select2 = 0;
    std::array<uint8_t, 12> latched = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    void Apply(uint16_t address, uint8_t value)
    {
        if (address == 0xA000) select1 = value;
        if (address == 0xC000) select2 = value;
        if (address != 0x8000) return;
        const unsigned selected = (select2 & 0x0Fu) << 8 | select1;
        for (int p = 0; p < 12; ++p)
            if (selected >> p & 1) latched[p] = value;
    }
    // Lit segments per position 1 ... 12 as a value (1 = A ... 128 = H), 0 when dark.
    std::array<uint8_t, 12> Lit() const
    {
        std::array<uint8_t, 12> lit{};
        for (int p = 0; p < 12; ++p) lit[p] = static_cast<uint8_t>(~latched[p]);
        return lit;
    }
};

}  // namespace testkit
