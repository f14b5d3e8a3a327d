// The unit's clock and line: simulated time counted in machine cycles, the
// bytes that reach the unit's serial line (each stamped with the moment its
// stop bit ended) and the reply bytes it sends (stamped the same way). What
// the unit does with the bytes is its peer's business: the control unit's
// monitor (Monitor.h), or a test rig that stands in its place (sim/rig/).
// The transport (a pseudo-terminal server or an in-process line) moves the
// bytes and decides how simulated time follows the wall clock.
//
// While the peer runs its processor, time passes by running it (the
// processor's cycle counter is the clock); otherwise it is skipped from one
// event to the next.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "sim/board/Trace.h"
#include "sim/cpu/Mcs51.h"

namespace sim {

struct TimedByte {
    uint8_t value;
    uint64_t cycle;
};

// A byte that has reached the unit; garbage when it was sent at another speed.
struct LineByte {
    uint8_t value;
    bool garbage;
    uint64_t cycle;
};

// What sits at the unit's end of the line.
class LinePeer {
public:
    virtual ~LinePeer() = default;
    // Does its own work that is due by now and comes before a received byte
    // due at `nextInput` (if any); returns whether it did anything. Called
    // again until it returns false.
    virtual bool ProcessDue(std::optional<uint64_t> nextInput) = 0;
    // A received byte, at its moment (the clock stands there).
    virtual void Take(const LineByte& byte) = 0;
    // Whether its processor is running: time then passes by Run().
    virtual bool Running() const { return false; }
    // Runs the processor until `limit`; returns early once a reply byte has
    // been sent when untilReply is set.
    virtual void Run(uint64_t /*limit*/, bool /*untilReply*/) {}
    // Whether it has work to do without further input, and when it next acts.
    virtual bool Busy() const = 0;
    virtual std::optional<uint64_t> NextEvent() const = 0;
    // A source that sends on its own without end (a processor streaming its
    // image): a transport that hurries through work paces it by the reader.
    virtual bool Streams() const { return false; }
};

// Whether a receiver at `heard` baud reads bytes sent at `sent` baud as
// garbage: more than about 2.5 % off.
bool GarbageSpeed(int sent, int heard);

// What a receiver at `heard` baud makes of a byte sent at `sent` baud: it
// takes the start bit's falling edge as its own and samples each of its bits
// in the middle of its own bit time, so that at a speed far enough off the
// samples land on the wrong bits of the sender's frame.
uint8_t Garbled(uint8_t byte, int sent, int heard);

class Device {
public:
    // speed: the unit's line speed; trace: JSON-lines output, or null.
    Device(uint64_t cyclesPerSecond, int speed, std::ostream* trace = nullptr);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The peer; cpu: its processor, whose cycle counter is the clock while it runs.
    void Attach(LinePeer& peer, const Mcs51* cpu = nullptr);

    uint64_t Now() const { return (cpu_ ? cpu_->Cycles() : 0) + skipped_; }
    uint64_t CyclesPerSecond() const { return cyclesPerSecond_; }
    int Speed() const { return speed_; }
    // Ten bit times at a line speed, in machine cycles.
    uint64_t ByteCycles(int baud) const;
    uint64_t MsToCycles(double ms) const
    {
        return static_cast<uint64_t>(ms * static_cast<double>(cyclesPerSecond_) / 1000.0);
    }
    Trace& GetTrace() { return trace_; }

    // The transport's side.
    // A byte sent at `baud` whose stop bit ends at `cycle` (not before Now()).
    // Bytes at another speed than the unit's are garbage to it.
    void Receive(uint8_t byte, int baud, uint64_t cycle);
    // A byte as the line delivered it: the transport has decided whether it
    // is garbage (a line whose speed a test changed).
    void Receive(const LineByte& byte);
    // Runs the unit until `cycle`.
    void AdvanceTo(uint64_t cycle);
    // Runs the unit until a reply byte is due or `cycle` is reached.
    void AdvanceUntilReply(uint64_t cycle);
    // Reply bytes due by `cycle`, in order.
    std::vector<TimedByte> TakeReplies(uint64_t cycle);
    // Whether the unit has something to do without further input, and when the next thing happens.
    bool Busy() const;
    std::optional<uint64_t> NextEvent() const;
    bool Streams() const { return peer_ && peer_->Streams(); }

    // The peer's side: a reply byte whose stop bit ends at `cycle`.
    void Send(uint8_t byte, uint64_t cycle);

private:
    void Advance(uint64_t target, bool untilReply);
    bool ProcessDue();
    bool ReplyDue() const;
    std::optional<uint64_t> NextReply(uint64_t after) const;

    uint64_t cyclesPerSecond_;
    int speed_;
    Trace trace_;
    LinePeer* peer_ = nullptr;
    const Mcs51* cpu_ = nullptr;
    uint64_t skipped_ = 0;  // simulated time that passed without running the processor
    std::deque<LineByte> inputs_;
    std::deque<TimedByte> replies_;  // in the order of their cycles
};

}  // namespace sim
