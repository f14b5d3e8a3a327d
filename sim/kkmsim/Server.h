// Moves bytes between the pseudo-terminal and the unit, and keeps the unit's
// simulated time in step with the wall clock.
//
// Normal mode: bytes the program writes reach the unit at wire pace (each one
// ten bit times after the previous, at the speed the program set), and the
// unit runs in step with the wall clock, so its replies leave at wire pace
// too. Fast mode (--fast): whenever the unit has work, its simulated time runs
// ahead of the wall clock as far as the work needs, and replies are written at
// once; between packets simulated time follows the wall clock (so the clock
// chip still counts real seconds). A unit that streams without end (the
// processor rig) runs ahead only while a program has the port open, a chunk
// at a time as the program reads: a stream goes as fast as it is taken.
//
// Replies reach the program garbled when it has set another line speed than
// the unit's (see sim::Garbled).
//
// With control lines (--control) a test changes the line's condition while
// it serves (LineFaults), pulls the adapter out (the pseudo-terminal closes:
// a program holding the port sees a hang-up, the ports/COMn link stays
// behind, pointing nowhere) and plugs it back in (a new pseudo-terminal, the
// link pointed at it). The unit runs on meanwhile: it is powered by the
// register, not by the adapter. Each command is acknowledged on standard
// output once it has taken effect.
//
// The loop sleeps in ppoll(): up to 500 ms while the unit is idle, otherwise
// until the unit's next event, to the nanosecond (a stream's bytes are
// written a few milliseconds' worth at a time).
#pragma once

#include <ctime>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "sim/board/Device.h"
#include "sim/kkmsim/LineFaults.h"
#include "sim/kkmsim/Pty.h"

namespace kkmsim {

class Server {
public:
    // pty: the pseudo-terminal to serve, already linked if it is to be.
    // controlFd: where control lines come from (-1: none); acknowledgements
    // go to out, refusals to err.
    Server(std::unique_ptr<Pty> pty, sim::Device& device, bool fast, int controlFd, std::ostream& out,
           std::ostream& err);
    ~Server();
    // Serves until `stop` becomes true. Returns false when the terminal failed.
    bool Run(const std::atomic<bool>& stop);

private:
    uint64_t WallCycles() const;
    uint64_t Target() const;
    void Step();
    bool InUse() const { return pty_ && pty_->InUse(); }
    int Backlog() const;
    bool StreamMayRun() const;
    void ReadLine();
    void WriteReplies(uint64_t upTo);
    void WriteDue();
    timespec PollTimeout() const;
    void ReadControl();
    void Execute(std::string_view line);
    void Unplug();
    platform::Result Plug();

    std::unique_ptr<Pty> pty_;  // null while unplugged
    std::filesystem::path link_;
    std::string lastSlave_;
    sim::Device& device_;
    bool fast_;
    LineFaults faults_;
    // The program a reply was meant for closed the port while the reply was
    // under way: the rest of it is meant for nobody, not for the next program.
    bool orphaned_ = false;
    int controlFd_;
    std::string controlLine_;
    bool overlong_ = false;  // skipping the rest of a control line too long to be one
    std::ostream& out_;
    std::ostream& err_;
    std::chrono::steady_clock::time_point start_;
    uint64_t lead_ = 0;         // how far simulated time runs ahead of the wall clock
    uint64_t lastArrival_ = 0;  // when the last received byte's stop bit ended
};

}  // namespace kkmsim
