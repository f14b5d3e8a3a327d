/*
 * Drives a device monitor over a serial port. Each command copies a ConstUnit template, patches
 * its parameter bytes, seals it and passes it to Exchange. Exchange purges the line, sends the
 * packet, waits for a 01h acknowledge, then runs a per-command reply reader, retrying up to the
 * framing's try count. ErrorCode is shared state: 0 after a successful Open or Close, 1 when the
 * port cannot open, 2 when a command fails and 3 when closing fails. Open's pin handshake must
 * succeed before other commands can be expected to get answers. The built-in tests bypass Exchange
 * and make a single try with a progress gauge.
 */
#include "diagbench/link/MKClassUnit.h"

#include <algorithm>

#include "common/link/ByteWait.h"
#include "common/link/CommandPacket.h"
#include "diagbench/link/ConstUnit.h"

namespace diagbench {

namespace {

using namespace ConstUnit;

// Beyond the longest failed try, how long the line must stay quiet before
// the answers still owed to earlier tries count as all in.
constexpr uint32_t kSettleMarginMs = 50;

// Bit address of a port pin: ports 0..3 at 80h, 90h, A0h, B0h; any other port
// counts as port 0 and a bit above 7 as bit 0.
uint8_t PinAddress(uint8_t port, uint8_t bit)
{
    // Example: port 2, bit 5 gives base A0h plus 5, which is A5h. Port 7 falls back to 80h, and
    // bit 9 adds 0.
    const uint8_t base = port <= 3 ? static_cast<uint8_t>(0x80 + 0x10 * port) : 0x80;
    return static_cast<uint8_t>(base + (bit > 7 ? 0 : bit));
}

// Takes the packet by value, so the constexpr template stays unsealed and each call seals only its
// own patched copy.
template <size_t N>
std::array<uint8_t, N> Sealed(std::array<uint8_t, N> packet)
{
    common::SealPacket(packet);
    return packet;
}

}  // namespace

// Uses the real COM-port opener and the system clock; the other constructor lets both be supplied.
TMicroController::TMicroController() : TMicroController(&platform::OpenComPort, platform::SystemClock()) {}

TMicroController::TMicroController(PortOpener opener, platform::Clock& clock)
    : clock_(clock), port_(std::move(opener), clock, kLastPort)
{
}

TMicroController::~TMicroController() = default;

bool TMicroController::IsOpen() const
{
    return port_.IsOpen();
}
const std::string& TMicroController::LastOpenError() const
{
    return port_.LastOpenError();
}
int TMicroController::ActualBaudRate() const
{
    return port_.ActualBaudRate();
}

bool TMicroController::Open(int32_t port)
{
    PortNumber = port;
    return Open();
}

// The baud rate is set before the purge so the handshake runs at the chosen speed. A failed
// handshake returns false with the port still open and ErrorCode 2 from Exchange. The 20 ms pause
// follows a successful handshake only.
bool TMicroController::Open()
{
    if (!port_.Open(PortNumber)) {
        ErrorCode = 1;
        return false;
    }
    port_.SetBaudRate(BaudRate);
    PurgeBoth();
    port_.ClearDtr();
    // Handshake: clear P0.0; the monitor acknowledges with 01h.
    if (!WritePin(0, 0, false)) return false;  // ErrorCode 2; the port stays open
    clock_.Sleep(20);
    ErrorCode = 0;
    return true;
}

// A failed close sets ErrorCode 3; success resets it to 0.
bool TMicroController::Close()
{
    if (!port_.Close()) {
        ErrorCode = 3;
        return false;
    }
    ErrorCode = 0;
    return true;
}

// Negative timeouts are clamped to 0. This returns true only once at least count bytes are
// waiting; onQuery is passed through to WaitForBytes, and BuiltInTest uses it to move its gauge.
bool TMicroController::WaitFor(int32_t count, int32_t timeoutMs, const std::function<void(int)>& onQuery)
{
    if (timeoutMs < 0) timeoutMs = 0;
    return common::WaitForBytes(&port_.Live(), clock_, count, static_cast<uint32_t>(timeoutMs), {.onQuery = onQuery}) >=
           count;
}

bool TMicroController::WaitForInput(int32_t count, int32_t timeoutMs)
{
    return WaitFor(count, timeoutMs, {});
}

void TMicroController::Write(std::span<const uint8_t> bytes)
{
    port_.Write(bytes);
}

// Writes the zeros one byte per Write call; a count of zero or less writes nothing.
void TMicroController::WriteZeros(int count)
{
    static constexpr uint8_t zero[1] = {0};
    for (int i = 0; i < count; ++i) Write(zero);
}

void TMicroController::PurgeBoth()
{
    port_.Purge(true, true);
}

// Reads exactly one byte. Silence within the timeout, or any byte other than 01h, counts as no
// acknowledge.
bool TMicroController::Acknowledged(int32_t timeoutMs)
{
    uint8_t ack = 0;
    return Receive({&ack, 1}, timeoutMs) && ack == 0x01;
}

// Reads only after the whole span's worth of bytes has arrived. On a timeout nothing is read, and
// whatever arrived stays queued until the next purge.
bool TMicroController::Receive(std::span<uint8_t> into, int32_t timeoutMs)
{
    if (!WaitForInput(static_cast<int32_t>(into.size()), timeoutMs)) return false;
    port_.Read(into);
    return true;
}

// A try succeeds only if both the acknowledge and the reply reader succeed; a reader failure
// retries the whole packet. If success comes after failures, the drain waits for a quiet window of
// longestFailedTry plus 50 ms, capped at tries times that window. For example, a 300 ms failed try
// with 5 tries gives a 350 ms window and a 1750 ms cap.
template <typename Reply>
bool TMicroController::Exchange(std::span<const uint8_t> packet, const Framing& framing, Reply reply)
{
    uint32_t longestFailedTry = 0;
    for (int attempt = 0; attempt < framing.tries; ++attempt) {
        const uint32_t began = clock_.TickCount();
        if (framing.wake == Wake::BeforePurge) WriteZeros(framing.zeros);
        PurgeBoth();
        if (framing.wake == Wake::AfterPurge) WriteZeros(framing.zeros);
        Write(packet);
        if (Acknowledged(framing.ackMs) && reply()) {
            // A late answer to an earlier try may have been taken for this
            // one; this try's own answer is then still to come, and must not
            // be read as the next command's.
            if (attempt > 0)
                common::DrainLateAnswers(&port_.Live(), clock_, longestFailedTry + kSettleMarginMs,
                                         static_cast<uint32_t>(framing.tries) * (longestFailedTry + kSettleMarginMs));
            return true;
        }
        // Only the longest failed try matters, since it bounds how late a stale answer can still
        // arrive.
        longestFailedTry = std::max(longestFailedTry, clock_.TickCount() - began);
    }
    // Reached only after every try fails; a try count of zero or less fails at once without
    // sending anything.
    ErrorCode = 2;
    return false;
}

namespace {
// For commands whose fragment sends nothing beyond the acknowledge.
constexpr auto kNoReply = [] { return true; };
}

bool TMicroController::WritePin(uint8_t port, uint8_t bit, bool set)
{
    auto packet = WritePinPacket;
    // Swaps the template's first opcode between SETB and CLR, so one packet serves both pin
    // levels.
    packet[at::PinOpcode] = set ? 0xD2 : 0xC2;  // SETB / CLR
    packet[at::PinBit] = PinAddress(port, bit);
    return Exchange(Sealed(packet), {Wake::BeforePurge, 3, 5, 250}, kNoReply);
}

bool TMicroController::ReadPin(uint8_t port, uint8_t bit, uint8_t& value)
{
    auto packet = ReadPinPacket;
    packet[at::PinBit] = PinAddress(port, bit);
    uint8_t byte = 0;
    if (!Exchange(Sealed(packet), {Wake::None, 0, 1, 250}, [&] { return Receive({&byte, 1}, 250); })) return false;
    // Only bit 0 is meaningful, because the fragment rotates the pin through C into bit 0 of A;
    // A's other bits are left over.
    value = byte & 1;
    return true;
}

bool TMicroController::WriteByte(uint16_t address, uint8_t value)
{
    auto packet = WriteBytePacket;
    // Low and high address bytes land in the DPL and DPH immediates of the fragment.
    packet[at::ByteAddrLow] = static_cast<uint8_t>(address);
    packet[at::ByteAddrHigh] = static_cast<uint8_t>(address >> 8);
    packet[at::ByteValue] = value;
    return Exchange(Sealed(packet), {Wake::None, 0, 1, 250}, kNoReply);
}

bool TMicroController::ReadByte(uint16_t address, uint8_t& value)
{
    auto packet = ReadBytePacket;
    packet[at::ByteAddrLow] = static_cast<uint8_t>(address);
    packet[at::ByteAddrHigh] = static_cast<uint8_t>(address >> 8);
    uint8_t byte = 0;
    // Unlike WriteByte, this sends five zeros after the purge and allows five tries.
    if (!Exchange(Sealed(packet), {Wake::AfterPurge, 5, 5, 250}, [&] { return Receive({&byte, 1}, 250); }))
        return false;
    value = byte;
    return true;
}

namespace {

// Reads a page into a scratch buffer so that a failed command leaves the caller's untouched.
template <typename Send>
bool PageInto(std::span<uint8_t, 256> buffer, Send send)
{
    std::array<uint8_t, 256> page{};
    if (!send(std::span<uint8_t>(page))) return false;
    std::copy(page.begin(), page.end(), buffer.begin());
    return true;
}

}  // namespace

bool TMicroController::ReadRamPage(uint8_t page, std::span<uint8_t, 256> buffer)
{
    auto packet = ReadRamPagePacket;
    packet[at::RamPage] = page;
    return PageInto(buffer, [&](std::span<uint8_t> into) {
        // Allows 350 ms for all 256 bytes, against 250 ms for the single acknowledge.
        return Exchange(Sealed(packet), {Wake::None, 0, 1, 250}, [&] { return Receive(into, 350); });
    });
}

bool TMicroController::FillRamPage(uint8_t page, uint8_t value)
{
    auto packet = FillRamPagePacket;
    packet[at::FillValue] = value;
    packet[at::FillPage] = page;
    // The fill fragment sends nothing after the acknowledge, so the 90 ms sleep is the only wait
    // for its 256 writes before the next command.
    return Exchange(Sealed(packet), {Wake::None, 0, 1, 250}, [&] {
        clock_.Sleep(90);
        return true;
    });
}

bool TMicroController::ReadRomPage(uint8_t page, std::span<uint8_t, 256> buffer)
{
    auto packet = ReadRomPagePacket;
    packet[at::RomPage] = page;
    return PageInto(buffer, [&](std::span<uint8_t> into) {
        return Exchange(Sealed(packet), {Wake::AfterPurge, 3, 5, 250}, [&] { return Receive(into, 350); });
    });
}

bool TMicroController::RamPatternPage1(uint8_t page, uint8_t value, std::span<uint8_t, 256> buffer)
{
    auto packet = RamPatternPage1Packet;
    packet[at::FillValue] = value;
    packet[at::FillPage] = page;
    return PageInto(buffer, [&](std::span<uint8_t> into) {
        // A longer 500 ms limit than a plain page read, since each cell is written and read back
        // before it is sent.
        return Exchange(Sealed(packet), {Wake::None, 0, 1, 250}, [&] { return Receive(into, 500); });
    });
}

// Each cell is written with its own low address byte, so a healthy page reads back as 00h through
// FFh in order.
bool TMicroController::RamPatternPage2(uint8_t page, std::span<uint8_t, 256> buffer)
{
    auto packet = RamPatternPage2Packet;
    packet[at::RamPage] = page;
    return PageInto(buffer, [&](std::span<uint8_t> into) {
        return Exchange(Sealed(packet), {Wake::None, 0, 1, 250}, [&] { return Receive(into, 500); });
    });
}

// Makes a single try with no retry. The result is zeroed first, so a failed run leaves zeros
// rather than stale data. The gauge spans 0 to the result length.
bool TMicroController::BuiltInTest(std::span<const uint8_t> packet, ProgressGauge& progress, std::span<uint8_t> result,
                                   int32_t limitMs)
{
    std::fill(result.begin(), result.end(), 0);
    PurgeBoth();
    WriteZeros(3);
    Write(packet);
    if (!Acknowledged(250)) {
        ErrorCode = 2;
        return false;
    }
    const int count = static_cast<int>(result.size());
    progress.SetMinimum(0);
    progress.SetMaximum(count);
    progress.SetPosition(0);
    // The gauge shows how many result bytes have arrived so far.
    if (!WaitFor(count, limitMs, [&](int waiting) { progress.SetPosition(waiting); })) {
        ErrorCode = 2;
        return false;
    }
    // Reads exactly result.size() bytes; any later bytes remain queued until the next purge.
    port_.Read(result);
    return true;
}

bool TMicroController::MonitorRamTest(uint16_t start, uint16_t end, ProgressGauge& progress,
                                      std::span<uint8_t, 6> result)
{
    // Start and end go in low byte first, at offsets 1 to 4 of the template.
    auto packet = MonitorRamTestPacket;
    packet[1] = static_cast<uint8_t>(start);
    packet[2] = static_cast<uint8_t>(start >> 8);
    packet[3] = static_cast<uint8_t>(end);
    packet[4] = static_cast<uint8_t>(end >> 8);
    return BuiltInTest(Sealed(packet), progress, result, 2000);
}

bool TMicroController::JournalTest(ProgressGauge& progress, std::span<uint8_t, 4> result)
{
    // The journal test gets 40 s for its four result bytes, against 2 s for the RAM test.
    return BuiltInTest(Sealed(JournalTestPacket), progress, result, 40000);
}

bool TMicroController::Beep()
{
    return Exchange(Sealed(BeepPacket), {Wake::None, 0, 1, 250}, kNoReply);
}

// Status 11h means the chip acknowledged its address and 64 bytes follow. Any other status is
// still a successful exchange, with answered false and buffer untouched. answered is written only
// when the exchange succeeds.
bool TMicroController::FiscalMemoryProbe(uint16_t address, std::span<uint8_t, 64> buffer, bool& answered)
{
    auto packet = FiscalMemoryProbePacket;
    packet[at::FiscalAddrHigh] = static_cast<uint8_t>(address >> 8);
    packet[at::FiscalAddrLow] = static_cast<uint8_t>(address);
    bool chip = false;
    std::array<uint8_t, 64> data{};
    const bool ok = Exchange(Sealed(packet), {Wake::None, 0, 1, 400}, [&] {
        uint8_t status = 0;
        if (!Receive({&status, 1}, 500)) return false;
        if (status != 0x11) return true;  // block absent or its bus stuck
        chip = true;
        return Receive(data, 1500);
    });
    if (!ok) return false;
    answered = chip;
    if (chip) std::copy(data.begin(), data.end(), buffer.begin());
    return true;
}

// The packet arrives by value, so either board's template can be patched without altering it.
// After status 11h the fragment sends eight register bytes.
bool TMicroController::ReadClockWith(std::array<uint8_t, 172> packet, uint8_t reg, std::span<uint8_t, 8> buffer,
                                     bool& answered)
{
    packet[at::ClockRegister] = reg;
    bool chip = false;
    std::array<uint8_t, 8> data{};
    const bool ok = Exchange(Sealed(packet), {Wake::None, 0, 1, 350}, [&] {
        uint8_t status = 0;
        if (!Receive({&status, 1}, 250)) return false;
        if (status != 0x11) return true;
        chip = true;
        return Receive(data, 250);
    });
    if (!ok) return false;
    answered = chip;
    if (chip) std::copy(data.begin(), data.end(), buffer.begin());
    return true;
}

// The fragment sends status 11h before it clocks out the value and the stop condition. The 20 ms
// sleep gives that write time to finish before the next command.
bool TMicroController::WriteClockWith(std::array<uint8_t, 124> packet, uint8_t reg, uint8_t value, bool& answered)
{
    packet[at::ClockRegister] = reg;
    packet[at::ClockValue] = value;
    bool chip = false;
    const bool ok = Exchange(Sealed(packet), {Wake::None, 0, 1, 350}, [&] {
        uint8_t status = 0;
        if (!Receive({&status, 1}, 250)) return false;
        chip = status == 0x11;
        if (chip) clock_.Sleep(20);
        return true;
    });
    if (!ok) return false;
    answered = chip;
    return true;
}

bool TMicroController::ReadClock(uint8_t reg, std::span<uint8_t, 8> buffer, bool& answered)
{
    return ReadClockWith(ReadClockPacket, reg, buffer, answered);
}

bool TMicroController::WriteClock(uint8_t reg, uint8_t value, bool& answered)
{
    return WriteClockWith(WriteClockPacket, reg, value, answered);
}

// The V17 variants differ only in using the packets with the clock line moved to P3.2.
bool TMicroController::ReadClockV17(uint8_t reg, std::span<uint8_t, 8> buffer, bool& answered)
{
    return ReadClockWith(ReadClockV17Packet, reg, buffer, answered);
}

bool TMicroController::WriteClockV17(uint8_t reg, uint8_t value, bool& answered)
{
    return WriteClockWith(WriteClockV17Packet, reg, value, answered);
}

}  // namespace diagbench
