// The board a monitor's processor is plugged into (see Monitor.h): external
// data and port pins as the processor sees them, and the program memory.
// The processor's serial output and its program-memory reads go to the
// monitor, not to the board.
#pragma once

#include "sim/board/RomImage.h"
#include "sim/board/Trace.h"
#include "sim/cpu/Mcs51.h"

// For the few functions a RAM test runs hundreds of thousands of times (the
// external-data accesses and the test's own loop): any one RAM test over the
// whole space already takes every branch they have, so a coverage-guided
// fuzzer learns nothing from instrumenting them, which would cost several
// times what the functions themselves cost.
#if defined(__clang__)
#define SIM_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define SIM_NO_COVERAGE
#endif

namespace sim {

class MonitorBoard : public Mcs51Bus {
public:
    // The 64 KiB program memory: the monitor's idle loop and packet area are in it.
    virtual CodeMemory& Code() = 0;
    // A fragment starts; Report() adds to its "done" trace line what it did on the board.
    virtual void FragmentStarted() {}
    virtual void Report(Trace::Event&) {}
    void SerialTransmitted(uint8_t) override {}
};

}  // namespace sim
