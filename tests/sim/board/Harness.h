// A unit on simulated time with the PC's link attached in-process, and a raw
// packet exchange for cases the link does not show (status bytes, framing).
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "common/link/CommandPacket.h"
#include "diagbench/link/ConstUnit.h"
#include "diagbench/link/MKClassUnit.h"
#include "sim/board/ControlUnit.h"
#include "tests/support/SimLine.h"

using namespace diagbench;

namespace testkit {

struct Unit {
    explicit Unit(const sim::Scenario& s = {}, std::ostream* trace = nullptr)
        : scenario(s), unit(scenario, trace), device(unit.GetDevice()), line(device), link(line.Opener(), line)
    {
    }

    sim::Board& board() { return unit.GetBoard(); }
    bool Silent() { return unit.GetMonitor().Silent(); }

    // Sends bytes at `baud` and collects every reply byte within `ms`.
    std::vector<uint8_t> Raw(const std::vector<uint8_t>& bytes, uint32_t ms = 300, int baud = 9600)
    {
        uint64_t at = device.Now();
        for (const uint8_t b : bytes) device.Receive(b, baud, at += device.ByteCycles(baud));
        device.AdvanceTo(device.Now() + device.MsToCycles(ms));
        std::vector<uint8_t> out;
        for (const auto& r : device.TakeReplies(device.Now())) out.push_back(r.value);
        return out;
    }

    sim::Scenario scenario;
    sim::ControlUnit unit;
    sim::Device& device;
    SimLine line;
    TMicroController link;
};

template <size_t N>
std::vector<uint8_t> Sealed(std::array<uint8_t, N> packet)
{
    common::SealPacket(packet);
    return {packet.begin(), packet.end()};
}

// A code packet around a fragment: 00 01 <fragment> 00 00 checksum.
inline std::vector<uint8_t> CodePacket(const std::vector<uint8_t>& fragment)
{
    std::vector<uint8_t> p(fragment.size() + 4, 0x00);
    p[1] = 0x01;
    std::copy(fragment.begin(), fragment.end(), p.begin() + 2);
    uint8_t sum = 0;
    for (const uint8_t b : p) sum = static_cast<uint8_t>(sum + b);
    p.push_back(sum);
    return p;
}

class Gauge : public ProgressGauge {
public:
    void SetMinimum(int) override {}
    void SetMaximum(int) override {}
    void SetPosition(int value) override { positions.push_back(value); }
    std::vector<int> positions;
};

}  // namespace testkit
