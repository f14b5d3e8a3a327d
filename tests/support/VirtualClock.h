// A millisecond clock that moves only when told to: sleeps and waits on a
// scripted line advance it, so tests of time-outs are exact and instant.
#pragma once

#include <cstdint>

#include "platform/time/Clock.h"

namespace testkit {

class VirtualClock : public platform::Clock {
public:
    explicit VirtualClock(uint32_t start = 0) : now_(start) {}
    uint32_t TickCount() override { return static_cast<uint32_t>(now_); }
    void Sleep(uint32_t ms) override
    {
        now_ += ms;
        slept_ += ms;
    }
    void Advance(uint64_t ms) { now_ += ms; }
    // Total virtual time that passed (not wrapped), and time spent in Sleep.
    uint64_t Now() const { return now_; }
    uint64_t Slept() const { return slept_; }

private:
    uint64_t now_;
    uint64_t slept_ = 0;
};

}  // namespace testkit
