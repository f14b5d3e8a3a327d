/*
 * Keeps the unit's simulated time and its line queues: received bytes in inputs_ and reply bytes
 * in replies_, each sorted by cycle. Advance runs the attached peer. It first hands it all due
 * work and inputs, then either lets its processor run to the next input or skips time to the next
 * event. Free functions judge and distort bytes sent at a mismatched speed.
 */
#include "sim/board/Device.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

bool GarbageSpeed(int sent, int heard)
{
    // Garbage means more than 2.5 % of the receiver's speed apart. Example: 9600 sent at 9000
    // heard gives 600*40 = 24000 > 9000, so garbage. 9800 at 9600 gives 8000, which is fine.
    return std::abs(sent - heard) * 40 > heard;
}

uint8_t Garbled(uint8_t byte, int sent, int heard)
{
    // A non-positive speed leaves the byte as sent.
    if (sent <= 0 || heard <= 0) return byte;
    // The sender's frame: start bit 0, data bits 0..7, stop bit 1, then the idle line.
    auto level = [&](int bit) { return bit == 0 ? 0 : bit <= 8 ? (byte >> (bit - 1)) & 1 : 1; };
    uint8_t out = 0;
    for (int i = 1; i <= 8; ++i) {
        // The middle of the receiver's bit i, in the sender's bit times.
        const int bit = static_cast<int>((2 * i + 1) * static_cast<int64_t>(sent) / (2 * static_cast<int64_t>(heard)));
        out = static_cast<uint8_t>(out | level(bit) << (i - 1));
    }
    return out;
}

Device::Device(uint64_t cyclesPerSecond, int speed, std::ostream* trace)
    : cyclesPerSecond_(cyclesPerSecond), speed_(speed), trace_(trace, cyclesPerSecond)
{
}

void Device::Attach(LinePeer& peer, const Mcs51* cpu)
{
    peer_ = &peer;
    cpu_ = cpu;
}

uint64_t Device::ByteCycles(int baud) const
{
    // Rounds to the nearest cycle. Example: 1000000 cycles per second at 9600 baud gives
    // 10004800/9600 = 1042. A zero speed gives 1, so it is never zero.
    return baud > 0 ? (cyclesPerSecond_ * 10 + static_cast<uint64_t>(baud) / 2) / static_cast<uint64_t>(baud) : 1;
}

void Device::Receive(uint8_t byte, int baud, uint64_t cycle)
{
    Receive(LineByte{byte, GarbageSpeed(baud, speed_), cycle});
}

void Device::Receive(const LineByte& byte)
{
    // A late byte arrives now. upper_bound places it after any with the same cycle, which keeps
    // arrival order.
    const LineByte input{byte.value, byte.garbage, std::max(byte.cycle, Now())};
    auto at = std::upper_bound(inputs_.begin(), inputs_.end(), input.cycle,
                               [](uint64_t c, const LineByte& i) { return c < i.cycle; });
    inputs_.insert(at, input);
}

void Device::AdvanceTo(uint64_t cycle)
{
    Advance(cycle, false);
}

void Device::AdvanceUntilReply(uint64_t cycle)
{
    Advance(cycle, true);
}

bool Device::ReplyDue() const
{
    return !replies_.empty() && replies_.front().cycle <= Now();
}

void Device::Send(uint8_t byte, uint64_t cycle)
{
    const TimedByte reply{byte, cycle};
    // In-order replies are simply appended; only an earlier one is inserted in place.
    if (replies_.empty() || replies_.back().cycle <= cycle) {
        replies_.push_back(reply);
        return;
    }
    const auto at = std::upper_bound(replies_.begin(), replies_.end(), cycle,
                                     [](uint64_t c, const TimedByte& r) { return c < r.cycle; });
    replies_.insert(at, reply);
}

std::optional<uint64_t> Device::NextReply(uint64_t after) const
{
    // Many replies may wait to be taken (a stream nobody collects yet).
    const auto next = std::upper_bound(replies_.begin(), replies_.end(), after,
                                       [](uint64_t c, const TimedByte& r) { return c < r.cycle; });
    if (next == replies_.end()) return std::nullopt;
    return next->cycle;
}

std::vector<TimedByte> Device::TakeReplies(uint64_t cycle)
{
    std::vector<TimedByte> out;
    while (!replies_.empty() && replies_.front().cycle <= cycle) {
        out.push_back(replies_.front());
        replies_.pop_front();
    }
    return out;
}

bool Device::Busy() const
{
    // A pending reply counts as work only while its cycle is still ahead.
    return (peer_ && peer_->Busy()) || !inputs_.empty() || (!replies_.empty() && replies_.back().cycle > Now());
}

std::optional<uint64_t> Device::NextEvent() const
{
    // A running peer moves time itself, so it always has something now.
    if (peer_ && peer_->Running()) return Now();
    std::optional<uint64_t> next;
    auto consider = [&](std::optional<uint64_t> c) {
        if (c) next = next ? std::min(*next, *c) : *c;
    };
    if (!inputs_.empty()) consider(inputs_.front().cycle);
    if (peer_) consider(peer_->NextEvent());
    consider(NextReply(Now()));
    return next;
}

void Device::Advance(uint64_t target, bool untilReply)
{
    for (;;) {
        // Everything due is handed over before time moves.
        while (ProcessDue()) {}
        if (untilReply && ReplyDue()) return;
        const uint64_t now = Now();
        if (now >= target) return;
        if (peer_ && peer_->Running()) {
            // Stop where the next byte arrives: the peer takes it then.
            uint64_t limit = target;
            // The run stops at the next future input so the peer takes it at its own moment.
            if (!inputs_.empty() && inputs_.front().cycle > now) limit = std::min(limit, inputs_.front().cycle);
            peer_->Run(limit, untilReply);
            continue;
        }
        uint64_t next = target;
        if (const auto e = NextEvent()) next = std::min(next, std::max(*e, now));
        // When the next event is not past now, one cycle is skipped anyway so the loop keeps
        // moving toward target.
        skipped_ += next > now ? next - now : 1;
    }
}

bool Device::ProcessDue()
{
    if (!peer_) {
        // With no peer, received bytes have nobody to take them and are dropped.
        inputs_.clear();
        return false;
    }
    const uint64_t now = Now();
    std::optional<uint64_t> nextInput;
    if (!inputs_.empty() && inputs_.front().cycle <= now) nextInput = inputs_.front().cycle;
    // The peer's own work due before the input goes first. The input is taken only once the peer
    // reports nothing more.
    if (peer_->ProcessDue(nextInput)) return true;
    if (!nextInput) return false;
    const LineByte input = inputs_.front();
    inputs_.pop_front();
    peer_->Take(input);
    return true;
}

}  // namespace sim
