#include "romcheck/link/LibUnit.h"

#include <algorithm>

#include "common/link/ByteWait.h"
#include "common/link/CommandPacket.h"
#include "romcheck/link/ConstsUnit.h"

namespace romcheck {

RomLink::RomLink() : RomLink(&platform::OpenComPort, platform::SystemClock()) {}

RomLink::RomLink(PortOpener opener, platform::Clock& clock) : clock_(clock), port_(std::move(opener), clock, kLastPort)
{
}

RomLink::~RomLink() = default;

bool RomLink::OpenComPort(int n)
{
    if (!port_.Open(n)) return false;
    port_.SetBaudRate(9600);
    port_.ClearDtr();
    port_.Purge(true, true);
    return true;
}

void RomLink::CloseComPort()
{
    (void)port_.Close();
}

bool RomLink::SetLineSpeed(int baud)
{
    return port_.SetBaudRate(baud);
}

bool RomLink::WaitForBytes(int count, uint32_t ms)
{
    return common::WaitForBytes(&port_.Live(), clock_, count, ms, {.stop = stopRequested}) >= count;
}

void RomLink::DelayMs(uint32_t ms)
{
    // "More than ms": the tick may be about to turn over.
    clock_.Sleep(ms + 1);
}

bool RomLink::Exchange(int block)
{
    // Nothing can answer on a port that is not open: fail at once rather than
    // sleeping through five time-outs.
    if (!port_.IsOpen() || block < 0 || block > 255) return false;
    const auto packet =
        common::CommandPacket(ConstsUnit::BlockReadPacket, {{ConstsUnit::kBlockOffset, static_cast<uint8_t>(block)}});
    std::array<uint8_t, 256> data{};
    uint32_t longestFailedTry = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (stopRequested && stopRequested()) return false;
        const uint32_t began = clock_.TickCount();
        // Whatever a failed try left behind goes here.
        port_.Purge(true, true);
        port_.Write(packet);
        const auto answered = [&] {
            if (!WaitForBytes(1, kAckMs)) return false;
            uint8_t ack = 0;
            port_.Read({&ack, 1});
            return ack == 0x01 && WaitForBytes(256, kBlockMs);
        };
        if (answered()) {
            port_.Read(data);
            BlockBuffer = data;
            // A unit that answers late: what was taken may be an earlier
            // try's answer (the same block), and this try's own is still on
            // its way; it must not be read as the next block.
            if (attempt > 0)
                common::DrainLateAnswers(&port_.Live(), clock_, longestFailedTry + kSettleMarginMs,
                                         kTries * (longestFailedTry + kSettleMarginMs));
            return true;
        }
        longestFailedTry = std::max(longestFailedTry, clock_.TickCount() - began);
    }
    return false;
}

bool RomLink::ReadRomBlock(int block)
{
    const bool ok = Exchange(block);
    SetLineSpeed(9600);
    return ok;
}

bool RomLink::ReadRomBlock4800(int block)
{
    SetLineSpeed(4800);
    const bool ok = Exchange(block);
    SetLineSpeed(9600);
    return ok;
}

}  // namespace romcheck
