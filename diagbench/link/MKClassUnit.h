// TMicroController: the one serial connection to the monitor program on the
// register's control processor, and the device commands sent through it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/link/ComPort.h"
#include "platform/time/Clock.h"

namespace diagbench {

// A progress bar that a long device command advances while it waits.
// SetPosition must show the new position at once: no events are pumped
// while a command waits.
class ProgressGauge {
public:
    virtual ~ProgressGauge() = default;
    virtual void SetMinimum(int value) = 0;
    virtual void SetMaximum(int value) = 0;
    virtual void SetPosition(int value) = 0;
};

class TMicroController {
public:
    using PortOpener = common::PortOpener;
    // Port numbers up to this one may be opened (the Windows names run to \\.\COM255).
    static constexpr int kLastPort = 255;

    // The real serial ports and the machine's clock.
    TMicroController();
    // Any line and clock (tests, the simulator in-process).
    TMicroController(PortOpener opener, platform::Clock& clock);
    ~TMicroController();
    TMicroController(const TMicroController&) = delete;
    TMicroController& operator=(const TMicroController&) = delete;

    int32_t ErrorCode = 0;  // 0 none, 1 port did not open, 2 no/wrong answer, 3 close failed
    int32_t PortNumber = 1;
    int32_t BaudRate = 9600;

    bool Open();
    // PortNumber := port, then Open(): what every user of the connection does.
    bool Open(int32_t port);
    bool Close();
    bool WaitForInput(int32_t count, int32_t timeoutMs);

    // Port pins: port 0..3 (others count as 0), bit 0..7 (others count as 0).
    bool WritePin(uint8_t port, uint8_t bit, bool set);
    bool ReadPin(uint8_t port, uint8_t bit, uint8_t& value);
    // External data space.
    bool WriteByte(uint16_t address, uint8_t value);
    bool ReadByte(uint16_t address, uint8_t& value);
    // 256-byte pages (page = high address byte).
    bool ReadRamPage(uint8_t page, std::span<uint8_t, 256> buffer);
    bool FillRamPage(uint8_t page, uint8_t value);
    bool ReadRomPage(uint8_t page, std::span<uint8_t, 256> buffer);
    bool RamPatternPage1(uint8_t page, uint8_t value, std::span<uint8_t, 256> buffer);
    bool RamPatternPage2(uint8_t page, std::span<uint8_t, 256> buffer);
    // The monitor's built-in tests.
    bool MonitorRamTest(uint16_t start, uint16_t end, ProgressGauge& progress, std::span<uint8_t, 6> result);
    bool JournalTest(ProgressGauge& progress, std::span<uint8_t, 4> result);
    // Buzzer: 256 pulses on P3.4.
    bool Beep();
    // Two-wire chips. answered is false when the chip or its bus did not respond.
    bool FiscalMemoryProbe(uint16_t address, std::span<uint8_t, 64> buffer, bool& answered);
    bool ReadClock(uint8_t reg, std::span<uint8_t, 8> buffer, bool& answered);
    bool WriteClock(uint8_t reg, uint8_t value, bool& answered);
    bool ReadClockV17(uint8_t reg, std::span<uint8_t, 8> buffer, bool& answered);
    bool WriteClockV17(uint8_t reg, uint8_t value, bool& answered);

    // Beyond the monitor's protocol: what a window may show the user.
    bool IsOpen() const;
    const std::string& LastOpenError() const;  // why the last opening failed
    int ActualBaudRate() const;                // speed the driver really set; 0 when closed

private:
    // Where a command's wake-up run of zero bytes goes relative to the purge.
    enum class Wake { None, BeforePurge, AfterPurge };
    struct Framing {
        Wake wake;
        int zeros;
        int tries;
        int32_t ackMs;
    };
    // Steps 2 to 6 of every exchange, with the retry rule; reply() is the
    // command's reply phase after the acknowledgement.
    template <typename Reply>
    bool Exchange(std::span<const uint8_t> packet, const Framing& framing, Reply reply);
    bool BuiltInTest(std::span<const uint8_t> packet, ProgressGauge& progress, std::span<uint8_t> result,
                     int32_t limitMs);
    bool ReadClockWith(std::array<uint8_t, 172> packet, uint8_t reg, std::span<uint8_t, 8> buffer, bool& answered);
    bool WriteClockWith(std::array<uint8_t, 124> packet, uint8_t reg, uint8_t value, bool& answered);
    void WriteZeros(int count);
    void Write(std::span<const uint8_t> bytes);
    void PurgeBoth();
    // Waits until count bytes are waiting or the time-out passes; onQuery(n)
    // sees the count after every query of the line.
    bool WaitFor(int32_t count, int32_t timeoutMs, const std::function<void(int)>& onQuery);
    bool Acknowledged(int32_t timeoutMs);
    // Waits for into.size() bytes and reads them into into.
    bool Receive(std::span<uint8_t> into, int32_t timeoutMs);

    platform::Clock& clock_;
    common::ComPort port_;
};

}  // namespace diagbench
