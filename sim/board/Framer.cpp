/*
 * Cuts the unit's received bytes into frames with a small state machine. Idle skips zero bytes,
 * 01h opens a code packet, 05h or 0Ch opens a fixed-length packet, and anything else starts noise.
 * Fixed packets end on their length; the others end when Expire is called after Deadline, since
 * Byte never looks at time. Each frame goes to the sink with its verdict, bytes and end cycle.
 */
#include "sim/board/Framer.h"

#include <numeric>

namespace sim {

std::string_view VerdictName(Frame::Verdict verdict)
{
    switch (verdict) {
    case Frame::Verdict::Packet: return "accepted";
    case Frame::Verdict::BadChecksum: return "bad checksum";
    case Frame::Verdict::Garbage: return "garbage speed";
    case Frame::Verdict::Noise: return "noise";
    case Frame::Verdict::TooLong: return "too long";
    }
    return "?";
}

Framer::Framer(uint64_t byteCycles, uint64_t quietCycles, std::function<void(Frame)> sink)
    : byteCycles_(byteCycles), quietCycles_(quietCycles), sink_(std::move(sink))
{
}

bool Framer::ChecksumAtEnd() const
{
    const size_t n = bytes_.size();
    // A code packet needs at least six bytes, two zero bytes before the last, and a last byte
    // equal to the 8-bit sum of the rest. Example: 00 01 03 00 00 04 sums to 4 and matches.
    if (n < 6 || bytes_[n - 3] != 0 || bytes_[n - 2] != 0) return false;
    const uint8_t sum = std::accumulate(bytes_.begin(), bytes_.end() - 1, uint8_t{0},
                                        [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
    return sum == bytes_.back();
}

void Framer::Byte(uint8_t byte, uint64_t cycle)
{
    last_ = cycle;
    switch (state_) {
    case State::Idle:
        if (byte == 0x00) return;
        bytes_.clear();
        if (byte == 0x01) {
            state_ = State::Code;
            // The stored leading 00h adds nothing to the sum but counts toward the length.
            bytes_ = {0x00, 0x01};
            candidate_ = false;
        } else if (byte == 0x05 || byte == 0x0C) {
            state_ = State::Fixed;
            kind_ = byte == 0x05 ? PacketKind::RamTest : PacketKind::Journal;
            // The lengths include the kind byte: 6 for a RAM test, 4 for a journal.
            length_ = byte == 0x05 ? 6 : 4;
            bytes_ = {byte};
        } else {
            bytes_ = {byte};
            state_ = State::Skip;
            skipVerdict_ = Frame::Verdict::Noise;
        }
        return;
    case State::Code:
        bytes_.push_back(byte);
        // An overlong packet is reported at once. Skip then swallows the rest, and its expiry
        // returns to Idle without a second frame.
        if (bytes_.size() > kMaxPacket) {
            kind_ = PacketKind::Code;
            Finish(Frame::Verdict::TooLong, cycle);
            state_ = State::Skip;
            skipVerdict_ = Frame::Verdict::TooLong;
            bytes_.clear();
            return;
        }
        // The candidate is judged again on every byte, so a later byte can withdraw it.
        candidate_ = ChecksumAtEnd();
        return;
    case State::Fixed: {
        bytes_.push_back(byte);
        if (bytes_.size() < length_) return;
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < bytes_.size(); ++i) sum = static_cast<uint8_t>(sum + bytes_[i]);
        bool good = sum == bytes_.back();
        // A journal must also carry fixed values in bytes 1 and 2.
        if (kind_ == PacketKind::Journal) good = good && bytes_[1] == 0xA6 && bytes_[2] == 0x40;
        Finish(good ? Frame::Verdict::Packet : Frame::Verdict::BadChecksum, cycle);
        return;
    }
    case State::Skip:
        // The trace keeps the start of the noise; a line that never falls
        // quiet must not grow it without end.
        if (skipVerdict_ != Frame::Verdict::TooLong && bytes_.size() < kMaxPacket) bytes_.push_back(byte);
        return;
    }
}

void Framer::Garbage(uint8_t byte, uint64_t cycle)
{
    // The packet in progress is lost; the trace shows what the line carried.
    if (state_ != State::Skip || skipVerdict_ != Frame::Verdict::Garbage) bytes_.clear();
    if (bytes_.size() < kMaxPacket) bytes_.push_back(byte);
    last_ = cycle;
    state_ = State::Skip;
    skipVerdict_ = Frame::Verdict::Garbage;
}

std::optional<uint64_t> Framer::Deadline() const
{
    switch (state_) {
    case State::Idle: return std::nullopt;
    // A packet whose checksum already fits closes after 1.5 byte times of quiet; otherwise it
    // waits quietCycles. Example: byteCycles 1042 gives 1563.
    case State::Code: return last_ + (candidate_ ? byteCycles_ + byteCycles_ / 2 : quietCycles_);
    case State::Fixed: return last_ + quietCycles_;
    // Skipped bytes end after two quiet byte times.
    case State::Skip: return last_ + 2 * byteCycles_;
    }
    return std::nullopt;
}

void Framer::Expire()
{
    // The frame is stamped with the deadline it expired at, not the cycle of the call.
    const uint64_t when = Deadline().value_or(last_);
    switch (state_) {
    case State::Idle: return;
    case State::Code:
        kind_ = PacketKind::Code;
        Finish(candidate_ ? Frame::Verdict::Packet : Frame::Verdict::BadChecksum, when);
        return;
    // A fixed packet that falls quiet short of its length is reported as a bad checksum.
    case State::Fixed: Finish(Frame::Verdict::BadChecksum, when); return;
    case State::Skip:
        if (skipVerdict_ == Frame::Verdict::TooLong)
            state_ = State::Idle;
        else
            Finish(skipVerdict_, when);
        return;
    }
}

void Framer::Finish(Frame::Verdict verdict, uint64_t when)
{
    Frame frame{verdict, kind_, std::move(bytes_), when};
    // The clear after the move leaves bytes_ in a known empty state.
    bytes_.clear();
    state_ = State::Idle;
    candidate_ = false;
    sink_(std::move(frame));
}

}  // namespace sim
