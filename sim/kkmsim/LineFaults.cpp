/*
 * Parses control lines into changes of the line's condition and runs the bytes of both directions
 * through that condition. Apply splits a line into words, refuses wrong argument counts, then
 * either sets silent_, garbage_, speed_ or delayMs_, or reports an adapter change for the caller
 * to carry out. Hear flags the program's bytes for the unit, while Send transforms the unit's
 * reply bytes and queues them with a due time. Due and NextDue take from that queue in order. The
 * queue is shared state: silent empties it, and Send never gives a byte an earlier due time than
 * the last one queued.
 */
#include "sim/kkmsim/LineFaults.h"

#include <charconv>

#include "sim/board/Device.h"
#include "sim/board/Files.h"

namespace kkmsim {
namespace {

// The garbage is the same in every run: a failing test can be run again.
constexpr uint32_t kGarbageSeed = 0x2545F491u;
// A speed outside these bounds is refused, so speed_ is always either 0 (the unit's own speed) or
// within them.
constexpr int kMinSpeed = 300, kMaxSpeed = 1000000;
constexpr int kMaxDelayMs = 600000;

// Quoted in the refusal of an unknown verb.
constexpr const char* kCommands = "unplug, plug, silent, garbage, speed BAUD|default, slow MS or healthy";

// Splits on runs of spaces, tabs, CR and LF: "  speed\t4800\r\n" gives "speed" and "4800". A line
// of only blanks gives no words, which Apply treats as blank. The views point into `line`, so
// `line` must outlive them.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        while (i < line.size() && space(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !space(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Accepts only a whole decimal int within [min, max]. For "48x", parsing stops early, so ptr falls
// short of the end and the text is refused. "-5" parses but is below a min of 0. On refusal
// `value` is left untouched.
bool Number(std::string_view text, int min, int max, int& value)
{
    int v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace

// The argument counts are checked before dispatch, so "silent now" is refused before silent_
// changes. Every refusal returns before any field is written, which keeps the header's promise
// that nothing changed.
ControlCommand LineFaults::Apply(std::string_view line)
{
    ControlCommand c;
    const auto words = Words(line);
    if (words.empty()) {
        c.blank = true;
        return c;
    }
    const std::string_view verb = words[0];
    // Returns a copy of c with only the error set, because no branch has touched c before
    // refusing.
    auto refuse = [&c](std::string text) {
        c.error = std::move(text);
        return c;
    };
    auto bare = [&](std::string_view name) { return verb == name && words.size() == 1; };
    // Built by append: GCC 12 warns falsely on "'" + std::string&& (-Wrestrict, GCC bug 105651).
    if (words.size() > 1 &&
        (verb == "unplug" || verb == "plug" || verb == "silent" || verb == "garbage" || verb == "healthy"))
        return refuse(std::string("'").append(verb).append("' takes no argument"));
    if (words.size() > 2 && (verb == "speed" || verb == "slow"))
        return refuse(std::string("'").append(verb).append("' takes one argument"));

    if (bare("unplug")) {
        c.adapter = ControlCommand::Adapter::Unplug;
        c.understood = "unplugged";
    } else if (bare("plug")) {
        c.adapter = ControlCommand::Adapter::Plug;
        c.understood = "plugged";
    } else if (bare("silent")) {
        silent_ = true;
        queue_.clear();  // nothing leaves from now on, not even what a slow line held back
        c.understood = "silent";
    } else if (bare("garbage")) {
        garbage_ = true;
        // random_ starts at 0 and an xorshift state of 0 stays 0, so it is seeded here, the only
        // place garbage_ becomes true. Giving "garbage" again restarts the same sequence.
        random_ = kGarbageSeed;
        c.understood = "garbage";
    } else if (verb == "speed") {
        int baud = 0;
        // "speed" alone or "speed default" sets 0, and then Speed(own) returns the unit's own
        // speed again.
        if (words.size() == 1 || words[1] == "default") {
            speed_ = 0;
            c.understood = "speed default";
            return c;
        }
        if (!Number(words[1], kMinSpeed, kMaxSpeed, baud))
            return refuse("bad speed '" + sim::Shown(words[1]) + "' (expected " + std::to_string(kMinSpeed) + ".." +
                          std::to_string(kMaxSpeed) + " or default)");
        speed_ = baud;
        c.understood = "speed " + std::to_string(baud);
    } else if (verb == "slow") {
        int ms = 0;
        // "slow 0" is accepted and ends the delay. Bytes already queued keep their due times.
        if (words.size() == 1) return refuse("'slow' needs the delay in milliseconds (slow 0 ends it)");
        if (!Number(words[1], 0, kMaxDelayMs, ms))
            return refuse("bad delay '" + sim::Shown(words[1]) + "' (expected 0.." + std::to_string(kMaxDelayMs) +
                          " milliseconds)");
        delayMs_ = ms;
        c.understood = "slow " + std::to_string(ms);
    } else if (bare("healthy")) {
        // Leaves the queue and the adapter alone: bytes held back by an earlier slow still leave
        // when they are due.
        silent_ = garbage_ = false;
        speed_ = delayMs_ = 0;
        c.understood = "healthy";
    } else {
        return refuse("unknown command '" + sim::Shown(verb) + "' (expected " + kCommands + ")");
    }
    return c;
}

// `baud` is the program's speed, compared against the line's speed by sim::GarbageSpeed. Garbage
// mode does not touch what the unit hears; only silent does.
std::optional<HeardByte> LineFaults::Hear(uint8_t byte, int baud, int own) const
{
    if (silent_) return std::nullopt;
    // The byte stays as sent, flagged: what the unit does with garbage is its own business.
    return HeardByte{byte, sim::GarbageSpeed(baud, Speed(own))};
}

// Advances random_ by one xorshift32 step and keeps its top 8 bits. If those bits equal `byte`,
// their complement is returned instead, and it always differs: a byte of 0x41 with r of 0x41 gives
// 0xBE.
uint8_t LineFaults::Replacement(uint8_t byte)
{
    // xorshift32; never the byte itself, so that no reply comes through by chance.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    const auto r = static_cast<uint8_t>(random_ >> 24);
    return r == byte ? static_cast<uint8_t>(~r) : r;
}

// Garbage takes precedence over speed garbling. A `heard` of 0 never garbles. All bytes of one
// call share a single due time.
void LineFaults::Send(std::span<const uint8_t> bytes, int own, int heard, Clock::time_point now)
{
    if (silent_) return;
    const int sent = Speed(own);
    const bool offSpeed = heard > 0 && sim::GarbageSpeed(sent, heard);
    // Bytes already waiting leave first, however short the delay is now.
    Clock::time_point due = now + std::chrono::milliseconds(delayMs_);
    // Keeps due times non-decreasing along the queue. For example, after slow 500 at t and then
    // slow 0 at t+100, new bytes would be due at t+100; they are raised to t+500 so they cannot
    // overtake.
    if (!queue_.empty() && queue_.back().due > due) due = queue_.back().due;
    for (const uint8_t b : bytes) {
        const uint8_t value = garbage_ ? Replacement(b) : offSpeed ? sim::Garbled(b, sent, heard) : b;
        queue_.push_back({value, due});
    }
}

// Popping only from the front is enough because the due times never decrease along the queue.
std::vector<uint8_t> LineFaults::Due(Clock::time_point now)
{
    std::vector<uint8_t> out;
    while (!queue_.empty() && queue_.front().due <= now) {
        out.push_back(queue_.front().value);
        queue_.pop_front();
    }
    return out;
}

// The front is the earliest byte, so a caller can wait until this time and then call Due.
std::optional<LineFaults::Clock::time_point> LineFaults::NextDue() const
{
    if (queue_.empty()) return std::nullopt;
    return queue_.front().due;
}

}  // namespace kkmsim
