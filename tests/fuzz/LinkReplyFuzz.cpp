// Whatever the device answers, whenever it answers: every command of the link
// ends (the virtual clock makes each time-out instant, so a loop that never
// ends shows as a fuzzer time-out), and a command that fails says so with
// ErrorCode 2 and leaves its outputs untouched (the built-in tests' results
// cleared).
#include <array>
#include <cstdlib>
#include <string>

#include "diagbench/link/MKClassUnit.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

namespace {

struct NullGauge : diagbench::ProgressGauge {
    void SetMinimum(int) override {}
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
};

template <typename Output>
void Check(bool ok, const diagbench::TMicroController& mc, const Output& out, const Output& untouched)
{
    if (!ok && (mc.ErrorCode != 2 || out != untouched)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testkit::FuzzInput in(data, size);
    testkit::VirtualClock clock(0xFFFFF000u);  // the tick wraps during the run
    testkit::ScriptedLine line(clock);
    // Each packet (not the single wake-up zeros) is answered by a chunk of the
    // input: its length, delay and spacing, then the bytes; a last byte of FFh
    // pulls the adapter out.
    line.onWrite = [&in](testkit::ScriptedLine& l, const std::vector<uint8_t>& written) {
        if (written.size() < 2) return;
        const size_t n = in.Byte();
        const uint64_t delay = in.Byte() * 3u;
        const double spacing = in.Byte() / 32.0;
        l.Deliver(in.Bytes(n), delay, spacing);
        if (in.Byte() == 0xFF) l.failed = true;
    };
    diagbench::TMicroController mc([&line](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); },
                                   clock);
    NullGauge gauge;
    if (!mc.Open()) return 0;

    for (int step = 0; step < 6 && in.More(); ++step) {
        const uint8_t what = in.Byte(), a = in.Byte(), b = in.Byte();
        std::array<uint8_t, 256> page;
        page.fill(0xA5);
        const auto pageBefore = page;
        switch (what % 10) {
        case 0: {
            uint8_t v = 0xA5;
            Check(mc.ReadByte(static_cast<uint16_t>(a << 8 | b), v), mc, v, uint8_t{0xA5});
            break;
        }
        case 1: {
            uint8_t v = 0xA5;
            Check(mc.ReadPin(a, b, v), mc, v, uint8_t{0xA5});
            break;
        }
        case 2: Check(mc.ReadRamPage(a, page), mc, page, pageBefore); break;
        case 3: Check(mc.ReadRomPage(a, page), mc, page, pageBefore); break;
        case 4: Check(mc.RamPatternPage2(a, page), mc, page, pageBefore); break;
        // The monitor's own tests clear their result bytes before they send.
        case 5: {
            std::array<uint8_t, 6> result;
            result.fill(0xA5);
            Check(mc.MonitorRamTest(0x4000, 0x5FFF, gauge, result), mc, result, std::array<uint8_t, 6>{});
            break;
        }
        case 6: {
            std::array<uint8_t, 4> result;
            result.fill(0xA5);
            Check(mc.JournalTest(gauge, result), mc, result, std::array<uint8_t, 4>{});
            break;
        }
        case 7: {
            std::array<uint8_t, 8> clockRegs;
            clockRegs.fill(0xA5);
            const auto before = clockRegs;
            bool answered = false;
            Check(a & 1 ? mc.ReadClockV17(b, clockRegs, answered) : mc.ReadClock(b, clockRegs, answered), mc, clockRegs,
                  before);
            break;
        }
        case 8: {
            std::array<uint8_t, 64> fiscal;
            fiscal.fill(0xA5);
            const auto before = fiscal;
            bool answered = false;
            Check(mc.FiscalMemoryProbe(static_cast<uint16_t>(a << 8 | b), fiscal, answered), mc, fiscal, before);
            break;
        }
        default: {
            bool answered = false;
            const bool ok = a & 1 ? mc.WriteClock(b, a, answered) : mc.WriteByte(static_cast<uint16_t>(b << 8), a);
            if (!ok && mc.ErrorCode != 2) std::abort();
        }
        }
    }
    mc.Close();
    return 0;
}
