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

}  // namespace

// The waits hold on to this rather than to the port itself, so that closing
// the port from inside a wait (the window closes while events are pumped)
// leaves them nothing dangling: a closed port receives nothing, and after
// Abort() the line reads as failed, which ends a wait at once.
class TProcessorLink::LivePort : public platform::SerialPort {
public:
    explicit LivePort(TProcessorLink& link) : link_(link) {}
    bool SetBaudRate(int baud) override { return Port() && Port()->SetBaudRate(baud); }
    int ActualBaudRate() const override { return Port() ? Port()->ActualBaudRate() : 0; }
    void ClearDtr() override {}
    void Purge(bool received, bool transmitted) override
    {
        if (Port()) Port()->Purge(received, transmitted);
    }
    int BytesWaiting() override { return Port() ? Port()->BytesWaiting() : 0; }
    size_t Write(std::span<const uint8_t> bytes) override { return Port() ? Port()->Write(bytes) : 0; }
    size_t Read(std::span<uint8_t> bytes) override { return Port() ? Port()->Read(bytes) : 0; }
    void WaitForData(uint32_t ms) override
    {
        if (Port())
            Port()->WaitForData(ms);
        else
            link_.clock_.Sleep(ms);  // nothing arrives on a closed line
    }
    bool LineFailed() const override { return link_.aborted_ || (Port() && Port()->LineFailed()); }
    bool Close() override { return true; }

private:
    platform::SerialPort* Port() const { return link_.port_.get(); }
    TProcessorLink& link_;
};

TProcessorLink::TProcessorLink() : TProcessorLink(platform::OpenComPort, platform::SystemClock()) {}

TProcessorLink::TProcessorLink(PortOpener opener, platform::Clock& clock)
    : opener_(std::move(opener)), clock_(clock), live_(std::make_unique<LivePort>(*this))
{
}

TProcessorLink::~TProcessorLink()
{
    CloseComPort();
}

bool TProcessorLink::OpenComPort(int number)
{
    if (number < 1 || number > 8) return false;
    CloseComPort();
    aborted_ = false;
    lastOpenError_.clear();
    port_ = opener_(number, lastOpenError_);
    if (!port_) return false;
    // A whole capture (16384 bytes and what follows before it is read) must
    // fit in the input queue.
    port_->SetInputBufferSize(kCaptureBufferSize);
    SetLineSpeed(9600);
    port_->Purge(true, true);
    return true;
}

void TProcessorLink::CloseComPort()
{
    if (!port_) return;
    port_->Purge(true, true);
    (void)port_->Close();
    port_.reset();
}

void TProcessorLink::Abort()
{
    aborted_ = true;
    CloseComPort();
}

bool TProcessorLink::LineFailed()
{
    if (!port_) return false;
    (void)port_->BytesWaiting();  // a run purges what waits before it listens
    return port_->LineFailed();
}

int TProcessorLink::SetLineSpeed(int baud)
{
    if (!port_) return 0;
    (void)port_->SetBaudRate(baud);
    return port_->ActualBaudRate();
}

int TProcessorLink::LineSpeed() const
{
    return port_ ? port_->ActualBaudRate() : 0;
}

void TProcessorLink::Purge()
{
    live_->Purge(true, true);
}

int TProcessorLink::WaitForBytes(int count, uint32_t ms)
{
    return common::WaitForBytes(live_.get(), clock_, count, ms);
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
    return common::WaitForBytes(live_.get(), clock_, count, ms,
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

Capture TProcessorLink::CaptureStream(WaitDisplay& display, const std::function<void()>& firstByte)
{
    // The stream begins when the rig is switched on, which may be long after
    // the run starts: wait as long as the user lets us.
    for (;;) {
        display.ProcessEvents();
        if (aborted_) return {LinkOutcome::Interrupted};
        if (WaitForBytes(1, kPumpSliceMs) >= 1) break;
        if (aborted_) return {LinkOutcome::Interrupted};
        if (live_->LineFailed()) return {LinkOutcome::LinkError};  // the adapter went away
        if (display.CancelRequested()) return {LinkOutcome::Cancelled};
    }
    if (firstByte) firstByte();
    const int counted = ddelay(kStreamBytes, kStreamTimeoutMs, display);
    if (aborted_) return {LinkOutcome::Interrupted};
    if (counted < kStreamBytes) return {LinkOutcome::LinkError};
    // Everything the last query counted, in one read; the queue holds no more
    // than the buffer.
    const int wanted = std::min(counted, kCaptureBufferSize);
    const int got = static_cast<int>(live_->Read(std::span(captureBuffer_).first(static_cast<size_t>(wanted))));
    if (got < kStreamBytes) return {LinkOutcome::LinkError};
    return {LinkOutcome::Done, got};
}

LinkOutcome TProcessorLink::RequestDump(WaitDisplay& display)
{
    int counted = 0;
    for (int baud : kDumpSpeeds) {
        live_->Purge(true, true);
        display.LineSpeedSet(baud, SetLineSpeed(baud));
        const uint8_t request = kDumpRequest;
        (void)live_->Write({&request, 1});
        counted = ddelay(kImageSize, kDumpTimeoutMs, display);
        if (aborted_) return LinkOutcome::Interrupted;
        if (counted >= kImageSize) break;
    }
    if (counted < kImageSize) return LinkOutcome::LinkError;  // the line stays at the second speed
    // A surplus counted at the end of the wait came first: it is not the image.
    std::vector<uint8_t> surplus(static_cast<size_t>(counted - kImageSize));
    for (auto& byte : surplus) (void)live_->Read({&byte, 1});
    const size_t got = live_->Read(std::span(captureBuffer_).first(kImageSize));
    if (got < static_cast<size_t>(kImageSize)) return LinkOutcome::LinkError;
    DelayMs(100);
    return LinkOutcome::Done;
}

}  // namespace mcucheck
