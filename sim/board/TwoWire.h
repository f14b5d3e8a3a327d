// Chips on a bit-banged two-wire bus. The board passes every change of the
// bus lines (levels as the chip sees them); the chip decodes start, stop,
// address, data and acknowledge bits and pulls the data line low to
// acknowledge and to send 0 bits. It changes the data line only while the
// clock line is low, the way a real chip does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/board/Trace.h"

namespace sim {

class TwoWireChip {
public:
    // address: the chip's write address (D0h clock, A6h fiscal memory).
    TwoWireChip(std::string name, uint8_t address) : name_(std::move(name)), address_(address) {}
    virtual ~TwoWireChip() = default;

    // The lines' levels after any change (true = high).
    void Lines(bool scl, bool sda);
    bool PullsSda() const { return pull_; }

    // Reports each transaction (start .. stop or repeated start) to the trace.
    void SetTrace(Trace* trace, std::function<uint64_t()> now)
    {
        trace_ = trace;
        now_ = std::move(now);
    }

protected:
    // A start with our address: read (true) or write (false).
    virtual void Begin(bool read) = 0;
    // The index-th byte written after the address. Returns whether to acknowledge.
    virtual bool Written(uint8_t byte, int index) = 0;
    // The next byte to send in a read.
    virtual uint8_t NextRead() = 0;

private:
    void TransmitNext();
    enum class State { Idle, Address, Receive, AckOut, Transmit, AckIn, Ignore };
    void Start();
    void Stop();
    void Rise(bool sda);
    void Fall();
    void Report();

    std::string name_;
    uint8_t address_;
    State state_ = State::Idle;
    bool scl_ = true, sda_ = true, pull_ = false;
    bool read_ = false, masterAck_ = false, addressed_ = false;
    int bits_ = 0, index_ = 0;
    uint8_t shift_ = 0, out_ = 0;
    std::vector<uint8_t> bytes_;  // this transaction's bytes, for the trace
    Trace* trace_ = nullptr;
    std::function<uint64_t()> now_;
};

// Real-time clock: 64 registers, 0..7 the packed-BCD time (seconds, minutes,
// hours, day, date, month, year, control), 8..63 battery-backed RAM. A write
// selects the register pointer, further bytes are stored at it; a read sends
// from the pointer on, wrapping at 64. Seconds count in simulated time;
// writing register 0 sets the seconds and restarts the second's divider; bit 7
// of register 0 (or a stopped oscillator) halts the count.
class ClockChip : public TwoWireChip {
public:
    ClockChip(std::function<uint64_t()> now, uint64_t cyclesPerSecond, bool oscillatorStopped);
    uint8_t Register(int index);  // brought up to date first
    void SetRegister(int index, uint8_t value);

protected:
    void Begin(bool read) override;
    bool Written(uint8_t byte, int index) override;
    uint8_t NextRead() override;

private:
    void Catch();
    void Tick();

    std::function<uint64_t()> now_;
    uint64_t cyclesPerSecond_;
    bool stopped_;
    uint64_t lastSecond_ = 0;  // cycle of the last whole second
    std::array<uint8_t, 64> regs_{};
    uint8_t pointer_ = 0;
};

// Serial EEPROM of the fiscal memory: 64 KiB, 16-bit address written high
// byte first, sequential reads and writes from the address pointer, which
// keeps its value across a stop. Default contents: DefaultFiscalByte().
class FiscalMemory : public TwoWireChip {
public:
    FiscalMemory();
    uint8_t At(uint16_t address) const { return data_[address]; }
    void Set(uint16_t address, uint8_t value) { data_[address] = value; }

protected:
    void Begin(bool read) override;
    bool Written(uint8_t byte, int index) override;
    uint8_t NextRead() override;

private:
    std::vector<uint8_t> data_;
    uint16_t pointer_ = 0;
};

// Address 0..15 hold "FM ZERNIK-7 0417", every other byte is (lo ^ hi ^ A5h)
// of its address.
uint8_t DefaultFiscalByte(uint16_t address);

}  // namespace sim
