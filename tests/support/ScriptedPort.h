// A serial line driven by a script instead of a device: the test decides what
// arrives and when, and sees every write and purge in order. Waiting on it
// advances the virtual clock to the next arrival or to the end of the wait.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "tests/support/VirtualClock.h"

namespace testkit {

// One thing the program did to the line.
struct LineEvent {
    enum Kind { Write, PurgeRx, PurgeTx, SetBaud, ClearDtr, Close } kind;
    std::vector<uint8_t> bytes;  // Write: the bytes of that one write call
    int baud = 0;                // SetBaud
    uint64_t at = 0;             // virtual time of the event
};

class ScriptedPort;

// Shared between the test and every port it opens: the device's side of the line.
struct ScriptedLine {
    explicit ScriptedLine(VirtualClock& c) : clock(c) {}
    VirtualClock& clock;
    std::vector<LineEvent> events;
    // Called after each write with the bytes written; the device answers by Deliver().
    std::function<void(ScriptedLine&, const std::vector<uint8_t>&)> onWrite;
    // Bytes scheduled to arrive: (virtual time, byte).
    std::deque<std::pair<uint64_t, uint8_t>> pending;
    std::deque<uint8_t> received;  // arrived, not yet read
    int baud = 9600;
    // The rate the driver really sets for a requested one (an adapter that
    // rounds 10416 to 14400); none: every rate as requested.
    std::function<int(int)> driverRate;
    // Room for received bytes the program asked for (0: never asked, no
    // limit); when full, later arrivals are lost as in a full driver buffer.
    size_t inputBufferSize = 0;
    bool failed = false;  // the device vanished (adapter pulled out)
    int opens = 0;
    bool open = false;
    bool refuseOpen = false;   // the port does not open
    bool refuseClose = false;  // closing fails

    // Schedule bytes to arrive one after the other, starting delayMs from now,
    // spaced by perByteMs (0: all at once).
    void Deliver(const std::vector<uint8_t>& bytes, uint64_t delayMs = 0, double perByteMs = 0);
    // Moves arrived bytes from pending into received.
    void Arrive();
    // All bytes written since the last call (or since the start), joined.
    std::vector<uint8_t> Written() const;
    // The writes in order (one vector per write call).
    std::vector<std::vector<uint8_t>> Writes() const;

    // A PortOpener-compatible factory.
    platform::Result Open(int number, std::unique_ptr<platform::SerialPort>& port);
};

class ScriptedPort : public platform::SerialPort {
public:
    explicit ScriptedPort(ScriptedLine& line) : line_(line) {}
    bool SetBaudRate(int baud) override;
    int ActualBaudRate() const override { return line_.baud; }
    void ClearDtr() override;
    void Purge(bool received, bool transmitted) override;
    int BytesWaiting() override;
    void SetInputBufferSize(size_t bytes) override { line_.inputBufferSize = bytes; }
    size_t Write(std::span<const uint8_t> bytes) override;
    size_t Read(std::span<uint8_t> bytes) override;
    void WaitForData(uint32_t ms) override;
    bool LineFailed() const override { return line_.failed; }
    bool Close() override;

private:
    ScriptedLine& line_;
};

}  // namespace testkit
