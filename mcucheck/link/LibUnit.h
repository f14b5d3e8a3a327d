// The processor link: the one serial port of Mcucheck and its two ways of
// getting a processor's program image. The peripheral processor streams its
// image over and over once the rig is powered, and the PC only listens; the
// main processor sends its image once when it receives the byte AAh.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/link/ComPort.h"
#include "platform/time/Clock.h"

namespace mcucheck {

constexpr int kCaptureBufferSize = 32768;  // also the input queue asked of the driver
constexpr int kStreamBytes = 16384;        // least a stream capture must hold
constexpr int kImageSize = 4096;           // one program image
constexpr uint8_t kDumpRequest = 0xAA;

// What a wait shows and asks of the window while it runs.
class WaitDisplay {
public:
    virtual ~WaitDisplay() = default;
    // Bytes received so far (the gauge).
    virtual void SetGaugePosition(int bytes) = 0;
    // Handles pending window events: repaint, the Cancel button, the close box.
    virtual void ProcessEvents() = 0;
    virtual bool CancelRequested() = 0;
    // While the first byte of a stream is awaited: returns once bytes may
    // have arrived on line, the line has failed, an event has been handled,
    // or ms have passed. This one looks at the line every 5 ms and handles
    // pending events between; a window that can wait on the line and its
    // event loop together sleeps until either wakes it.
    virtual void WaitForLineOrEvents(platform::SerialPort& line, uint32_t ms);
    // The dump request set the line to requested baud and the driver really set actual.
    virtual void LineSpeedSet(int requested, int actual)
    {
        (void)requested;
        (void)actual;
    }
};

enum class LinkOutcome {
    Done,         // the image is in the capture buffer
    Cancelled,    // Cancel while the first byte was awaited
    LinkError,    // too few bytes in time, or the line failed
    Interrupted,  // the window closed (or the command line was interrupted) meanwhile
};

struct Capture {
    LinkOutcome outcome;
    int bytes = 0;  // bytes now at the start of the capture buffer
};

class TProcessorLink {
public:
    using PortOpener = common::PortOpener;

    // The real serial ports and the machine's clock.
    TProcessorLink();
    // Any line and clock (tests).
    TProcessorLink(PortOpener opener, platform::Clock& clock);
    ~TProcessorLink();
    TProcessorLink(const TProcessorLink&) = delete;
    TProcessorLink& operator=(const TProcessorLink&) = delete;

    // Opens "COM n" (1 to 8) at 9600 baud with a 32 KiB input queue and purges
    // it. A number out of range leaves the port as it was; LastOpenError() says why.
    bool OpenComPort(int number);
    // Purges and closes; harmless when no port is open.
    void CloseComPort();
    // Closes the port at once and ends every wait in progress: the window is
    // going away. Waits end as if the line had failed, until the next opening.
    void Abort() { port_.Abort(); }
    bool Aborted() const { return port_.Aborted(); }

    bool IsOpen() const { return port_.IsOpen(); }
    // True when the open port's device has gone (the adapter was pulled out).
    bool LineFailed() { return port_.LineFailed(); }
    const std::string& LastOpenError() const { return port_.LastOpenError(); }
    // Sets the baud rate only; returns the speed the driver really set (0 with no port).
    int SetLineSpeed(int baud);
    int LineSpeed() const;
    // Clears the receive and transmit queues.
    void Purge();

    // Bytes waiting once count are there or ms have passed; no events pumped.
    int WaitForBytes(int count, uint32_t ms);
    // Like WaitForBytes, but shows every count on the gauge and pumps window events meanwhile.
    int ddelay(int count, uint32_t ms, WaitDisplay& display);
    // Returns after more than ms milliseconds.
    void DelayMs(uint32_t ms);

    // Peripheral processor: waits for the stream's first byte until cancelled,
    // calls firstByte, then collects at least 16384 bytes within 25 s.
    Capture CaptureStream(WaitDisplay& display, const std::function<void()>& firstByte);
    // Main processor: requests the image at 9600 baud, then at 10416 baud.
    LinkOutcome RequestDump(WaitDisplay& display);

    // What the last capture or dump put there; zero at start, and bytes past a
    // capture keep what earlier runs left.
    std::span<const uint8_t> CaptureBuffer() const { return captureBuffer_; }

private:
    platform::Clock& clock_;
    common::ComPort port_;
    std::array<uint8_t, kCaptureBufferSize> captureBuffer_{};
};

}  // namespace mcucheck
