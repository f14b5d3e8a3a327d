// The ROM reader's link: the one serial port of the program and the one
// device operation it needs, reading a 256-byte block of the device's
// external data memory through the monitor.
//
// The monitor answers a block-read packet with 01h and then the 256 bytes;
// the line stays at 9600 baud between operations, and a read at 4800 baud
// holds it there only for its own exchange.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/link/ComPort.h"
#include "platform/time/Clock.h"

namespace romcheck {

class RomLink {
public:
    using PortOpener = common::PortOpener;

    static constexpr int kFirstPort = 1, kLastPort = 8;
    static constexpr int kTries = 5;
    static constexpr uint32_t kAckMs = 150, kBlockMs = 600;
    // Beyond the longest failed try, how long the line must stay quiet after
    // a block that needed another try.
    static constexpr uint32_t kSettleMarginMs = 50;

    // The real serial ports and the machine's clock.
    RomLink();
    // Any line and clock (tests).
    RomLink(PortOpener opener, platform::Clock& clock);
    ~RomLink();
    RomLink(const RomLink&) = delete;
    RomLink& operator=(const RomLink&) = delete;

    // Port n (1..8) open at 9600 baud, raw 8N1, DTR cleared, both directions
    // purged. A number outside 1..8 touches no device; LastOpenError() says why.
    bool OpenComPort(int n);
    // Purges and closes; harmless when nothing is open.
    void CloseComPort();
    // Changes the line speed only. False when no port is open or the driver refuses.
    bool SetLineSpeed(int baud);
    // True when at least count bytes wait within ms milliseconds (sleeps meanwhile).
    bool WaitForBytes(int count, uint32_t ms);
    // Returns after more than ms milliseconds.
    void DelayMs(uint32_t ms);

    // Reads block (the high address byte) into BlockBuffer: up to five tries,
    // each a purge, the packet, 01h within 150 ms and 256 bytes within 600 ms
    // after it. The line is at 9600 baud afterwards, whatever the outcome. A
    // failed read leaves BlockBuffer as it was.
    bool ReadRomBlock(int block);
    // The same exchange at 4800 baud.
    bool ReadRomBlock4800(int block);

    std::array<uint8_t, 256> BlockBuffer{};

    // Asked by the waits of a block read: true ends the read, its waits and
    // its further tries at once, as a failed read. The command line's Ctrl-C
    // goes here; a silent line would otherwise hold it for five tries.
    std::function<bool()> stopRequested;

    // Beyond the link's own routines: what a window or the command line may tell the user.
    bool IsOpen() const { return port_.IsOpen(); }
    // True when the open port's device has gone (the adapter was pulled out).
    bool LineFailed() { return port_.LineFailed(); }
    const std::string& LastOpenError() const { return port_.LastOpenError(); }
    platform::Clock& Clock() { return clock_; }

private:
    bool Exchange(int block);

    platform::Clock& clock_;
    common::ComPort port_;
};

}  // namespace romcheck
