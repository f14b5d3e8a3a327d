// The monitor program of an 8051-family board, as seen from the serial line,
// with the processor it runs on. The same monitor serves in the control unit
// and in the test rig's processor board; what differs is the board its
// processor is plugged into (MonitorBoard) and the faults it is set up with.
//
// Per accepted packet (see Framer.h for framing):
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
// A monitor without built-in tests leaves the last two unanswered.
//
// Bytes that arrive while the monitor is busy are lost, except the first,
// which the receiver holds (as the processor's receive buffer does) and the
// monitor reads when it is idle again.
//
// The monitor falls silent, answering nothing more, after a set number of
// packets, or when a fragment reads a set page of program memory (MOVC): a
// ROM chip that hangs the board when that page is read. It learns the latter
// from what the code does on the board, whatever packet carried the code.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/board/Device.h"
#include "sim/board/Framer.h"
#include "sim/board/MonitorBoard.h"
#include "sim/board/Trace.h"
#include "sim/cpu/Mcs51.h"

namespace sim {

struct MonitorSettings {
    double giveUpSeconds = 2.0;
    std::optional<uint64_t> silentAfter;     // packets served
    std::optional<uint8_t> silentAtRomPage;  // a fragment reads this page of program memory
    uint8_t ack = 0x01;                      // the acknowledgement byte
    double ackDelayMs = 0;                   // time taken before acknowledging
    std::optional<uint64_t> cutAfter;        // a fragment's output is lost after this many bytes
    // Built-in tests; none without them.
    struct BuiltIns {
        struct RamResult {
            uint16_t start, end;
            std::array<uint8_t, 6> bytes;
        };
        std::vector<RamResult> ramResults;  // reported instead of the test's own
        std::array<uint8_t, 4> journalResult = {2, 2, 2, 2};
        double journalSeconds = 4.0;
    };
    std::optional<BuiltIns> builtIns;
};

class Monitor : public LinePeer, private Mcs51Bus {
public:
    static constexpr uint16_t kIdleLoop = 0x0000;  // SJMP $; the return address of a fragment
    // The clock-write fragment ends its stop condition with AJMP 0001h at packet
    // offset 6Fh; from here that lands on the next instruction (0801h), which
    // sends A and returns.
    static constexpr uint16_t kPacketBase = 0x0790;
    static constexpr uint8_t kStackBase = 0x2F;

    Monitor(Device& device, MonitorBoard& board, MonitorSettings settings);
    ~Monitor() override;

    Mcs51& Cpu() { return *cpu_; }
    uint64_t PacketsServed() const { return served_; }
    bool Silent() const { return silent_; }

    // LinePeer
    bool ProcessDue(std::optional<uint64_t> nextInput) override;
    void Take(const LineByte& input) override;
    bool Running() const override { return state_ == State::Running || state_ == State::Draining; }
    void Run(uint64_t limit, bool untilReply) override;
    bool Busy() const override;
    std::optional<uint64_t> NextEvent() const override;

private:
    enum class State { Idle, Acknowledging, Running, Draining, BuiltIn };

    // Mcs51Bus: the board's, with the serial line and program reads kept here.
    uint8_t XdataRead(uint16_t address) override { return board_.XdataRead(address); }
    void XdataWrite(uint16_t address, uint8_t value) override { board_.XdataWrite(address, value); }
    uint8_t PortPins(int port, uint8_t latch) override { return board_.PortPins(port, latch); }
    void PortLatchWritten(int port, uint8_t latch) override { board_.PortLatchWritten(port, latch); }
    void SerialTransmitted(uint8_t byte) override;
    void ProgramRead(uint16_t address) override;

    void OnFrame(Frame frame);
    bool Serve(const Frame& frame, std::string_view& verdict);
    void ListCode(const Frame& frame);
    void StartFragment();
    void GiveUp(std::string_view reason);
    void Finish();
    void RamTest(const std::vector<uint8_t>& packet);
    void JournalTest();
    void Reply(uint8_t byte, uint64_t cycle);

    Device& device_;
    MonitorBoard& board_;
    MonitorSettings settings_;
    Trace& trace_;
    std::unique_ptr<Mcs51> cpu_;
    uint64_t byteCycles_;
    Framer framer_;

    State state_ = State::Idle;
    uint64_t stateUntil_ = 0;
    uint64_t accepted_ = 0;  // when the packet being served was accepted
    uint64_t runStart_ = 0;
    std::optional<LineByte> held_;
    std::vector<uint8_t> packetReplies_;  // this packet's reply bytes, for the trace
    uint64_t fragmentBytes_ = 0;          // bytes the fragment has sent
    uint64_t served_ = 0;
    bool silent_ = false;
    bool replyProduced_ = false;
};

}  // namespace sim
