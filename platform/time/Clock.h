// Millisecond tick counter and sleep, behind an interface so that the link
// and the tests above it can run on a virtual clock.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds; wraps around at 2^32 like the Windows tick count.
    virtual uint32_t TickCount() = 0;
    // Pauses the calling thread for at least ms milliseconds.
    virtual void Sleep(uint32_t ms) = 0;
};

// The machine's monotonic clock (CLOCK_MONOTONIC), with a 32-bit millisecond view.
Clock& SystemClock();

}  // namespace platform
