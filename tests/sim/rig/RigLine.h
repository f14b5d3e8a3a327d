// A PC at the other end of a rig's line, on the rig's simulated time: it
// sends bytes back to back at a line speed and collects what comes back,
// with the moment each byte's stop bit ended.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/Device.h"

namespace testkit {

class RigLine {
public:
    explicit RigLine(sim::Device& device) : d_(device) {}

    // Sends bytes from now; returns the cycle at which the last one has arrived.
    uint64_t Send(const std::vector<uint8_t>& bytes, int baud)
    {
        uint64_t at = d_.Now();
        for (const uint8_t b : bytes) d_.Receive(b, baud, at += d_.ByteCycles(baud));
        return at;
    }
    // Runs the rig for ms and returns the bytes it sent meanwhile.
    std::vector<sim::TimedByte> Collect(double ms)
    {
        d_.AdvanceTo(d_.Now() + d_.MsToCycles(ms));
        return d_.TakeReplies(d_.Now());
    }
    static std::vector<uint8_t> Values(const std::vector<sim::TimedByte>& bytes)
    {
        std::vector<uint8_t> v;
        for (const auto& b : bytes) v.push_back(b.value);
        return v;
    }
    double Ms(uint64_t cycles) const { return static_cast<double>(cycles) * 1000.0 / double(d_.CyclesPerSecond()); }

private:
    sim::Device& d_;
};

}  // namespace testkit
