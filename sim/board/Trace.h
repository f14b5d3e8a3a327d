// JSON-lines trace of what happens on the simulated unit: one object a line,
// each with the simulated time "t" in seconds and the event name "ev".
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace sim {

class Trace {
public:
    // out null: tracing off (every call is cheap then).
    Trace(std::ostream* out, uint64_t cyclesPerSecond) : out_(out), cyclesPerSecond_(cyclesPerSecond) {}
    bool On() const { return out_ != nullptr; }
    // Whether code packets are listed as disassembled instructions ("code" events).
    void SetListCode(bool list) { listCode_ = list; }
    bool ListsCode() const { return listCode_; }

    // Collects the fields of one event and writes the line when it goes out of scope.
    class Event {
    public:
        Event(Trace& trace, uint64_t cycle, std::string_view name);
        ~Event();
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
        Event& Str(std::string_view key, std::string_view value);
        Event& Num(std::string_view key, int64_t value);
        Event& Hex(std::string_view key, std::span<const uint8_t> bytes);
        Event& Hex(std::string_view key, uint32_t value, int digits);

    private:
        Trace& trace_;
        std::string line_;
    };

    Event operator()(uint64_t cycle, std::string_view name) { return Event(*this, cycle, name); }

private:
    std::ostream* out_;
    uint64_t cyclesPerSecond_;
    bool listCode_ = false;
};

// "4F 00 A6": bytes as spaced hex.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace sim
