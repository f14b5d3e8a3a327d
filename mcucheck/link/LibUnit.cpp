#include "mcucheck/link/LibUnit.h"

#include <algorithm>
#include <vector>

#include "common/link/ByteWait.h"

namespace mcucheck {
namespace {

// The first-byte wait looks at the line and pumps window events this often;
// waits that move the gauge pump at least this often when nothing arrives.
constexpr uint32_t kPumpSliceMs = 5;
// Within this many bytes of its count, a wait looks at every arrival.
constexpr int kUnpacedBytes = 64;
constexpr uint32_t kStreamTimeoutMs = 25000;
constexpr uint32_t kDumpTimeoutMs = 5000;
constexpr int kDumpSpeeds[] = {9600, 10416};
constexpr int kLastPort = 8;  // the program knows COM 1 to COM 8
// The first byte is awaited without limit, in rounds of this length.
constexpr uint32_t kFirstByteRoundMs = 60000;

}  // namespace

TProcessorLink::TProcessorLink() : TProcessorLink(platform::OpenComPort, platform::SystemClock()) {}

TProcessorLink::TProcessorLink(PortOpener opener, platform::Clock& clock)
    : clock_(clock), port_(std::move(opener), clock, kLastPort)
{
}

TProcessorLink::~TProcessorLink() = default;

bool TProcessorLink::OpenComPort(int number)
{
    if (!port_.Open(number)) return false;
    // A whole capture (16384 bytes and what follows before it is read) must
    // fit in the input queue.
    port_.SetInputBufferSize(kCaptureBufferSize);
    SetLineSpeed(9600);
    port_.Purge(true, true);
    return true;
}

void TProcessorLink::CloseComPort()
{
    (void)port_.Close();
}

int TProcessorLink::SetLineSpeed(int baud)
{
    if (!port_.IsOpen()) return 0;
    (void)port_.SetBaudRate(baud);
    return port_.ActualBaudRate();
}

int TProcessorLink::LineSpeed() const
{
    return port_.ActualBaudRate();
}

void TProcessorLink::Purge()
{
    port_.Live().Purge(true, true);
}

int TProcessorLink::WaitForBytes(int count, uint32_t ms)
{
    return common::WaitForBytes(&port_.Live(), clock_, count, ms);
}

int TProcessorLink::ddelay(int count, uint32_t ms, WaitDisplay& display)
{
    // A device at 9600 baud delivers a byte every millisecond; while many
    // are still to come the window is updated at most once a slice, which
    // keeps the gauge moving without a pump per byte. The last bytes are
    // counted as they arrive, so that the wait ends on the byte that
    // completes the count: bytes a device sends after its image (the main
    // processor's trailing bytes) must not be counted as a surplus, which
    // would be dropped from the front of the image.
    uint32_t last = clock_.TickCount();
    return common::WaitForBytes(&port_.Live(), clock_, count, ms,
                                {.sliceMs = kPumpSliceMs, .onQuery = [&](int waiting) {
                                     display.SetGaugePosition(waiting);
                                     display.ProcessEvents();
                                     const uint32_t since = clock_.TickCount() - last;
                                     if (count - waiting > kUnpacedBytes && since < kPumpSliceMs)
                                         clock_.Sleep(kPumpSliceMs - since);
                                     last = clock_.TickCount();
                                 }});
}

void TProcessorLink::DelayMs(uint32_t ms)
{
    clock_.Sleep(ms + 1);
}

void WaitDisplay::WaitForLineOrEvents(platform::SerialPort& line, uint32_t ms)
{
    line.WaitForData(std::min(ms, kPumpSliceMs));
    ProcessEvents();
}

Capture TProcessorLink::CaptureStream(WaitDisplay& display, const std::function<void()>& firstByte)
{
    // The stream begins when the rig is switched on, which may be long after
    // the run starts: wait as long as the user lets us, on the line and the
    // window's events together, so that waiting costs nothing.
    display.ProcessEvents();
    const common::WaitOptions firstWait{
        .idle = [&](platform::SerialPort& line, uint32_t ms) { display.WaitForLineOrEvents(line, ms); },
        .stop = [&] { return display.CancelRequested(); }};
    for (;;) {
        if (port_.Aborted()) return {LinkOutcome::Interrupted};
        const int waiting = common::WaitForBytes(&port_.Live(), clock_, 1, kFirstByteRoundMs, firstWait);
        if (port_.Aborted()) return {LinkOutcome::Interrupted};
        if (waiting >= 1) break;
        if (port_.Live().LineFailed()) return {LinkOutcome::LinkError};  // the adapter went away
        if (display.CancelRequested()) return {LinkOutcome::Cancelled};
    }
    if (firstByte) firstByte();
    const int counted = ddelay(kStreamBytes, kStreamTimeoutMs, display);
    if (port_.Aborted()) return {LinkOutcome::Interrupted};
    if (counted < kStreamBytes) return {LinkOutcome::LinkError};
    // Everything the last query counted, in one read; the queue holds no more
    // than the buffer.
    const int wanted = std::min(counted, kCaptureBufferSize);
    const int got = static_cast<int>(port_.Live().Read(std::span(captureBuffer_).first(static_cast<size_t>(wanted))));
    if (got < kStreamBytes) return {LinkOutcome::LinkError};
    return {LinkOutcome::Done, got};
}

LinkOutcome TProcessorLink::RequestDump(WaitDisplay& display)
{
    int counted = 0;
    for (int baud : kDumpSpeeds) {
        port_.Live().Purge(true, true);
        display.LineSpeedSet(baud, SetLineSpeed(baud));
        const uint8_t request = kDumpRequest;
        (void)port_.Live().Write({&request, 1});
        counted = ddelay(kImageSize, kDumpTimeoutMs, display);
        if (port_.Aborted()) return LinkOutcome::Interrupted;
        if (counted >= kImageSize) break;
    }
    if (counted < kImageSize) return LinkOutcome::LinkError;  // the line stays at the second speed
    // A surplus counted at the end of the wait came first: it is not the image.
    std::vector<uint8_t> surplus(static_cast<size_t>(counted - kImageSize));
    for (auto& byte : surplus) (void)port_.Live().Read({&byte, 1});
    const size_t got = port_.Live().Read(std::span(captureBuffer_).first(kImageSize));
    if (got < static_cast<size_t>(kImageSize)) return LinkOutcome::LinkError;
    DelayMs(100);
    return LinkOutcome::Done;
}

}  // namespace mcucheck
