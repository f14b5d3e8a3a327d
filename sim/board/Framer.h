// Cuts the byte stream the monitor receives into packets.
//
// While idle the monitor skips zero bytes (wake-up runs, and the leading 00 of
// a packet, which adds nothing to a checksum); the first non-zero byte starts
// a packet and tells its kind:
//   01  code packet: 00 01 <fragment> 00 00 cs. It ends at a byte that equals
//       the sum of everything before it, right after 00 00, once the line then
//       stays quiet for one and a half byte times: the next byte of the same
//       write would have come one byte time later (so a fragment that happens
//       to contain such bytes is not cut short).
//   05  RAM test: 05 startLo startHi endLo endHi cs (six bytes).
//   0C  journal test: 0C A6 40 cs (four bytes).
// Anything else is noise and is skipped until the line is quiet. A packet the
// line goes quiet in (50 ms) without a valid end, or that grows past
// kMaxPacket, is dropped unanswered. Bytes received at another line speed are
// garbage: they drop the packet in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace sim {

enum class PacketKind { Code, RamTest, Journal };

struct Frame {
    enum class Verdict { Packet, BadChecksum, Garbage, Noise, TooLong } verdict;
    PacketKind kind = PacketKind::Code;
    std::vector<uint8_t> bytes;  // a code packet with its leading 00
    uint64_t cycle = 0;          // when the verdict fell
};

std::string_view VerdictName(Frame::Verdict verdict);

class Framer {
public:
    static constexpr size_t kMaxPacket = 1024;

    // byteCycles: one byte time at the unit's speed; quietCycles: how long a
    // started packet may pause before it is dropped.
    Framer(uint64_t byteCycles, uint64_t quietCycles, std::function<void(Frame)> sink);

    void Byte(uint8_t byte, uint64_t cycle);
    void Garbage(uint8_t byte, uint64_t cycle);
    // When the framer decides on its own if nothing arrives before; none while idle.
    std::optional<uint64_t> Deadline() const;
    // Time has reached Deadline().
    void Expire();
    bool Idle() const { return state_ == State::Idle; }

private:
    enum class State { Idle, Code, Fixed, Skip };
    void Finish(Frame::Verdict verdict, uint64_t when);
    bool ChecksumAtEnd() const;

    uint64_t byteCycles_, quietCycles_;
    std::function<void(Frame)> sink_;
    State state_ = State::Idle;
    Frame::Verdict skipVerdict_ = Frame::Verdict::Noise;
    PacketKind kind_ = PacketKind::Code;
    size_t length_ = 0;  // fixed-length packets
    std::vector<uint8_t> bytes_;
    uint64_t last_ = 0;
    bool candidate_ = false;
};

}  // namespace sim
