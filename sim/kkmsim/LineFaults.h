// The condition of the line between the program and the unit, as a test sets
// it while kkmsim serves (--control): a unit gone silent, one that answers
// garbage, one whose line runs at another speed, one that answers late. The
// unit itself knows nothing of it: the server passes the bytes both ways
// through here. Pulling the adapter out and plugging it back in are the
// server's business (the pseudo-terminal goes and comes); the commands for
// them are parsed here too, so that all control lines are read in one place.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kkmsim {

// One control line, understood.
struct ControlCommand {
    enum class Adapter { Keep, Unplug, Plug };
    Adapter adapter = Adapter::Keep;
    // What was understood, for the acknowledgement ("silent", "speed 4800");
    // for plug the server adds the new pseudo-terminal.
    std::string understood;
    // Why the line was refused; nothing changed then.
    std::string error;
    // A blank line: nothing to do, nothing to say.
    bool blank = false;
};

// A byte from the program as it reaches the unit.
struct HeardByte {
    uint8_t value;  // as sent
    bool garbage;   // sent at a speed too far off the unit's line
};

class LineFaults {
public:
    using Clock = std::chrono::steady_clock;

    // Parses a control line and applies what it says about the line's
    // condition; unplug and plug are left to the caller.
    ControlCommand Apply(std::string_view line);

    bool Silent() const { return silent_; }
    bool Garbage() const { return garbage_; }
    int DelayMs() const { return delayMs_; }
    // The speed the unit's line runs at, given its own.
    int Speed(int own) const { return speed_ > 0 ? speed_ : own; }

    // A byte the program sent at `baud`, as a unit whose own speed is `own`
    // hears it; nothing when the unit is silent.
    std::optional<HeardByte> Hear(uint8_t byte, int baud, int own) const;

    // Reply bytes of a unit whose own speed is `own`, on their way to a
    // program reading at `heard` baud (0: not known): dropped while silent,
    // replaced while garbage, garbled when the speeds differ too much. They
    // leave DelayMs() after `now`, never before bytes queued earlier.
    void Send(std::span<const uint8_t> bytes, int own, int heard, Clock::time_point now);
    // The bytes due by `now`, in order.
    std::vector<uint8_t> Due(Clock::time_point now);
    // When the next queued byte is due.
    std::optional<Clock::time_point> NextDue() const;
    size_t Pending() const { return queue_.size(); }
    // Forgets the queued bytes: the program that would have read them has gone.
    void Drop() { queue_.clear(); }

private:
    uint8_t Replacement(uint8_t byte);

    bool silent_ = false;
    bool garbage_ = false;
    int speed_ = 0;  // 0: the unit's own
    int delayMs_ = 0;
    uint32_t random_ = 0;
    struct Queued {
        uint8_t value;
        Clock::time_point due;
    };
    std::deque<Queued> queue_;
};

}  // namespace kkmsim
