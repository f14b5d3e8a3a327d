// Any bytes on the simulated control unit's line, whatever code they carry:
// kkmsim's monitor and processor core neither crash nor run away (a fragment
// that never returns is given up), and the unit is idle again in bounded time.
#include <algorithm>
#include <cstdlib>

#include "sim/board/ControlUnit.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sim::Scenario scenario;
    scenario.giveUpSeconds = 0.05;  // keeps a runaway fragment cheap to fuzz
    scenario.journalSeconds = 0.01;
    sim::ControlUnit unit(scenario);
    sim::Device& device = unit.GetDevice();
    const uint64_t byteTime = device.ByteCycles(9600);
    testkit::FuzzInput in(data, size);
    uint64_t at = device.Now();
    while (in.More()) {
        const uint8_t gap = in.Byte();
        at = std::max(at, device.Now()) + byteTime * (gap < 0xF8 ? 1 : 1 + (gap - 0xF7) * 40);
        device.Receive(in.Byte(), gap == 0xF7 ? 4800 : 9600, at);
        device.AdvanceTo(at);
        (void)device.TakeReplies(device.Now());
    }
    // Everything it was sent is dealt with in bounded simulated time: the
    // longest thing it does is a RAM test of all 64 KiB (about six seconds).
    const uint64_t deadline = device.Now() + device.MsToCycles(10000);
    while (device.Busy() && device.Now() < deadline) {
        // A running processor's next event is "now": let it run a millisecond.
        const uint64_t step = std::max(device.NextEvent().value_or(deadline), device.Now() + device.MsToCycles(1));
        device.AdvanceTo(std::min(deadline, step));
        (void)device.TakeReplies(device.Now());
    }
    if (device.Busy()) std::abort();
    return 0;
}
