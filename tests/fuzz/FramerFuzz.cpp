// Any bytes at any pace into the monitor's framer: every packet it hands on is
// well formed (kind, length, checksum), it never holds more than its limit,
// and a started packet always ends by its own deadline.
#include <cstdlib>
#include <numeric>

#include "sim/board/Framer.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

uint8_t Sum(const std::vector<uint8_t>& bytes)
{
    return std::accumulate(bytes.begin(), bytes.end() - 1, uint8_t{0},
                           [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
}

void Check(const sim::Frame& frame)
{
    if (frame.bytes.size() > sim::Framer::kMaxPacket + 1) std::abort();
    if (frame.verdict != sim::Frame::Verdict::Packet) return;
    const auto& b = frame.bytes;
    switch (frame.kind) {
    case sim::PacketKind::Code:
        if (b.size() < 6 || b[0] != 0x00 || b[1] != 0x01 || b[b.size() - 3] || b[b.size() - 2]) std::abort();
        break;
    case sim::PacketKind::RamTest:
        if (b.size() != 6 || b[0] != 0x05) std::abort();
        break;
    case sim::PacketKind::Journal:
        if (b.size() != 4 || b[0] != 0x0C) std::abort();
        break;
    }
    if (Sum(b) != b.back()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint64_t kByte = 960, kQuiet = 46080;  // 9600 baud and 50 ms at 11.0592 MHz
    sim::Framer framer(kByte, kQuiet, Check);
    testkit::FuzzInput in(data, size);
    uint64_t now = 0;
    while (in.More()) {
        // A pause before each byte: one byte time mostly, sometimes longer.
        const uint8_t gap = in.Byte();
        now += gap < 0xF0 ? kByte : kByte * (gap - 0xEF) * 8;
        while (framer.Deadline() && *framer.Deadline() <= now) framer.Expire();
        const uint8_t byte = in.Byte();
        if (gap == 0xEF)
            framer.Garbage(byte, now);
        else
            framer.Byte(byte, now);
    }
    // Left alone, the framer finishes whatever it holds.
    for (int i = 0; i < 4 && framer.Deadline(); ++i) framer.Expire();
    if (framer.Deadline()) std::abort();
    return 0;
}
