#include "sim/cpu/Mcs51.h"

namespace sim {

namespace {

// PSW bits.
constexpr uint8_t CY = 0x80, AC = 0x40, OV = 0x04, P = 0x01;
// TCON, SCON and IE bits.
constexpr uint8_t TF1 = 0x80, TR1 = 0x40, TF0 = 0x20, TR0 = 0x10, IE1 = 0x08, IE0 = 0x02;
constexpr uint8_t TI = 0x02, RI = 0x01;
constexpr uint8_t EA = 0x80;

uint8_t Parity(uint8_t v)
{
    return static_cast<uint8_t>(__builtin_parity(v));
}

int PortIndex(uint8_t address)
{
    return (address >> 4) & 3;
}  // P0 80h, P1 90h, P2 A0h, P3 B0h

// Counts a timer's TLx/THx on by `n` in mode 0 (13 bit), 1 (16 bit) or
// 2 (8 bit, reloaded from THx); true when it overflowed.
bool CountTimer(uint8_t& tl, uint8_t& th, int mode, uint64_t n)
{
    switch (mode) {
    case 0: {
        uint64_t v = ((th << 5) | (tl & 0x1F)) + n;
        th = static_cast<uint8_t>(v >> 5);
        tl = static_cast<uint8_t>((tl & 0xE0) | (v & 0x1F));
        return v >= 0x2000;
    }
    case 1: {
        uint64_t v = ((th << 8) | tl) + n;
        th = static_cast<uint8_t>(v >> 8);
        tl = static_cast<uint8_t>(v);
        return v >= 0x10000;
    }
    default: {
        uint64_t v = tl + n;
        if (v < 0x100) {
            tl = static_cast<uint8_t>(v);
            return false;
        }
        tl = static_cast<uint8_t>(th + (v - 0x100) % (0x100 - th));
        return true;
    }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Decode table

std::array<Mcs51::Opcode, 256> Mcs51::DecodeTable()
{
    using M = Mode;
    std::array<Opcode, 256> t{};
    auto set = [&](int op, Handler h, int cycles) { t[op] = {h, static_cast<uint8_t>(cycles)}; };
    // The usual operand columns: x4 #data, x5 direct, x6..x7 @Ri, x8..xF Rn.
    auto columns = [&](int row, Handler imm, Handler dir, Handler ind, Handler reg, int cycles) {
        if (imm) set(row | 4, imm, cycles);
        set(row | 5, dir, cycles);
        for (int i = 6; i < 8; ++i) set(row | i, ind, cycles);
        for (int i = 8; i < 16; ++i) set(row | i, reg, cycles);
    };

    for (int page = 0; page < 8; ++page) {
        set(page << 5 | 0x01, &Mcs51::Ajmp, 2);
        set(page << 5 | 0x11, &Mcs51::Acall, 2);
    }
    set(0x00, &Mcs51::Nop, 1);
    set(0x02, &Mcs51::Ljmp, 2);
    set(0x03, &Mcs51::Rr, 1);
    set(0x04, &Mcs51::Inc<M::Acc>, 1);
    columns(0x00, nullptr, &Mcs51::Inc<M::Dir>, &Mcs51::Inc<M::Ind>, &Mcs51::Inc<M::Reg>, 1);
    set(0x10, &Mcs51::Jbc, 2);
    set(0x12, &Mcs51::Lcall, 2);
    set(0x13, &Mcs51::Rrc, 1);
    set(0x14, &Mcs51::Dec<M::Acc>, 1);
    columns(0x10, nullptr, &Mcs51::Dec<M::Dir>, &Mcs51::Dec<M::Ind>, &Mcs51::Dec<M::Reg>, 1);
    set(0x20, &Mcs51::Jb, 2);
    set(0x22, &Mcs51::Ret, 2);
    set(0x23, &Mcs51::Rl, 1);
    columns(0x20, &Mcs51::Add<M::Imm>, &Mcs51::Add<M::Dir>, &Mcs51::Add<M::Ind>, &Mcs51::Add<M::Reg>, 1);
    set(0x30, &Mcs51::Jnb, 2);
    set(0x32, &Mcs51::Reti, 2);
    set(0x33, &Mcs51::Rlc, 1);
    columns(0x30, &Mcs51::Addc<M::Imm>, &Mcs51::Addc<M::Dir>, &Mcs51::Addc<M::Ind>, &Mcs51::Addc<M::Reg>, 1);
    set(0x40, &Mcs51::Jc, 2);
    set(0x42, &Mcs51::LogicDirect<Logic::Or, M::Acc>, 1);
    set(0x43, &Mcs51::LogicDirect<Logic::Or, M::Imm>, 2);
    columns(0x40, &Mcs51::LogicA<Logic::Or, M::Imm>, &Mcs51::LogicA<Logic::Or, M::Dir>,
            &Mcs51::LogicA<Logic::Or, M::Ind>, &Mcs51::LogicA<Logic::Or, M::Reg>, 1);
    set(0x50, &Mcs51::Jnc, 2);
    set(0x52, &Mcs51::LogicDirect<Logic::And, M::Acc>, 1);
    set(0x53, &Mcs51::LogicDirect<Logic::And, M::Imm>, 2);
    columns(0x50, &Mcs51::LogicA<Logic::And, M::Imm>, &Mcs51::LogicA<Logic::And, M::Dir>,
            &Mcs51::LogicA<Logic::And, M::Ind>, &Mcs51::LogicA<Logic::And, M::Reg>, 1);
    set(0x60, &Mcs51::Jz, 2);
    set(0x62, &Mcs51::LogicDirect<Logic::Xor, M::Acc>, 1);
    set(0x63, &Mcs51::LogicDirect<Logic::Xor, M::Imm>, 2);
    columns(0x60, &Mcs51::LogicA<Logic::Xor, M::Imm>, &Mcs51::LogicA<Logic::Xor, M::Dir>,
            &Mcs51::LogicA<Logic::Xor, M::Ind>, &Mcs51::LogicA<Logic::Xor, M::Reg>, 1);
    set(0x70, &Mcs51::Jnz, 2);
    set(0x72, &Mcs51::OrlC<false>, 2);
    set(0x73, &Mcs51::JmpIndirect, 2);
    columns(0x70, &Mcs51::Mov<M::Acc, M::Imm>, &Mcs51::Mov<M::Dir, M::Imm>, &Mcs51::Mov<M::Ind, M::Imm>,
            &Mcs51::Mov<M::Reg, M::Imm>, 1);
    set(0x75, &Mcs51::Mov<M::Dir, M::Imm>, 2);
    set(0x80, &Mcs51::Sjmp, 2);
    set(0x82, &Mcs51::AnlC<false>, 2);
    set(0x83, &Mcs51::MovcPc, 2);
    set(0x84, &Mcs51::Div, 4);
    columns(0x80, nullptr, &Mcs51::MovDirectDirect, &Mcs51::Mov<M::Dir, M::Ind>, &Mcs51::Mov<M::Dir, M::Reg>, 2);
    set(0x90, &Mcs51::MovDptr, 2);
    set(0x92, &Mcs51::MovBitC, 2);
    set(0x93, &Mcs51::MovcDptr, 2);
    columns(0x90, &Mcs51::Subb<M::Imm>, &Mcs51::Subb<M::Dir>, &Mcs51::Subb<M::Ind>, &Mcs51::Subb<M::Reg>, 1);
    set(0xA0, &Mcs51::OrlC<true>, 2);
    set(0xA2, &Mcs51::MovCBit, 1);
    set(0xA3, &Mcs51::IncDptr, 2);
    set(0xA4, &Mcs51::Mul, 4);
    set(0xA5, &Mcs51::Undef, 1);
    for (int i = 6; i < 8; ++i) set(0xA0 | i, &Mcs51::Mov<M::Ind, M::Dir>, 2);
    for (int i = 8; i < 16; ++i) set(0xA0 | i, &Mcs51::Mov<M::Reg, M::Dir>, 2);
    set(0xB0, &Mcs51::AnlC<true>, 2);
    set(0xB2, &Mcs51::CplBit, 1);
    set(0xB3, &Mcs51::CplC, 1);
    columns(0xB0, &Mcs51::Cjne<M::Acc, M::Imm>, &Mcs51::Cjne<M::Acc, M::Dir>, &Mcs51::Cjne<M::Ind, M::Imm>,
            &Mcs51::Cjne<M::Reg, M::Imm>, 2);
    set(0xC0, &Mcs51::PushDirect, 2);
    set(0xC2, &Mcs51::ClrBit, 1);
    set(0xC3, &Mcs51::ClrC, 1);
    set(0xC4, &Mcs51::Swap, 1);
    columns(0xC0, nullptr, &Mcs51::Xch<M::Dir>, &Mcs51::Xch<M::Ind>, &Mcs51::Xch<M::Reg>, 1);
    set(0xD0, &Mcs51::PopDirect, 2);
    set(0xD2, &Mcs51::SetbBit, 1);
    set(0xD3, &Mcs51::SetbC, 1);
    set(0xD4, &Mcs51::Da, 1);
    set(0xD5, &Mcs51::DjnzDirect, 2);
    for (int i = 6; i < 8; ++i) set(0xD0 | i, &Mcs51::Xchd, 1);
    for (int i = 8; i < 16; ++i) set(0xD0 | i, &Mcs51::DjnzReg, 2);
    set(0xE0, &Mcs51::MovxReadDptr, 2);
    set(0xE2, &Mcs51::MovxReadInd, 2);
    set(0xE3, &Mcs51::MovxReadInd, 2);
    set(0xE4, &Mcs51::ClrA, 1);
    columns(0xE0, nullptr, &Mcs51::Mov<M::Acc, M::Dir>, &Mcs51::Mov<M::Acc, M::Ind>, &Mcs51::Mov<M::Acc, M::Reg>, 1);
    set(0xF0, &Mcs51::MovxWriteDptr, 2);
    set(0xF2, &Mcs51::MovxWriteInd, 2);
    set(0xF3, &Mcs51::MovxWriteInd, 2);
    set(0xF4, &Mcs51::CplA, 1);
    columns(0xF0, nullptr, &Mcs51::Mov<M::Dir, M::Acc>, &Mcs51::Mov<M::Ind, M::Acc>, &Mcs51::Mov<M::Reg, M::Acc>, 1);
    return t;
}

const std::array<Mcs51::Opcode, 256> Mcs51::kOpcodes = Mcs51::DecodeTable();

// ---------------------------------------------------------------------------
// Public interface

Mcs51::Mcs51(Mcs51Bus& bus, const std::array<uint8_t, 65536>& code) : bus_(bus), code_(code)
{
    Reset();
}

Mcs51::~Mcs51() = default;

void Mcs51::Reset()
{
    sfr_.fill(0);
    for (uint8_t port : {sfr::P0, sfr::P1, sfr::P2, sfr::P3}) sfr_[port - 0x80] = 0xFF;
    sfr_[sfr::SP - 0x80] = 0x07;
    rxBuffer_ = 0;
    pc_ = 0;
    txBusy_ = false;
    timersAt_ = cycles_;
    irqCheck_ = irqHold_ = false;
    inService_ = 0;
    ScheduleEvents();
}

// Serving an interrupt (the hardware LCALL to its vector, two cycles) is a
// step of its own; the handler's first instruction runs on the next Step().
int Mcs51::Step()
{
    if (irqCheck_) {
        if (int cycles = ServeInterrupt()) return cycles;
    }
    const uint8_t op = Fetch();
    const Opcode& o = kOpcodes[op];
    cycles_ += o.cycles;  // before the handler: an SBUF write counts from the end of its instruction
    (this->*o.run)(op);
    if (cycles_ >= nextEvent_) Tick();
    return o.cycles;
}

void Mcs51::Run(uint64_t cycles)
{
    const uint64_t end = cycles_ + cycles;
    while (cycles_ < end) Step();
}

uint64_t Mcs51::Cycles() const
{
    return cycles_;
}
uint16_t Mcs51::Pc() const
{
    return pc_;
}
void Mcs51::SetPc(uint16_t pc)
{
    pc_ = pc;
}
bool Mcs51::Undefined() const
{
    return undefined_;
}
void Mcs51::ClearUndefined()
{
    undefined_ = false;
}
uint8_t Mcs51::Iram(uint8_t address) const
{
    return iram_[address];
}
void Mcs51::SetIram(uint8_t address, uint8_t value)
{
    iram_[address] = value;
}

uint8_t Mcs51::Sfr(uint8_t address) const
{
    if (address == sfr::SBUF) return rxBuffer_;
    uint8_t v = sfr_[address & 0x7F];
    if (address == sfr::PSW) v = (v & ~P) | Parity(sfr_[sfr::ACC - 0x80]);
    return v;
}

void Mcs51::SetSfr(uint8_t address, uint8_t value)
{
    if (address == sfr::SBUF) {
        rxBuffer_ = value;
        return;
    }
    SyncTimers();
    sfr_[address & 0x7F] = value;
    ScheduleEvents();
    irqCheck_ = true;
}

void Mcs51::SetSerialByteCycles(uint32_t cycles)
{
    serialByteCycles_ = cycles;
}
bool Mcs51::SerialBusy() const
{
    return txBusy_;
}

void Mcs51::SerialReceive(uint8_t byte)
{
    rxBuffer_ = byte;
    sfr_[sfr::SCON - 0x80] |= RI;
    irqCheck_ = true;
}

// ---------------------------------------------------------------------------
// Memory and operands

uint16_t Mcs51::Dptr() const
{
    return static_cast<uint16_t>(sfr_[sfr::DPH - 0x80] << 8 | sfr_[sfr::DPL - 0x80]);
}

void Mcs51::SetDptr(uint16_t v)
{
    sfr_[sfr::DPH - 0x80] = static_cast<uint8_t>(v >> 8);
    sfr_[sfr::DPL - 0x80] = static_cast<uint8_t>(v);
}

uint8_t Mcs51::ReadSfr(uint8_t address)
{
    switch (address) {
    case sfr::P0:
    case sfr::P1:
    case sfr::P2:
    case sfr::P3: return bus_.PortPins(PortIndex(address), sfr_[address - 0x80]);
    case sfr::SBUF: return rxBuffer_;
    case sfr::PSW: return (Psw() & ~P) | Parity(Acc());
    default: return sfr_[address - 0x80];
    }
}

void Mcs51::WriteSfr(uint8_t address, uint8_t value)
{
    switch (address) {
    case sfr::P0:
    case sfr::P1:
    case sfr::P2:
    case sfr::P3:
        sfr_[address - 0x80] = value;
        bus_.PortLatchWritten(PortIndex(address), value);
        return;
    case sfr::SBUF:
        // A write while a byte is still going out restarts the transmitter
        // with the new byte; the old one is lost, as the shift register
        // would have garbled it anyway.
        txByte_ = value;
        txBusy_ = true;
        txDone_ = cycles_ + serialByteCycles_;
        ScheduleEvents();
        return;
    case sfr::TCON:
    case sfr::TMOD:
    case sfr::TL0:
    case sfr::TL1:
    case sfr::TH0:
    case sfr::TH1:
        SyncTimers();
        sfr_[address - 0x80] = value;
        ScheduleEvents();
        irqCheck_ = true;
        return;
    case sfr::IE:
    case sfr::IP:
        sfr_[address - 0x80] = value;
        irqCheck_ = irqHold_ = true;
        return;
    case sfr::SCON:
        sfr_[address - 0x80] = value;
        irqCheck_ = true;
        return;
    default: sfr_[address - 0x80] = value;
    }
}

inline uint8_t Mcs51::ReadDirect(uint8_t address)
{
    return address < 0x80 ? iram_[address] : ReadSfr(address);
}

inline uint8_t Mcs51::ReadDirectLatch(uint8_t address)
{
    if (address < 0x80) return iram_[address];
    return (address & 0x0F) == 0 && address < 0xC0 ? sfr_[address - 0x80] : ReadSfr(address);
}

inline void Mcs51::WriteDirect(uint8_t address, uint8_t value)
{
    if (address < 0x80)
        iram_[address] = value;
    else
        WriteSfr(address, value);
}

template <Mcs51::Mode M>
inline uint8_t Mcs51::Read(uint8_t op)
{
    if constexpr (M == Mode::Acc) return Acc();
    if constexpr (M == Mode::Imm) return Fetch();
    if constexpr (M == Mode::Dir) return ReadDirect(Fetch());
    if constexpr (M == Mode::Ind) return iram_[R(op & 1)];
    if constexpr (M == Mode::Reg) return R(op & 7);
}

// Bit addresses 00h..7Fh are RAM 20h..2Fh; 80h..FFh are the bits of the SFRs at multiples of 8.
inline bool Mcs51::ReadBit(uint8_t bit)
{
    const uint8_t address = bit < 0x80 ? 0x20 + (bit >> 3) : bit & 0xF8;
    return (ReadDirect(address) >> (bit & 7)) & 1;
}

inline void Mcs51::WriteBit(uint8_t bit, bool value)
{
    const uint8_t address = bit < 0x80 ? 0x20 + (bit >> 3) : bit & 0xF8;
    const uint8_t mask = static_cast<uint8_t>(1 << (bit & 7));
    const uint8_t byte = ReadDirectLatch(address);
    WriteDirect(address, value ? byte | mask : byte & ~mask);
}

inline void Mcs51::Push(uint8_t value)
{
    uint8_t& sp = sfr_[sfr::SP - 0x80];
    iram_[++sp] = value;
}

inline uint8_t Mcs51::Pop()
{
    uint8_t& sp = sfr_[sfr::SP - 0x80];
    return iram_[sp--];
}

inline void Mcs51::Call(uint16_t target)
{
    Push(static_cast<uint8_t>(pc_));
    Push(static_cast<uint8_t>(pc_ >> 8));
    pc_ = target;
}

inline void Mcs51::JumpIf(bool condition)
{
    const auto rel = static_cast<int8_t>(Fetch());
    if (condition) pc_ = static_cast<uint16_t>(pc_ + rel);
}

// ---------------------------------------------------------------------------
// Time

void Mcs51::ScheduleEvents()
{
    const uint8_t tcon = sfr_[sfr::TCON - 0x80];
    timersRunning_ = (tcon & (TR0 | TR1)) != 0;
    nextEvent_ = timersRunning_ ? 0 : UINT64_MAX;
    if (txBusy_ && txDone_ < nextEvent_) nextEvent_ = txDone_;
}

// Runs after an instruction once cycles_ has reached nextEvent_.
void Mcs51::Tick()
{
    SyncTimers();
    if (txBusy_ && cycles_ >= txDone_) {
        txBusy_ = false;
        sfr_[sfr::SCON - 0x80] |= TI;
        irqCheck_ = true;
        bus_.SerialTransmitted(txByte_);
    }
    ScheduleEvents();
}

// Timers count machine cycles (C/T = 1, counting pin edges, is not modelled;
// such a timer stands still). GATE = 1 counts only while INTx reads high.
void Mcs51::SyncTimers()
{
    const uint64_t n = cycles_ - timersAt_;
    timersAt_ = cycles_;
    if (n == 0 || !timersRunning_) return;
    uint8_t& tcon = sfr_[sfr::TCON - 0x80];
    const uint8_t tmod = sfr_[sfr::TMOD - 0x80];
    auto enabled = [&](int timer) {
        const uint8_t ctl = static_cast<uint8_t>(tmod >> (4 * timer));
        if (!(tcon & (timer ? TR1 : TR0)) || (ctl & 0x04)) return false;
        if (!(ctl & 0x08)) return true;
        return ((bus_.PortPins(3, sfr_[sfr::P3 - 0x80]) >> (2 + timer)) & 1) != 0;
    };
    uint8_t& tl0 = sfr_[sfr::TL0 - 0x80];
    uint8_t& th0 = sfr_[sfr::TH0 - 0x80];
    uint8_t& tl1 = sfr_[sfr::TL1 - 0x80];
    uint8_t& th1 = sfr_[sfr::TH1 - 0x80];
    const int mode0 = tmod & 3, mode1 = (tmod >> 4) & 3;
    // Split timer 0 (mode 3): TL0 runs under TR0 and sets TF0, TH0 under TR1 and sets TF1.
    if (mode0 == 3) {
        if (enabled(0)) {
            const uint64_t v = tl0 + n;
            tl0 = static_cast<uint8_t>(v);
            if (v > 0xFF) tcon |= TF0;
        }
        if (tcon & TR1) {
            const uint64_t v = th0 + n;
            th0 = static_cast<uint8_t>(v);
            if (v > 0xFF) tcon |= TF1;
        }
    } else if (enabled(0) && CountTimer(tl0, th0, mode0, n)) {
        tcon |= TF0;
    }
    // Timer 1 stops in mode 3; while timer 0 is split it still counts but
    // its overflow no longer raises TF1.
    if (mode1 != 3 && enabled(1) && CountTimer(tl1, th1, mode1, n) && mode0 != 3) tcon |= TF1;
    if (tcon & (TF0 | TF1)) irqCheck_ = true;
}

// Interrupts: IE0 03h, TF0 0Bh, IE1 13h, TF1 1Bh, RI/TI 23h; two priority
// levels from IP, natural order within a level. The INTx pins are not sampled:
// IE0/IE1 are raised by software and cleared when served.
int Mcs51::ServeInterrupt()
{
    if (irqHold_) {  // the instruction after RETI or an IE/IP write always runs first
        irqHold_ = false;
        return 0;
    }
    irqCheck_ = false;
    const uint8_t ie = sfr_[sfr::IE - 0x80];
    if (!(ie & EA)) return 0;
    uint8_t& tcon = sfr_[sfr::TCON - 0x80];
    const uint8_t scon = sfr_[sfr::SCON - 0x80];
    const bool flags[5] = {(tcon & IE0) != 0, (tcon & TF0) != 0, (tcon & IE1) != 0, (tcon & TF1) != 0,
                           (scon & (RI | TI)) != 0};
    const uint8_t ip = sfr_[sfr::IP - 0x80];
    for (int level = 1; level >= 0; --level) {
        if (inService_ >> level) return 0;  // same or higher level already in service
        for (int source = 0; source < 5; ++source) {
            if (!flags[source] || !((ie >> source) & 1) || ((ip >> source) & 1) != level) continue;
            static constexpr uint8_t kClear[5] = {IE0, TF0, IE1, TF1, 0};
            tcon &= ~kClear[source];
            inService_ |= static_cast<uint8_t>(1 << level);
            Call(static_cast<uint16_t>(0x03 + 8 * source));
            cycles_ += 2;
            if (cycles_ >= nextEvent_) Tick();
            irqCheck_ = true;  // a higher level may still be waiting
            return 2;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Arithmetic helpers

inline void Mcs51::AddWithCarry(uint8_t value, bool carry)
{
    uint8_t& a = Acc();
    const unsigned c = carry ? 1 : 0;
    const unsigned sum = a + value + c;
    const unsigned low = (a & 0x0F) + (value & 0x0F) + c;
    const unsigned low7 = (a & 0x7F) + (value & 0x7F) + c;
    uint8_t psw = Psw() & ~(CY | AC | OV);
    if (sum > 0xFF) psw |= CY;
    if (low > 0x0F) psw |= AC;
    if ((sum > 0xFF) != (low7 > 0x7F)) psw |= OV;
    Psw() = psw;
    a = static_cast<uint8_t>(sum);
}

inline void Mcs51::CompareJump(uint8_t left, uint8_t right)
{
    SetCarry(left < right);
    JumpIf(left != right);
}

// ---------------------------------------------------------------------------
// Instructions

void Mcs51::Nop(uint8_t) {}
void Mcs51::Undef(uint8_t)
{
    undefined_ = true;
}

void Mcs51::Ajmp(uint8_t op)
{
    const uint8_t low = Fetch();
    pc_ = static_cast<uint16_t>((pc_ & 0xF800) | (op & 0xE0) << 3 | low);
}

void Mcs51::Acall(uint8_t op)
{
    const uint8_t low = Fetch();
    Call(static_cast<uint16_t>((pc_ & 0xF800) | (op & 0xE0) << 3 | low));
}

void Mcs51::Ljmp(uint8_t)
{
    const uint8_t high = Fetch();
    pc_ = static_cast<uint16_t>(high << 8 | Fetch());
}

void Mcs51::Lcall(uint8_t)
{
    const uint8_t high = Fetch();
    const uint8_t low = Fetch();
    Call(static_cast<uint16_t>(high << 8 | low));
}

void Mcs51::Ret(uint8_t)
{
    const uint8_t high = Pop();
    pc_ = static_cast<uint16_t>(high << 8 | Pop());
}

void Mcs51::Reti(uint8_t op)
{
    Ret(op);
    inService_ = (inService_ & 2) ? inService_ & 1 : 0;
    irqCheck_ = irqHold_ = true;
}

void Mcs51::Sjmp(uint8_t)
{
    JumpIf(true);
}
void Mcs51::JmpIndirect(uint8_t)
{
    pc_ = static_cast<uint16_t>(Dptr() + Acc());
}
void Mcs51::Jc(uint8_t)
{
    JumpIf(Carry());
}
void Mcs51::Jnc(uint8_t)
{
    JumpIf(!Carry());
}
void Mcs51::Jz(uint8_t)
{
    JumpIf(Acc() == 0);
}
void Mcs51::Jnz(uint8_t)
{
    JumpIf(Acc() != 0);
}
void Mcs51::Jb(uint8_t)
{
    JumpIf(ReadBit(Fetch()));
}
void Mcs51::Jnb(uint8_t)
{
    JumpIf(!ReadBit(Fetch()));
}

void Mcs51::Jbc(uint8_t)
{
    const uint8_t bit = Fetch();
    const uint8_t address = bit < 0x80 ? 0x20 + (bit >> 3) : bit & 0xF8;
    const bool set = (ReadDirectLatch(address) >> (bit & 7)) & 1;
    if (set) WriteBit(bit, false);
    JumpIf(set);
}

template <Mcs51::Mode Left, Mcs51::Mode Right>
void Mcs51::Cjne(uint8_t op)
{
    const uint8_t left = Read<Left>(op);
    CompareJump(left, Read<Right>(op));
}

void Mcs51::DjnzDirect(uint8_t)
{
    const uint8_t address = Fetch();
    const auto v = static_cast<uint8_t>(ReadDirectLatch(address) - 1);
    WriteDirect(address, v);
    JumpIf(v != 0);
}

void Mcs51::DjnzReg(uint8_t op)
{
    JumpIf(--R(op & 7) != 0);
}

template <Mcs51::Mode M>
void Mcs51::Inc(uint8_t op)
{
    if constexpr (M == Mode::Acc) ++Acc();
    if constexpr (M == Mode::Ind) ++iram_[R(op & 1)];
    if constexpr (M == Mode::Reg) ++R(op & 7);
    if constexpr (M == Mode::Dir) {
        const uint8_t address = Fetch();
        WriteDirect(address, static_cast<uint8_t>(ReadDirectLatch(address) + 1));
    }
}

template <Mcs51::Mode M>
void Mcs51::Dec(uint8_t op)
{
    if constexpr (M == Mode::Acc) --Acc();
    if constexpr (M == Mode::Ind) --iram_[R(op & 1)];
    if constexpr (M == Mode::Reg) --R(op & 7);
    if constexpr (M == Mode::Dir) {
        const uint8_t address = Fetch();
        WriteDirect(address, static_cast<uint8_t>(ReadDirectLatch(address) - 1));
    }
}

void Mcs51::IncDptr(uint8_t)
{
    SetDptr(static_cast<uint16_t>(Dptr() + 1));
}

template <Mcs51::Mode M>
void Mcs51::Add(uint8_t op)
{
    AddWithCarry(Read<M>(op), false);
}

template <Mcs51::Mode M>
void Mcs51::Addc(uint8_t op)
{
    AddWithCarry(Read<M>(op), Carry());
}

// SUBB is ADDC of the complement with the borrow inverted: CY and AC come
// out as borrows, OV as the signed overflow.
template <Mcs51::Mode M>
void Mcs51::Subb(uint8_t op)
{
    AddWithCarry(static_cast<uint8_t>(~Read<M>(op)), !Carry());
    Psw() ^= CY | AC;
}

template <Mcs51::Logic L>
uint8_t Mcs51::Combine(uint8_t a, uint8_t b)
{
    if constexpr (L == Logic::And) return a & b;
    if constexpr (L == Logic::Or) return a | b;
    if constexpr (L == Logic::Xor) return a ^ b;
}

template <Mcs51::Logic L, Mcs51::Mode M>
void Mcs51::LogicA(uint8_t op)
{
    Acc() = Combine<L>(Acc(), Read<M>(op));
}

// ANL/ORL/XRL direct,A and direct,#data: read-modify-write, so ports give their latch.
template <Mcs51::Logic L, Mcs51::Mode M>
void Mcs51::LogicDirect(uint8_t op)
{
    const uint8_t address = Fetch();
    const uint8_t operand = Read<M>(op);
    WriteDirect(address, Combine<L>(ReadDirectLatch(address), operand));
}

void Mcs51::Rr(uint8_t)
{
    Acc() = static_cast<uint8_t>(Acc() >> 1 | Acc() << 7);
}
void Mcs51::Rl(uint8_t)
{
    Acc() = static_cast<uint8_t>(Acc() << 1 | Acc() >> 7);
}
void Mcs51::Swap(uint8_t)
{
    Acc() = static_cast<uint8_t>(Acc() >> 4 | Acc() << 4);
}
void Mcs51::ClrA(uint8_t)
{
    Acc() = 0;
}
void Mcs51::CplA(uint8_t)
{
    Acc() = static_cast<uint8_t>(~Acc());
}

void Mcs51::Rrc(uint8_t)
{
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>(a >> 1 | (Carry() ? 0x80 : 0));
    SetCarry(a & 1);
}

void Mcs51::Rlc(uint8_t)
{
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>(a << 1 | (Carry() ? 1 : 0));
    SetCarry(a & 0x80);
}

// Decimal adjust after a BCD addition. CY is only ever set here, never cleared.
void Mcs51::Da(uint8_t)
{
    unsigned a = Acc();
    bool carry = Carry();
    if ((a & 0x0F) > 9 || (Psw() & AC)) {
        a += 0x06;
        if (a > 0xFF) carry = true;
        a &= 0xFF;
    }
    if (carry || (a & 0xF0) > 0x90) {
        a += 0x60;
        if (a > 0xFF) carry = true;
    }
    Acc() = static_cast<uint8_t>(a);
    SetCarry(carry);
}

void Mcs51::Mul(uint8_t)
{
    uint8_t& b = sfr_[sfr::B - 0x80];
    const unsigned product = Acc() * b;
    Acc() = static_cast<uint8_t>(product);
    b = static_cast<uint8_t>(product >> 8);
    Psw() = static_cast<uint8_t>((Psw() & ~(CY | OV)) | (product > 0xFF ? OV : 0));
}

// DIV AB by zero sets OV and leaves A and B as they were.
void Mcs51::Div(uint8_t)
{
    uint8_t& b = sfr_[sfr::B - 0x80];
    Psw() &= ~(CY | OV);
    if (b == 0) {
        Psw() |= OV;
        return;
    }
    const uint8_t a = Acc();
    Acc() = a / b;
    b = a % b;
}

template <Mcs51::Mode Dst, Mcs51::Mode Src>
void Mcs51::Mov(uint8_t op)
{
    if constexpr (Dst == Mode::Dir) {
        const uint8_t address = Fetch();
        WriteDirect(address, Read<Src>(op));
    } else {
        const uint8_t v = Read<Src>(op);
        if constexpr (Dst == Mode::Acc) Acc() = v;
        if constexpr (Dst == Mode::Ind) iram_[R(op & 1)] = v;
        if constexpr (Dst == Mode::Reg) R(op & 7) = v;
    }
}

// MOV direct,direct is encoded source first.
void Mcs51::MovDirectDirect(uint8_t)
{
    const uint8_t v = ReadDirect(Fetch());
    WriteDirect(Fetch(), v);
}

void Mcs51::MovDptr(uint8_t)
{
    const uint8_t high = Fetch();
    SetDptr(static_cast<uint16_t>(high << 8 | Fetch()));
}

void Mcs51::MovcDptr(uint8_t)
{
    Acc() = code_[static_cast<uint16_t>(Dptr() + Acc())];
}
void Mcs51::MovcPc(uint8_t)
{
    Acc() = code_[static_cast<uint16_t>(pc_ + Acc())];
}
void Mcs51::MovxReadDptr(uint8_t)
{
    Acc() = bus_.XdataRead(Dptr());
}
void Mcs51::MovxWriteDptr(uint8_t)
{
    bus_.XdataWrite(Dptr(), Acc());
}

void Mcs51::MovxReadInd(uint8_t op)
{
    Acc() = bus_.XdataRead(static_cast<uint16_t>(sfr_[sfr::P2 - 0x80] << 8 | R(op & 1)));
}

void Mcs51::MovxWriteInd(uint8_t op)
{
    bus_.XdataWrite(static_cast<uint16_t>(sfr_[sfr::P2 - 0x80] << 8 | R(op & 1)), Acc());
}

// SP is incremented before the operand is read: PUSH SP stores the new SP.
void Mcs51::PushDirect(uint8_t)
{
    const uint8_t address = Fetch();
    uint8_t& sp = sfr_[sfr::SP - 0x80];
    ++sp;
    iram_[sp] = ReadDirect(address);
}

void Mcs51::PopDirect(uint8_t)
{
    const uint8_t address = Fetch();
    WriteDirect(address, Pop());
}

template <Mcs51::Mode M>
void Mcs51::Xch(uint8_t op)
{
    const uint8_t a = Acc();
    if constexpr (M == Mode::Dir) {
        const uint8_t address = Fetch();
        Acc() = ReadDirect(address);
        WriteDirect(address, a);
    } else {
        uint8_t& cell = M == Mode::Ind ? iram_[R(op & 1)] : R(op & 7);
        Acc() = cell;
        cell = a;
    }
}

void Mcs51::Xchd(uint8_t op)
{
    uint8_t& cell = iram_[R(op & 1)];
    const uint8_t a = Acc();
    Acc() = static_cast<uint8_t>((a & 0xF0) | (cell & 0x0F));
    cell = static_cast<uint8_t>((cell & 0xF0) | (a & 0x0F));
}

void Mcs51::ClrC(uint8_t)
{
    SetCarry(false);
}
void Mcs51::SetbC(uint8_t)
{
    SetCarry(true);
}
void Mcs51::CplC(uint8_t)
{
    Psw() ^= CY;
}
void Mcs51::ClrBit(uint8_t)
{
    WriteBit(Fetch(), false);
}
void Mcs51::SetbBit(uint8_t)
{
    WriteBit(Fetch(), true);
}

void Mcs51::CplBit(uint8_t)
{
    const uint8_t bit = Fetch();
    const uint8_t address = bit < 0x80 ? 0x20 + (bit >> 3) : bit & 0xF8;
    WriteDirect(address, static_cast<uint8_t>(ReadDirectLatch(address) ^ (1 << (bit & 7))));
}

void Mcs51::MovCBit(uint8_t)
{
    SetCarry(ReadBit(Fetch()));
}
void Mcs51::MovBitC(uint8_t)
{
    WriteBit(Fetch(), Carry());
}

template <bool Invert>
void Mcs51::AnlC(uint8_t)
{
    if (ReadBit(Fetch()) == Invert) SetCarry(false);
}

template <bool Invert>
void Mcs51::OrlC(uint8_t)
{
    if (ReadBit(Fetch()) != Invert) SetCarry(true);
}

}  // namespace sim
