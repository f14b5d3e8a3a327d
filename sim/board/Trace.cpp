/*
 * Writes the trace as JSON lines. Trace's call operator makes an Event that starts a line with the
 * simulated time in seconds and the quoted event name. Each Str, Num or Hex call appends a
 * ",key:value" field and returns the same Event for chaining. The destructor closes the object,
 * writes the line and flushes it. With no stream, every step returns at once.
 */
#include "sim/board/Trace.h"

#include <cstdio>

namespace sim {
namespace {

void Quoted(std::string& out, std::string_view s)
{
    out += '"';
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string HexText(std::span<const uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (const uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

Trace::Event::Event(Trace& trace, uint64_t cycle, std::string_view name) : trace_(trace)
{
    if (!trace_.On()) return;
    char buf[48];
    // Cycles over cycles per second, to six decimals: 1843200 cycles at 921600 per second prints
    // 2.000000.
    std::snprintf(buf, sizeof buf,
                  "{\"t\":%.6f,\"ev\":", static_cast<double>(cycle) / static_cast<double>(trace_.cyclesPerSecond_));
    line_ = buf;
    Quoted(line_, name);
}

Trace::Event::~Event()
{
    if (!trace_.On()) return;
    line_ += "}\n";
    *trace_.out_ << line_;
    trace_.out_->flush();
}

Trace::Event& Trace::Event::Str(std::string_view key, std::string_view value)
{
    if (!trace_.On()) return *this;
    line_ += ',';
    Quoted(line_, key);
    line_ += ':';
    Quoted(line_, value);
    return *this;
}

Trace::Event& Trace::Event::Num(std::string_view key, int64_t value)
{
    if (!trace_.On()) return *this;
    line_ += ',';
    Quoted(line_, key);
    line_ += ':' + std::to_string(value);
    return *this;
}

Trace::Event& Trace::Event::Hex(std::string_view key, std::span<const uint8_t> bytes)
{
    return trace_.On() ? Str(key, HexText(bytes)) : *this;
}

Trace::Event& Trace::Event::Hex(std::string_view key, uint32_t value, int digits)
{
    if (!trace_.On()) return *this;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return Str(key, buf);
}

}  // namespace sim
