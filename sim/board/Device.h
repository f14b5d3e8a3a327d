// The control unit as a whole: board, processor and monitor, on simulated
// time counted in machine cycles. It takes the bytes that reach its serial
// line (each stamped with the moment its stop bit ended) and produces reply
// bytes stamped the same way; the transport (a pseudo-terminal server or an
// in-process line) moves them and decides how simulated time follows the
// wall clock.
//
// The monitor, per accepted packet (see Framer.h for framing):
//   code packet  answers 01h, waits for it to leave, copies the packet to
//                kPacketBase (so the fragment at packet offset 2 sits at
//                kPacketBase + 2), and calls the fragment with the idle loop
//                as return address; done when it returns and the transmitter
//                is empty. Code that has not returned after give-up time, or
//                that hits an undefined opcode, is abandoned.
//   RAM test     answers 01h, runs six passes over the range through the board
//                (write every cell, then read every cell back) with the
//                patterns 00h, FFh, 55h, AAh, low^high address byte and its
//                complement; result byte k is 1 when pass k read back every
//                cell, else 0. The six bytes follow after the test's run time.
//   journal test answers 01h, then the four result bytes spread over the
//                test's duration.
// Bytes that arrive while the monitor is busy are lost, except the first,
// which the receiver holds (as the processor's receive buffer does) and the
// monitor reads when it is idle again.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "sim/board/Board.h"
#include "sim/board/Framer.h"
#include "sim/board/Scenario.h"
#include "sim/board/Trace.h"
#include "sim/cpu/Mcs51.h"

namespace sim {

struct TimedByte {
    uint8_t value;
    uint64_t cycle;
};

class Device {
public:
    static constexpr uint16_t kIdleLoop = 0x0000;  // SJMP $; the return address of a fragment
    // The clock-write fragment ends its stop condition with AJMP 0001h at packet
    // offset 6Fh; from here that lands on the next instruction (0801h), which
    // sends A and returns.
    static constexpr uint16_t kPacketBase = 0x0790;
    static constexpr uint8_t kStackBase = 0x2F;

    // trace: JSON-lines output, or null. Throws std::runtime_error when the ROM image fails to load.
    explicit Device(const Scenario& scenario, std::ostream* trace = nullptr);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    uint64_t Now() const;
    uint64_t CyclesPerSecond() const { return cyclesPerSecond_; }
    int Speed() const { return scenario_.speed; }
    // Ten bit times at a line speed, in machine cycles.
    uint64_t ByteCycles(int baud) const;
    uint64_t MsToCycles(double ms) const
    {
        return static_cast<uint64_t>(ms * static_cast<double>(cyclesPerSecond_) / 1000.0);
    }

    // A byte sent at `baud` whose stop bit ends at `cycle` (not before Now()).
    // Bytes at another speed than the unit's are garbage to it.
    void Receive(uint8_t byte, int baud, uint64_t cycle);
    // Runs the unit until `cycle`.
    void AdvanceTo(uint64_t cycle);
    // Runs the unit until a reply byte is due or `cycle` is reached.
    void AdvanceUntilReply(uint64_t cycle);
    // Reply bytes due by `cycle`, in order.
    std::vector<TimedByte> TakeReplies(uint64_t cycle);
    // Whether the unit has something to do without further input, and when the next thing happens.
    bool Busy() const;
    std::optional<uint64_t> NextEvent() const;

    Board& GetBoard() { return board_; }
    Mcs51& Cpu() { return *cpu_; }
    uint64_t PacketsServed() const { return served_; }
    bool Silent() const { return silent_; }

private:
    enum class State { Idle, Acknowledging, Running, Draining, BuiltIn };
    struct Input {
        uint8_t byte;
        bool garbage;
        uint64_t cycle;
    };

    void Advance(uint64_t target, bool untilReply);
    bool ProcessDue();
    void RunCpu(uint64_t limit, bool untilReply);
    void Take(const Input& input);
    void OnFrame(Frame frame);
    bool Serve(const Frame& frame, std::string_view& refusal);
    void StartFragment();
    void GiveUp(std::string_view reason);
    void Finish();
    void RamTest(const std::vector<uint8_t>& packet);
    void JournalTest();
    void Reply(uint8_t byte, uint64_t cycle);
    bool ReplyDue() const;

    Scenario scenario_;
    uint64_t cyclesPerSecond_;
    Trace trace_;
    Board board_;
    std::unique_ptr<Mcs51> cpu_;
    uint64_t byteCycles_;
    Framer framer_;

    uint64_t skipped_ = 0;  // simulated time that passed without running the processor
    State state_ = State::Idle;
    uint64_t stateUntil_ = 0;
    uint64_t runStart_ = 0;
    uint64_t buzzerAtStart_ = 0;
    std::deque<Input> inputs_;
    std::optional<Input> held_;
    std::deque<TimedByte> replies_;
    std::vector<uint8_t> packetReplies_;  // this packet's reply bytes, for the trace
    uint64_t served_ = 0;
    bool silent_ = false;
    bool replyProduced_ = false;
};

}  // namespace sim
