// The control unit's board as the processor sees it: external data space
// (keyboard, data RAM, indicator and LED latches), port pins with the
// two-wire chips and printer lines on them, and the program memory.
//
// External data decoding (A15..A13 select an 8 KiB block):
//   0000h-1FFFh read: keyboard return lines of the selected columns (0 = key down)
//   4000h-5FFFh data RAM
//   8000h write: segment latch of the selected positions (0 bit lights a segment)
//   A000h write: positions 1..8 selected by bits 0..7 (1 selects); bits 0..4 also
//                drive keyboard columns 1..5, active low
//   C000h write: positions 9..12 by bits 0..3; bits 4..7 stepper lines M1_X..M4_X
//   E000h write: mode LEDs 1..6 on bits 0..5 (0 lights), bit 6 CASE_2, bit 7 +12_TPU
// Everything else reads FFh (pulled-up bus) and ignores writes.
//
// Port pins are open-drain with pull-ups: a pin reads low when its latch or
// anything on the board pulls it low.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/board/MonitorBoard.h"
#include "sim/board/RomImage.h"
#include "sim/board/Scenario.h"
#include "sim/board/Trace.h"
#include "sim/board/TwoWire.h"
#include "sim/cpu/Mcs51.h"

namespace sim {

// A port pin: port 0..3, bit 0..7.
struct Pin {
    int port, bit;
};

class Board : public MonitorBoard {
public:
    // now: the simulated time in machine cycles. Throws std::runtime_error
    // when the scenario's ROM image fails to load.
    Board(const Scenario& scenario, std::function<uint64_t()> now, Trace& trace);

    CodeMemory& Code() override { return code_; }
    const CodeMemory& Code() const { return code_; }

    // Mcs51Bus
    uint8_t XdataRead(uint16_t address) override;
    void XdataWrite(uint16_t address, uint8_t value) override;
    uint8_t PortPins(int port, uint8_t latch) override;
    void PortLatchWritten(int port, uint8_t latch) override;

    // MonitorBoard: a fragment's "done" line tells how often it sounded the buzzer.
    void FragmentStarted() override { buzzerAtStart_ = buzzerPulses_; }
    void Report(Trace::Event& done) override;

    // What a person looking at the unit would see.
    const std::array<uint8_t, 12>& Segments() const { return shown_; }  // per position, 0 bit lit
    uint16_t SelectedPositions() const;                                 // bit p-1 for position p
    uint8_t LedsLit() const { return static_cast<uint8_t>(~modeLatch_ & 0x3F); }
    bool Case2() const { return modeLatch_ & 0x40; }
    bool Tpu12() const { return modeLatch_ & 0x80; }
    uint8_t Steppers() const { return static_cast<uint8_t>(select2_ >> 4); }
    // D_PRN, CL_PRN, WR_PRN, PRN_IMP, SCL_BFP, SDA_BFP, B_PRN on bits 0..6.
    uint8_t PrinterLines() const;
    uint64_t BuzzerPulses() const { return buzzerPulses_; }
    bool PinLevel(Pin pin) const;
    uint8_t PortLatch(int port) const { return latch_[port & 3]; }

    // Data RAM cell as stored, without decoding faults (for tests).
    uint8_t RamCell(uint16_t address) const { return ram_[(address - 0x4000) & 0x1FFF]; }

    ClockChip* Clock() { return clock_.get(); }
    FiscalMemory* Fiscal() { return fiscal_.get(); }

private:
    struct Bus {
        Pin scl, sda;
        bool sclHeld = false, sdaHeld = false;
        TwoWireChip* chip = nullptr;
    };
    void Follow(Bus& bus);
    bool Held(Pin pin) const;
    std::optional<uint16_t> RamIndex(uint16_t address) const;
    uint8_t KeyReturns();
    void ShowIndicator();
    bool LatchBit(Pin pin) const { return latch_[pin.port] >> pin.bit & 1; }

    const Scenario& scenario_;
    std::function<uint64_t()> now_;
    Trace& trace_;
    CodeMemory code_{};
    std::array<uint8_t, 0x2000> ram_{};
    std::array<uint8_t, 4> latch_ = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t segLatch_ = 0xFF, select1_ = 0x00, select2_ = 0x00, modeLatch_ = 0xFF;
    std::array<uint8_t, 12> shown_;
    // What ShowIndicator last showed: none yet.
    uint16_t lastSelected_ = 0xFFFF;
    uint8_t lastLatch_ = 0;
    uint64_t buzzerPulses_ = 0;
    uint64_t buzzerAtStart_ = 0;
    std::unique_ptr<ClockChip> clock_;
    std::unique_ptr<FiscalMemory> fiscal_;
    std::array<Bus, 2> buses_;
    std::optional<uint8_t> lastPrinterLines_;  // the connector's lines last traced
    std::optional<uint16_t> lastScan_;         // (columns << 8 | returns) last traced
};

}  // namespace sim
