/*
 * Carries out the scripted line that tests drive in place of a serial device. ScriptedLine holds
 * the shared state: Deliver schedules bytes on the virtual clock, Arrive moves those whose time
 * has come into the received queue, and Open hands out ScriptedPort objects that all refer to that
 * same line. Each port call logs a LineEvent. Reads, purges, byte counts and waits call Arrive
 * first, so they see exactly what has arrived by the current virtual time. WaitForData is the only
 * code here that moves the clock.
 */
#include "tests/support/ScriptedPort.h"

#include <algorithm>
#include <cmath>

namespace testkit {

void ScriptedLine::Deliver(const std::vector<uint8_t>& bytes, uint64_t delayMs, double perByteMs)
{
    const uint64_t start = clock.Now() + delayMs;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i lands at start plus round(perByteMs * i): from time 100 with delayMs 10 and
        // perByteMs 1.04, byte 2 lands at 110 + round(2.08) = 112.
        const auto at = start + static_cast<uint64_t>(std::llround(perByteMs * static_cast<double>(i)));
        // Keep pending in time order.
        auto pos =
            std::upper_bound(pending.begin(), pending.end(), at, [](uint64_t t, const auto& p) { return t < p.first; });
        // upper_bound puts the byte after any others due at the same time, so bytes due together
        // keep their delivery order.
        pending.insert(pos, {at, bytes[i]});
    }
}

void ScriptedLine::Arrive()
{
    while (!pending.empty() && pending.front().first <= clock.Now()) {
        // Once the buffer is full, a due byte is still taken off pending but dropped; size 0 never
        // drops.
        if (inputBufferSize == 0 || received.size() < inputBufferSize) received.push_back(pending.front().second);
        pending.pop_front();
    }
}

std::vector<std::vector<uint8_t>> ScriptedLine::Writes() const
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : events)
        if (e.kind == LineEvent::Write) out.push_back(e.bytes);
    return out;
}

std::vector<uint8_t> ScriptedLine::Written() const
{
    std::vector<uint8_t> out;
    for (const auto& w : Writes()) out.insert(out.end(), w.begin(), w.end());
    return out;
}

platform::Result ScriptedLine::Open(int number, std::unique_ptr<platform::SerialPort>& port)
{
    if (refuseOpen) return platform::Result::Fail("COM" + std::to_string(number) + ": No such file or directory");
    ++opens;
    open = true;
    port = std::make_unique<ScriptedPort>(*this);
    return platform::Result::Ok();
}

bool ScriptedPort::SetBaudRate(int baud)
{
    // The line keeps the rate the driver gives, while the event records the requested one, so
    // tests can compare the two.
    line_.baud = line_.driverRate ? line_.driverRate(baud) : baud;
    line_.events.push_back({LineEvent::SetBaud, {}, baud, line_.clock.Now()});
    return true;
}

void ScriptedPort::ClearDtr()
{
    line_.events.push_back({LineEvent::ClearDtr, {}, 0, line_.clock.Now()});
}

void ScriptedPort::Purge(bool received, bool transmitted)
{
    // Arriving first makes bytes already due part of the purge, so they cannot surface after it.
    line_.Arrive();
    if (received) {
        line_.received.clear();
        line_.events.push_back({LineEvent::PurgeRx, {}, 0, line_.clock.Now()});
    }
    if (transmitted) line_.events.push_back({LineEvent::PurgeTx, {}, 0, line_.clock.Now()});
}

int ScriptedPort::BytesWaiting()
{
    line_.Arrive();
    return static_cast<int>(line_.received.size());
}

size_t ScriptedPort::Write(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> v(bytes.begin(), bytes.end());
    line_.events.push_back({LineEvent::Write, v, 0, line_.clock.Now()});
    // A failed line gets no answer, yet the write is still logged and reported as fully sent.
    if (line_.onWrite && !line_.failed) line_.onWrite(line_, v);
    return bytes.size();
}

size_t ScriptedPort::Read(std::span<uint8_t> bytes)
{
    line_.Arrive();
    size_t n = 0;
    while (n < bytes.size() && !line_.received.empty()) {
        bytes[n++] = line_.received.front();
        line_.received.pop_front();
    }
    return n;
}

void ScriptedPort::WaitForData(uint32_t ms)
{
    // On a failed line the wait returns at once and the clock stays put.
    if (line_.failed) return;
    const uint64_t until = line_.clock.Now() + ms;
    uint64_t next = until;
    // The wait ends at the earlier of its timeout and the next arrival. The max keeps an overdue
    // arrival from making the unsigned advance wrap. With Now at 100, ms 50 and the next byte due
    // at 120, the clock moves 20.
    if (!line_.pending.empty()) next = std::min(next, std::max(line_.pending.front().first, line_.clock.Now()));
    line_.clock.Advance(next - line_.clock.Now());
    line_.Arrive();
}

bool ScriptedPort::Close()
{
    line_.events.push_back({LineEvent::Close, {}, 0, line_.clock.Now()});
    // A refused close is still logged, and the line stays open.
    if (line_.refuseClose) return false;
    line_.open = false;
    return true;
}

}  // namespace testkit
