/*
 * Models the board as the processor reaches it, built from a scenario. The constructor loads the
 * program memory and wires the two two-wire buses: their pins, lines the scenario holds low, and
 * the chips present. XdataRead and XdataWrite decode external data space. RAM goes through
 * RamIndex with the scenario's aliases and stuck bits, reads below 2000h come from KeyReturns, and
 * writes to the upper blocks set the latches that ShowIndicator turns into segments.
 * PortLatchWritten counts buzzer edges, lets each bus chip Follow its lines and traces the printer
 * lines. The last* fields make each trace event appear only on a change.
 */
#include "sim/board/Board.h"

#include <bit>
#include <stdexcept>

namespace sim {
namespace {

// Both buses' pins. The clock chip's SCL moves to port 3 bit 2 on the F17 board.
constexpr Pin kFiscalScl{1, 4}, kFiscalSda{1, 5};
constexpr Pin kClockScl{1, 6}, kClockSclF17{3, 2}, kClockSda{1, 7};
// Each 0-to-1 edge of this latch bit counts as one buzzer pulse.
constexpr Pin kBuzzer{3, 4};
// D_PRN, CL_PRN, WR_PRN, PRN_IMP, SCL_BFP, SDA_BFP, B_PRN.
constexpr Pin kPrinterLines[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {3, 3}};
// These names pair with kPrinterLines by index, and index i is also the bit of PrinterLines().
// SCL_BFP and SDA_BFP share pins 1.4 and 1.5 with the fiscal bus.
constexpr std::string_view kPrinterLineNames[] = {"D_PRN",   "CL_PRN",  "WR_PRN", "PRN_IMP",
                                                  "SCL_BFP", "SDA_BFP", "B_PRN"};

bool Same(Pin a, Pin b)
{
    return a.port == b.port && a.bit == b.bit;
}

}  // namespace

Board::Board(const Scenario& scenario, std::function<uint64_t()> now, Trace& trace)
    : scenario_(scenario), now_(std::move(now)), trace_(trace)
{
    // A 0 bit lights a segment, so every position starts dark.
    shown_.fill(0xFF);
    // The default image stays wherever a scenario ROM does not cover it. A load failure throws
    // with the loader's reason.
    FillDefaultRom(code_);
    if (!scenario.rom.empty()) {
        const auto loaded = LoadRom(scenario.rom, code_);
        if (!loaded) throw std::runtime_error(loaded.reason());
    }

    Bus& fiscal = buses_[0];
    fiscal.scl = kFiscalScl;
    fiscal.sda = kFiscalSda;
    Bus& clock = buses_[1];
    clock.scl = scenario.board == BoardVariant::F17 ? kClockSclF17 : kClockScl;
    clock.sda = kClockSda;

    // A held line stays low for the whole run. The chip is still created unless the state is
    // Absent.
    fiscal.sclHeld = scenario.fiscal == ChipState::SclLow;
    fiscal.sdaHeld = scenario.fiscal == ChipState::SdaLow;
    if (scenario.fiscal != ChipState::Absent) {
        fiscal_ = std::make_unique<FiscalMemory>();
        fiscal.chip = fiscal_.get();
    }
    clock.sclHeld = scenario.clock == ChipState::SclLow;
    clock.sdaHeld = scenario.clock == ChipState::SdaLow;
    if (scenario.clock != ChipState::Absent) {
        clock_ = std::make_unique<ClockChip>(now_, scenario.CyclesPerSecond(), scenario.clock == ChipState::Stopped);
        clock.chip = clock_.get();
    }
    // Trace is attached only after both chips exist.
    for (auto& bus : buses_)
        if (bus.chip) bus.chip->SetTrace(&trace_, now_);
}

// ---- external data -------------------------------------------------------

SIM_NO_COVERAGE std::optional<uint16_t> Board::RamIndex(uint16_t address) const
{
    // Aliases win over the plain window and match on the high byte. Example: page 80h aliased to
    // RAM page 41h maps 8012h to cell (41h-40h)<<8 | 12h = 0112h.
    if (!scenario_.ramAlias.empty()) {
        const uint8_t page = static_cast<uint8_t>(address >> 8);
        for (const auto& alias : scenario_.ramAlias)
            if (alias.page == page) return static_cast<uint16_t>((alias.ramPage - 0x40) << 8 | (address & 0xFF));
    }
    // The plain window 4000h-5FFFh maps to cells 0..1FFFh, the size of ram_.
    if (address >= 0x4000 && address < 0x6000) return static_cast<uint16_t>(address - 0x4000);
    return std::nullopt;
}

SIM_NO_COVERAGE uint8_t Board::XdataRead(uint16_t address)
{
    if (const auto cell = RamIndex(address)) {
        uint8_t v = ram_[*cell];
        if (scenario_.ramStuck.empty()) return v;
        // Stuck bits are matched by cell, so an aliased address shows them too. Example: v=5Ah,
        // mask 01h, level 1 gives 5Bh. Later entries override earlier ones on shared bits.
        for (const auto& s : scenario_.ramStuck)
            if (static_cast<uint16_t>(s.address - 0x4000) == *cell)
                v = static_cast<uint8_t>((v & ~s.mask) | (s.level ? s.mask : 0));
        return v;
    }
    if (address < 0x2000) return KeyReturns();
    return 0xFF;
}

SIM_NO_COVERAGE void Board::XdataWrite(uint16_t address, uint8_t value)
{
    // Writes store the raw value; stuck bits act only on reads, which RamCell bypasses.
    if (const auto cell = RamIndex(address)) {
        ram_[*cell] = value;
        return;
    }
    // The top three address bits pick the block, and only blocks 4..7 are latches. Example: A123h
    // is block 5, which sets select1_.
    const int block = address >> 13;
    if (block < 4) return;  // keyboard returns, nothing, RAM: nothing to latch
    // A RAM test over the whole space comes through here hundreds of
    // thousands of times: no event is built while nobody traces.
    if (trace_.On()) trace_(now_(), "latch").Hex("addr", static_cast<uint32_t>(block << 13), 4).Hex("value", value, 2);
    switch (block) {
    case 4: segLatch_ = value; break;
    case 5: select1_ = value; break;
    case 6: {
        // The steppers event is traced only when the upper nibble changes.
        const uint8_t steppers = select2_ >> 4;
        select2_ = value;
        if (steppers != value >> 4) trace_(now_(), "steppers").Hex("lines", value >> 4, 1);
        break;
    }
    // The mode latch does not touch the indicator, so this case returns before ShowIndicator.
    case 7:
        if (value != modeLatch_) {
            modeLatch_ = value;
            trace_(now_(), "leds").Hex("lit", LedsLit(), 2).Num("case2", Case2()).Num("tpu12", Tpu12());
        }
        return;
    default: return;
    }
    ShowIndicator();
}

SIM_NO_COVERAGE uint16_t Board::SelectedPositions() const
{
    // Example: select1_=03h and select2_=21h give 0103h, which selects positions 1, 2 and 9.
    return static_cast<uint16_t>((select2_ & 0x0F) << 8 | select1_);
}

SIM_NO_COVERAGE void Board::ShowIndicator()
{
    const uint16_t selected = SelectedPositions();
    // The same latch on the same positions shows nothing new.
    if (selected == lastSelected_ && segLatch_ == lastLatch_) return;
    lastSelected_ = selected;
    lastLatch_ = segLatch_;
    bool changed = false;
    // Each pass clears the lowest set bit, and p is the position minus one. Example: 0105h visits
    // p=0, 2, 8.
    for (unsigned rest = selected; rest; rest &= rest - 1) {
        const int p = std::countr_zero(rest);
        if (shown_[p] == segLatch_) continue;
        shown_[p] = segLatch_;
        changed = true;
    }
    if (changed) trace_(now_(), "indicator").Hex("segments", shown_);
}

uint8_t Board::KeyReturns()
{
    // Columns are active low in select1_ bits 0..4, so the inversion makes 1 mean driven. Example:
    // select1_=1Dh gives columns 02h, which is column 2.
    const uint8_t columns = static_cast<uint8_t>(~select1_ & 0x1F);
    uint8_t returns = 0xFF;
    if (columns && !scenario_.keys.empty()) {
        // Scenario key times are in seconds. A key pulls its return bit low while t is in [from,
        // to) and its 1-based column is driven.
        const double t = static_cast<double>(now_()) / static_cast<double>(scenario_.CyclesPerSecond());
        for (const auto& k : scenario_.keys)
            if (t >= k.from && t < k.to && (columns >> (k.column - 1) & 1))
                returns = static_cast<uint8_t>(returns & ~(1u << k.bit));
    }
    const uint16_t scan = static_cast<uint16_t>(columns << 8 | returns);
    if (scan != lastScan_) {
        lastScan_ = scan;
        trace_(now_(), "key-scan").Hex("columns", columns, 2).Hex("returns", returns, 2);
    }
    return returns;
}

// ---- port pins -------------------------------------------------------------

bool Board::Held(Pin pin) const
{
    for (const auto& bus : buses_) {
        if (Same(pin, bus.scl) && bus.sclHeld) return true;
        // SCL is held only by the scenario; SDA can also be pulled by the chip itself.
        if (Same(pin, bus.sda) && (bus.sdaHeld || (bus.chip && bus.chip->PullsSda()))) return true;
    }
    return false;
}

bool Board::PinLevel(Pin pin) const
{
    return LatchBit(pin) && !Held(pin);
}

uint8_t Board::PortPins(int port, uint8_t latch)
{
    uint8_t pins = latch;
    // A port read starts from the latch and clears every bit something holds low.
    for (int bit = 0; bit < 8; ++bit)
        if (Held({port, bit})) pins = static_cast<uint8_t>(pins & ~(1u << bit));
    return pins;
}

void Board::PortLatchWritten(int port, uint8_t latch)
{
    port &= 3;
    const uint8_t before = latch_[port];
    latch_[port] = latch;
    // Only a rising edge of the buzzer bit counts, so rewriting the same level adds nothing.
    if (port == kBuzzer.port && !(before >> kBuzzer.bit & 1) && (latch >> kBuzzer.bit & 1)) ++buzzerPulses_;
    // Any bus with a line on this port sees its new levels.
    for (auto& bus : buses_)
        if (bus.scl.port == port || bus.sda.port == port) Follow(bus);
    // The connector's lines as driven, so that a test can see a step of the
    // connector instrument land on the pins.
    if (trace_.On() && (port == 1 || port == 3)) {
        const uint8_t lines = PrinterLines();
        if (lines != lastPrinterLines_) {
            lastPrinterLines_ = lines;
            auto event = trace_(now_(), "lines");
            for (size_t i = 0; i < std::size(kPrinterLines); ++i) event.Num(kPrinterLineNames[i], lines >> i & 1);
        }
    }
}

void Board::Follow(Bus& bus)
{
    if (!bus.chip) return;
    const bool scl = LatchBit(bus.scl) && !bus.sclHeld;
    // The chip sees SDA low while it pulls SDA itself, as any open-drain line would.
    const bool sda = LatchBit(bus.sda) && !bus.sdaHeld && !bus.chip->PullsSda();
    bus.chip->Lines(scl, sda);
}

uint8_t Board::PrinterLines() const
{
    uint8_t lines = 0;
    for (size_t i = 0; i < std::size(kPrinterLines); ++i)
        if (PinLevel(kPrinterLines[i])) lines = static_cast<uint8_t>(lines | 1u << i);
    return lines;
}

void Board::Report(Trace::Event& done)
{
    // Counts only the pulses since FragmentStarted took its snapshot.
    done.Num("buzzer-pulses", static_cast<int64_t>(buzzerPulses_ - buzzerAtStart_));
}

}  // namespace sim
