/*
 * Simulates chips on a bit-banged two-wire bus. Lines() turns each change of clock and data into a
 * start, a stop, a rising edge or a falling edge. The base state machine samples data on rising
 * edges. On falling edges it advances and changes the line it pulls, calling the derived chip's
 * Begin, Written and NextRead at the address and byte boundaries. ClockChip keeps BCD time
 * registers and advances them from the simulated cycle count only when they are accessed.
 * FiscalMemory is a 64 KiB array behind an auto-incrementing pointer.
 */
#include "sim/board/TwoWire.h"

#include <string_view>

namespace sim {

// ---- bus protocol ----------------------------------------------------------

void TwoWireChip::Lines(bool scl, bool sda)
{
    const bool wasScl = scl_, wasSda = sda_;
    scl_ = scl;
    sda_ = sda;
    // A data edge while the clock stays high is a bus condition, not a bit, so it returns before
    // any edge handling. Falling data is a start (or repeated start) and rising data is a stop.
    if (wasScl && scl && wasSda != sda) {
        // Data changing while the clock is high: start or stop.
        if (!sda)
            Start();
        else
            Stop();
        return;
    }
    if (!wasScl && scl)
        Rise(sda);
    else if (wasScl && !scl)
        Fall();
}

void TwoWireChip::Start()
{
    Report();
    state_ = State::Address;
    pull_ = false;
    bits_ = 0;
    shift_ = 0;
}

void TwoWireChip::Stop()
{
    Report();
    state_ = State::Idle;
    pull_ = false;
}

void TwoWireChip::Rise(bool sda)
{
    switch (state_) {
    case State::Address:
    case State::Receive:
        shift_ = static_cast<uint8_t>(shift_ << 1 | (sda ? 1 : 0));
        ++bits_;
        break;
    case State::AckIn: masterAck_ = !sda; break;
    default: break;
    }
}

void TwoWireChip::Fall()
{
    switch (state_) {
    case State::Address:
        if (bits_ < 8) break;
        // Bit 0 of the address byte is the direction, so only the upper seven bits are compared:
        // D1h matches the clock's D0h as a read.
        if ((shift_ & 0xFE) != address_) {
            state_ = State::Ignore;  // another chip's address: wait for the next start
            break;
        }
        read_ = shift_ & 1;
        addressed_ = true;
        bytes_.assign(1, shift_);
        index_ = 0;
        Begin(read_);
        pull_ = true;
        state_ = State::AckOut;
        break;
    case State::Receive:
        if (bits_ < 8) break;
        bytes_.push_back(shift_);
        if (Written(shift_, index_++)) {
            pull_ = true;
            state_ = State::AckOut;
        } else {
            state_ = State::Ignore;
        }
        break;
    // The chip has held the acknowledge since the eighth falling edge; releasing it now, with the
    // clock low, ends the ninth bit.
    case State::AckOut:
        // End of the acknowledge clock.
        pull_ = false;
        if (read_) {
            TransmitNext();
        } else {
            bits_ = 0;
            shift_ = 0;
            state_ = State::Receive;
        }
        break;
    case State::Transmit:
        ++bits_;
        if (bits_ < 8) {
            // Bit 7 went out in TransmitNext. Each fall shifts the next bit up to 80h, and pulling
            // the line sends a 0. For A5h, after the first fall pull_ is true because bit 6 is 0.
            pull_ = !((out_ << bits_) & 0x80);
        } else {
            pull_ = false;  // the master acknowledges on the ninth clock
            state_ = State::AckIn;
        }
        break;
    case State::AckIn:
        if (masterAck_) {
            TransmitNext();
        } else {
            state_ = State::Ignore;
        }
        break;
    case State::Idle:
    case State::Ignore: break;
    }
}

// Puts the next byte's most significant bit on the data line.
void TwoWireChip::TransmitNext()
{
    out_ = NextRead();
    bytes_.push_back(out_);
    bits_ = 0;
    pull_ = !(out_ & 0x80);
    state_ = State::Transmit;
}

void TwoWireChip::Report()
{
    // Only transactions that matched this chip's address are traced and cleared.
    if (!addressed_) return;
    addressed_ = false;
    if (trace_ && trace_->On()) (*trace_)(now_ ? now_() : 0, "two-wire").Str("chip", name_).Hex("bytes", bytes_);
    bytes_.clear();
}

// ---- clock chip ------------------------------------------------------------

namespace {

uint8_t FromBcd(uint8_t v)
{
    return static_cast<uint8_t>((v >> 4) * 10 + (v & 15));
}
uint8_t ToBcd(int v)
{
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

int DaysInMonth(int month, int year)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
}

}  // namespace

ClockChip::ClockChip(std::function<uint64_t()> now, uint64_t cyclesPerSecond, bool oscillatorStopped)
    : TwoWireChip("clock", 0xD0), now_(std::move(now)), cyclesPerSecond_(cyclesPerSecond), stopped_(oscillatorStopped)
{
    // 10:30:00, Friday (5) 15.03.24, square-wave output off.
    regs_ = {0x00, 0x30, 0x10, 0x05, 0x15, 0x03, 0x24, 0x00};
}

// Adds one Tick per whole second elapsed since lastSecond_, so a long gap between accesses catches
// up fully. While halted, lastSecond_ follows the current cycle, so counting resumes from the end
// of the halt rather than replaying it.
void ClockChip::Catch()
{
    const uint64_t now = now_();
    if (stopped_ || (regs_[0] & 0x80)) {
        lastSecond_ = now;
        return;
    }
    while (now - lastSecond_ >= cyclesPerSecond_) {
        lastSecond_ += cyclesPerSecond_;
        Tick();
    }
}

void ClockChip::Tick()
{
    int sec = FromBcd(regs_[0] & 0x7F) + 1;
    if (sec < 60) {
        regs_[0] = ToBcd(sec);
        return;
    }
    regs_[0] = 0;
    int min = FromBcd(regs_[1] & 0x7F) + 1;
    if (min < 60) {
        regs_[1] = ToBcd(min);
        return;
    }
    regs_[1] = 0;
    int hour = FromBcd(regs_[2] & 0x3F) + 1;
    if (hour < 24) {
        regs_[2] = ToBcd(hour);
        return;
    }
    regs_[2] = 0;
    regs_[3] = static_cast<uint8_t>(regs_[3] % 7 + 1);
    const int year = FromBcd(regs_[6]);
    int month = FromBcd(regs_[5] & 0x1F);
    int date = FromBcd(regs_[4] & 0x3F) + 1;
    // A leap year is a two-digit BCD year divisible by 4, so year 00 has 29 February.
    if (date <= DaysInMonth(month, year)) {
        regs_[4] = ToBcd(date);
        return;
    }
    regs_[4] = 1;
    if (++month <= 12) {
        regs_[5] = ToBcd(month);
        return;
    }
    regs_[5] = 1;
    regs_[6] = ToBcd((year + 1) % 100);
}

uint8_t ClockChip::Register(int index)
{
    Catch();
    return regs_[static_cast<size_t>(index) & 63];
}

void ClockChip::SetRegister(int index, uint8_t value)
{
    Catch();
    regs_[static_cast<size_t>(index) & 63] = value;
    // Restarting the divider puts the next tick a full second after the write.
    if ((index & 63) == 0) lastSecond_ = now_();
}

void ClockChip::Begin(bool)
{
    // Brings the time up to date at each addressed start. Reads in the transaction do not catch
    // up, so a multi-byte read sees the registers as of its start.
    Catch();
}

bool ClockChip::Written(uint8_t byte, int index)
{
    if (index == 0) {
        pointer_ = byte & 63;
    } else {
        SetRegister(pointer_, byte);
        pointer_ = (pointer_ + 1) & 63;
    }
    return true;
}

uint8_t ClockChip::NextRead()
{
    const uint8_t v = regs_[pointer_];
    pointer_ = (pointer_ + 1) & 63;
    return v;
}

// ---- fiscal memory ---------------------------------------------------------

uint8_t DefaultFiscalByte(uint16_t address)
{
    static constexpr std::string_view header = "FM ZERNIK-7 0417";
    if (address < header.size()) return static_cast<uint8_t>(header[address]);
    return static_cast<uint8_t>((address & 0xFF) ^ (address >> 8) ^ 0xA5);
}

FiscalMemory::FiscalMemory() : TwoWireChip("fiscal", 0xA6)
{
    // Generated once and copied into every chip.
    static const std::vector<uint8_t> contents = [] {
        std::vector<uint8_t> bytes(65536);
        for (uint32_t a = 0; a < bytes.size(); ++a) bytes[a] = DefaultFiscalByte(static_cast<uint16_t>(a));
        return bytes;
    }();
    data_ = contents;
}

void FiscalMemory::Begin(bool) {}

bool FiscalMemory::Written(uint8_t byte, int index)
{
    // The first two bytes set the pointer high byte first; later bytes are stored and advance it,
    // wrapping from FFFFh to 0000h. Begin keeps the pointer, so a write of just the address,
    // followed by a repeated start with a read, reads from that address.
    if (index == 0)
        pointer_ = static_cast<uint16_t>(byte << 8 | (pointer_ & 0xFF));
    else if (index == 1)
        pointer_ = static_cast<uint16_t>((pointer_ & 0xFF00) | byte);
    else
        data_[pointer_++] = byte;
    return true;
}

uint8_t FiscalMemory::NextRead()
{
    return data_[pointer_++];
}

}  // namespace sim
