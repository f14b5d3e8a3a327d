// The one holder of "COM n" under the three device links: the range check,
// opening, DTR, purging, closing, aborting, the hang-up probe and reopening,
// and the live port that waits hold on to. The links on top of it keep only
// their device commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/Result.h"
#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"

namespace common {

// Opens "COM n" into port, or says why it could not.
using PortOpener = std::function<platform::Result(int number, std::unique_ptr<platform::SerialPort>& port)>;

class ComPort {
public:
    // Ports 1 … lastNumber may be opened; others are refused with a reason
    // before any device is touched.
    ComPort(PortOpener opener, platform::Clock& clock, int lastNumber);
    // Closes what is still open.
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Opens port number, letting go of a port still open first. A number out
    // of range is refused before anything else, leaving the port as it was.
    // The reason of a failure stays readable in LastOpenError() until the
    // next opening.
    platform::Result Open(int number);
    // Opens the number opened last again (the device went away and may be back).
    platform::Result Reopen() { return Open(number_); }
    // Purges both directions, aborting what is pending, and closes. False when
    // the system refused to close: the port is then kept, as the handle is.
    bool Close();
    // Closes at once and makes every wait in progress end as if the line had
    // failed, until the next opening: the window is going away.
    void Abort();
    bool Aborted() const { return aborted_; }

    bool IsOpen() const { return port_ != nullptr; }
    int Number() const { return number_; }
    const std::string& LastOpenError() const { return lastOpenError_; }
    // True when the open port's device has gone (the adapter was pulled out):
    // nothing arrives on it again until it is opened anew. Looks at the line
    // first, so that a hang-up while idle is noticed too; whatever waited
    // unread is dropped by the next exchange's purge anyway.
    bool LineFailed();

    // The line; each is harmless when no port is open (nothing is sent,
    // nothing is received, a speed is refused).
    bool SetBaudRate(int baud);
    int ActualBaudRate() const;  // 0 when closed
    void ClearDtr();
    void Purge(bool received, bool transmitted);
    void SetInputBufferSize(size_t bytes);
    size_t Write(std::span<const uint8_t> bytes);
    size_t Read(std::span<uint8_t> bytes);

    // What a wait holds rather than the port itself: the port of the moment.
    // Closing or aborting from inside a wait (the window closes while events
    // are pumped) leaves it nothing dangling: a closed port receives nothing,
    // and an aborted one reads as failed, which ends a wait at once.
    platform::SerialPort& Live();
    platform::Clock& Clock() { return clock_; }

private:
    class LivePort;

    PortOpener opener_;
    platform::Clock& clock_;
    int lastNumber_;
    int number_ = 0;
    std::unique_ptr<platform::SerialPort> port_;
    std::unique_ptr<LivePort> live_;
    std::string lastOpenError_;
    bool aborted_ = false;
};

}  // namespace common
