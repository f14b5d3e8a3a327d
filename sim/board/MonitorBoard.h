// The board a monitor's processor is plugged into (see Monitor.h): external
// data and port pins as the processor sees them, and the program memory.
// The processor's serial output and its program-memory reads go to the
// monitor, not to the board.
#pragma once

#include "sim/board/RomImage.h"
#include "sim/board/Trace.h"
#include "sim/cpu/Mcs51.h"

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
