/*
 * Emulates an MCS-51 core against a bus supplied by the board. Step fetches an opcode, adds its
 * cycles from the decode table and runs the table's handler. Handlers reach RAM, SFRs, code and
 * external memory through the helpers here, which pass port, serial and external accesses to the
 * bus. Timers and the transmitter are brought up to date lazily: SyncTimers counts the elapsed
 * cycles, and Tick runs once the cycle count reaches nextEvent_. ScheduleEvents recomputes
 * nextEvent_ after any write that could change it. irqCheck_ marks that an interrupt may be
 * pending, so ServeInterrupt is tried only then.
 */
#include "sim/cpu/Mcs51.h"

#include <algorithm>
#include <string_view>

namespace sim {

namespace {

using namespace psw;
using namespace tcon;
using scon::RI;
using scon::TI;

uint8_t Parity(uint8_t v)
{
    // Gives 1 for an odd number of set bits, which is the value of PSW.P for A.
    return static_cast<uint8_t>(__builtin_parity(v));
}

// P0 80h, P1 90h, P2 A0h, P3 B0h.
int PortIndex(uint8_t address)
{
    // B0h gives (B0h - 80h) >> 4 = 3.
    return (address - sfr::P0) >> 4;
}

// The RAM byte or SFR that holds a bit address.
uint8_t BitByte(uint8_t bitAddress)
{
    // Bit 1Bh lies in RAM byte kRamBitBase + 3, and bit D7h in the SFR at D0h.
    return bitAddress < bit::kFirstSfrBit ? static_cast<uint8_t>(bit::kRamBitBase + (bitAddress >> 3))
                                          : static_cast<uint8_t>(bitAddress & 0xF8);
}

uint8_t BitMask(uint8_t bitAddress)
{
    return static_cast<uint8_t>(1u << (bitAddress & 7));
}

// Counts a timer's TLx/THx on by `n` in mode 0 (13 bit), 1 (16 bit) or
// 2 (8 bit, reloaded from THx); true when it overflowed.
bool CountTimer(uint8_t& tl, uint8_t& th, int mode, uint64_t n)
{
    switch (mode) {
    case 0: {
        // Thirteen bits: THx supplies the upper eight, and TLx's low five bits the lower five,
        // with its top three kept. TH FFh, TL 1Fh plus 1 gives 2000h, so both wrap to zero and
        // overflow is reported.
        uint64_t v = ((th << 5) | (tl & 0x1F)) + n;
        th = static_cast<uint8_t>(v >> 5);
        tl = static_cast<uint8_t>((tl & 0xE0) | (v & 0x1F));
        return v >= 0x2000;
    }
    case 1: {
        uint64_t v = ((th << 8) | tl) + n;
        th = static_cast<uint8_t>(v >> 8);
        tl = static_cast<uint8_t>(v);
        // However many times it wraps, a single overflow is reported.
        return v >= 0x10000;
    }
    default: {
        uint64_t v = tl + n;
        if (v < 0x100) {
            tl = static_cast<uint8_t>(v);
            return false;
        }
        // After an overflow the count cycles through the 100h - THx values from THx up. THx F0h,
        // TLx FEh plus 5 steps through FFh, F0h, F1h, F2h and ends at F3h.
        tl = static_cast<uint8_t>(th + (v - 0x100) % (0x100 - th));
        return true;
    }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Decode table

namespace {

// Operand bytes that follow the opcode, from the operands in the manual's notation.
uint8_t OperandBytes(std::string_view operands)
{
    uint8_t n = 0;
    size_t from = 0;
    // Counts one byte for each one-byte operand and two for a 16-bit one; registers and implicit
    // operands add nothing. "bit,rel" gives 2, "A,@Ri" 0. An empty pattern runs once with an empty
    // operand and gives 0.
    while (from <= operands.size()) {
        const size_t comma = std::min(operands.find(',', from), operands.size());
        const std::string_view o = operands.substr(from, comma - from);
        if (o == "#data16" || o == "addr16")
            n += 2;
        else if (o == "direct" || o == "#data" || o == "rel" || o == "bit" || o == "/bit" || o == "addr11")
            n += 1;
        from = comma + 1;
    }
    return n;
}

}  // namespace

// The instruction set in opcode order. @Ri stands for the two opcodes x6, x7
// (@R0, @R1) of a row, Rn for the eight opcodes x8..xF (R0..R7).
std::array<Mcs51::Opcode, 256> Mcs51::DecodeTable()
{
    using M = Mode;
    using L = Logic;
    std::array<Opcode, 256> t{};
    auto op = [&](int code, const char* mnemonic, const char* operands, int cycles, Handler run) {
        // The length is the opcode plus the bytes counted from the operand text, so the length and
        // the disassembler's operand walk follow one pattern.
        t[code] = {run, static_cast<uint8_t>(cycles), static_cast<uint8_t>(1 + OperandBytes(operands)), mnemonic,
                   operands};
    };
    auto atRi = [&](int row, const char* mnemonic, const char* operands, int cycles, Handler run) {
        for (int i = 6; i < 8; ++i) op(row | i, mnemonic, operands, cycles, run);
    };
    auto rn = [&](int row, const char* mnemonic, const char* operands, int cycles, Handler run) {
        for (int i = 8; i < 16; ++i) op(row | i, mnemonic, operands, cycles, run);
    };
    // AJMP and ACALL carry the top three bits of their 11-bit address in the
    // opcode: AJMP is 01h, 21h ... E1h, ACALL 11h, 31h ... F1h.
    for (int page = 0; page < 8; ++page) {
        // The page goes in bits 5..7: page 3 gives AJMP 61h and ACALL 71h.
        op(page << 5 | 0x01, "AJMP", "addr11", 2, &Mcs51::Ajmp);
        op(page << 5 | 0x11, "ACALL", "addr11", 2, &Mcs51::Acall);
    }

    op(0x00, "NOP", "", 1, &Mcs51::Nop);
    op(0x02, "LJMP", "addr16", 2, &Mcs51::Ljmp);
    op(0x03, "RR", "A", 1, &Mcs51::Rr);
    op(0x04, "INC", "A", 1, &Mcs51::Inc<M::Acc>);
    op(0x05, "INC", "direct", 1, &Mcs51::Inc<M::Dir>);
    atRi(0x00, "INC", "@Ri", 1, &Mcs51::Inc<M::Ind>);
    rn(0x00, "INC", "Rn", 1, &Mcs51::Inc<M::Reg>);

    op(0x10, "JBC", "bit,rel", 2, &Mcs51::Jbc);
    op(0x12, "LCALL", "addr16", 2, &Mcs51::Lcall);
    op(0x13, "RRC", "A", 1, &Mcs51::Rrc);
    op(0x14, "DEC", "A", 1, &Mcs51::Dec<M::Acc>);
    op(0x15, "DEC", "direct", 1, &Mcs51::Dec<M::Dir>);
    atRi(0x10, "DEC", "@Ri", 1, &Mcs51::Dec<M::Ind>);
    rn(0x10, "DEC", "Rn", 1, &Mcs51::Dec<M::Reg>);

    op(0x20, "JB", "bit,rel", 2, &Mcs51::Jb);
    op(0x22, "RET", "", 2, &Mcs51::Ret);
    op(0x23, "RL", "A", 1, &Mcs51::Rl);
    op(0x24, "ADD", "A,#data", 1, &Mcs51::Add<M::Imm>);
    op(0x25, "ADD", "A,direct", 1, &Mcs51::Add<M::Dir>);
    atRi(0x20, "ADD", "A,@Ri", 1, &Mcs51::Add<M::Ind>);
    rn(0x20, "ADD", "A,Rn", 1, &Mcs51::Add<M::Reg>);

    op(0x30, "JNB", "bit,rel", 2, &Mcs51::Jnb);
    op(0x32, "RETI", "", 2, &Mcs51::Reti);
    op(0x33, "RLC", "A", 1, &Mcs51::Rlc);
    op(0x34, "ADDC", "A,#data", 1, &Mcs51::Addc<M::Imm>);
    op(0x35, "ADDC", "A,direct", 1, &Mcs51::Addc<M::Dir>);
    atRi(0x30, "ADDC", "A,@Ri", 1, &Mcs51::Addc<M::Ind>);
    rn(0x30, "ADDC", "A,Rn", 1, &Mcs51::Addc<M::Reg>);

    op(0x40, "JC", "rel", 2, &Mcs51::Jc);
    op(0x42, "ORL", "direct,A", 1, &Mcs51::LogicDirect<L::Or, M::Acc>);
    op(0x43, "ORL", "direct,#data", 2, &Mcs51::LogicDirect<L::Or, M::Imm>);
    op(0x44, "ORL", "A,#data", 1, &Mcs51::LogicA<L::Or, M::Imm>);
    op(0x45, "ORL", "A,direct", 1, &Mcs51::LogicA<L::Or, M::Dir>);
    atRi(0x40, "ORL", "A,@Ri", 1, &Mcs51::LogicA<L::Or, M::Ind>);
    rn(0x40, "ORL", "A,Rn", 1, &Mcs51::LogicA<L::Or, M::Reg>);

    op(0x50, "JNC", "rel", 2, &Mcs51::Jnc);
    op(0x52, "ANL", "direct,A", 1, &Mcs51::LogicDirect<L::And, M::Acc>);
    op(0x53, "ANL", "direct,#data", 2, &Mcs51::LogicDirect<L::And, M::Imm>);
    op(0x54, "ANL", "A,#data", 1, &Mcs51::LogicA<L::And, M::Imm>);
    op(0x55, "ANL", "A,direct", 1, &Mcs51::LogicA<L::And, M::Dir>);
    atRi(0x50, "ANL", "A,@Ri", 1, &Mcs51::LogicA<L::And, M::Ind>);
    rn(0x50, "ANL", "A,Rn", 1, &Mcs51::LogicA<L::And, M::Reg>);

    op(0x60, "JZ", "rel", 2, &Mcs51::Jz);
    op(0x62, "XRL", "direct,A", 1, &Mcs51::LogicDirect<L::Xor, M::Acc>);
    op(0x63, "XRL", "direct,#data", 2, &Mcs51::LogicDirect<L::Xor, M::Imm>);
    op(0x64, "XRL", "A,#data", 1, &Mcs51::LogicA<L::Xor, M::Imm>);
    op(0x65, "XRL", "A,direct", 1, &Mcs51::LogicA<L::Xor, M::Dir>);
    atRi(0x60, "XRL", "A,@Ri", 1, &Mcs51::LogicA<L::Xor, M::Ind>);
    rn(0x60, "XRL", "A,Rn", 1, &Mcs51::LogicA<L::Xor, M::Reg>);

    op(0x70, "JNZ", "rel", 2, &Mcs51::Jnz);
    op(0x72, "ORL", "C,bit", 2, &Mcs51::OrlC<false>);
    op(0x73, "JMP", "@A+DPTR", 2, &Mcs51::JmpIndirect);
    op(0x74, "MOV", "A,#data", 1, &Mcs51::Mov<M::Acc, M::Imm>);
    op(0x75, "MOV", "direct,#data", 2, &Mcs51::Mov<M::Dir, M::Imm>);
    atRi(0x70, "MOV", "@Ri,#data", 1, &Mcs51::Mov<M::Ind, M::Imm>);
    rn(0x70, "MOV", "Rn,#data", 1, &Mcs51::Mov<M::Reg, M::Imm>);

    op(0x80, "SJMP", "rel", 2, &Mcs51::Sjmp);
    op(0x82, "ANL", "C,bit", 2, &Mcs51::AnlC<false>);
    op(0x83, "MOVC", "A,@A+PC", 2, &Mcs51::MovcPc);
    op(0x84, "DIV", "AB", 4, &Mcs51::Div);
    op(0x85, "MOV", "direct,direct", 2, &Mcs51::MovDirectDirect);  // encoded source first
    atRi(0x80, "MOV", "direct,@Ri", 2, &Mcs51::Mov<M::Dir, M::Ind>);
    rn(0x80, "MOV", "direct,Rn", 2, &Mcs51::Mov<M::Dir, M::Reg>);

    op(0x90, "MOV", "DPTR,#data16", 2, &Mcs51::MovDptr);
    op(0x92, "MOV", "bit,C", 2, &Mcs51::MovBitC);
    op(0x93, "MOVC", "A,@A+DPTR", 2, &Mcs51::MovcDptr);
    op(0x94, "SUBB", "A,#data", 1, &Mcs51::Subb<M::Imm>);
    op(0x95, "SUBB", "A,direct", 1, &Mcs51::Subb<M::Dir>);
    atRi(0x90, "SUBB", "A,@Ri", 1, &Mcs51::Subb<M::Ind>);
    rn(0x90, "SUBB", "A,Rn", 1, &Mcs51::Subb<M::Reg>);

    op(0xA0, "ORL", "C,/bit", 2, &Mcs51::OrlC<true>);
    op(0xA2, "MOV", "C,bit", 1, &Mcs51::MovCBit);
    op(0xA3, "INC", "DPTR", 2, &Mcs51::IncDptr);
    op(0xA4, "MUL", "AB", 4, &Mcs51::Mul);
    op(0xA5, "DB", "", 1, &Mcs51::Undef);  // undefined
    atRi(0xA0, "MOV", "@Ri,direct", 2, &Mcs51::Mov<M::Ind, M::Dir>);
    rn(0xA0, "MOV", "Rn,direct", 2, &Mcs51::Mov<M::Reg, M::Dir>);

    op(0xB0, "ANL", "C,/bit", 2, &Mcs51::AnlC<true>);
    op(0xB2, "CPL", "bit", 1, &Mcs51::CplBit);
    op(0xB3, "CPL", "C", 1, &Mcs51::CplC);
    op(0xB4, "CJNE", "A,#data,rel", 2, &Mcs51::Cjne<M::Acc, M::Imm>);
    op(0xB5, "CJNE", "A,direct,rel", 2, &Mcs51::Cjne<M::Acc, M::Dir>);
    atRi(0xB0, "CJNE", "@Ri,#data,rel", 2, &Mcs51::Cjne<M::Ind, M::Imm>);
    rn(0xB0, "CJNE", "Rn,#data,rel", 2, &Mcs51::Cjne<M::Reg, M::Imm>);

    op(0xC0, "PUSH", "direct", 2, &Mcs51::PushDirect);
    op(0xC2, "CLR", "bit", 1, &Mcs51::ClrBit);
    op(0xC3, "CLR", "C", 1, &Mcs51::ClrC);
    op(0xC4, "SWAP", "A", 1, &Mcs51::Swap);
    op(0xC5, "XCH", "A,direct", 1, &Mcs51::Xch<M::Dir>);
    atRi(0xC0, "XCH", "A,@Ri", 1, &Mcs51::Xch<M::Ind>);
    rn(0xC0, "XCH", "A,Rn", 1, &Mcs51::Xch<M::Reg>);

    op(0xD0, "POP", "direct", 2, &Mcs51::PopDirect);
    op(0xD2, "SETB", "bit", 1, &Mcs51::SetbBit);
    op(0xD3, "SETB", "C", 1, &Mcs51::SetbC);
    op(0xD4, "DA", "A", 1, &Mcs51::Da);
    op(0xD5, "DJNZ", "direct,rel", 2, &Mcs51::DjnzDirect);
    atRi(0xD0, "XCHD", "A,@Ri", 1, &Mcs51::Xchd);
    rn(0xD0, "DJNZ", "Rn,rel", 2, &Mcs51::DjnzReg);

    op(0xE0, "MOVX", "A,@DPTR", 2, &Mcs51::MovxReadDptr);
    op(0xE2, "MOVX", "A,@R0", 2, &Mcs51::MovxReadInd);
    op(0xE3, "MOVX", "A,@R1", 2, &Mcs51::MovxReadInd);
    op(0xE4, "CLR", "A", 1, &Mcs51::ClrA);
    op(0xE5, "MOV", "A,direct", 1, &Mcs51::Mov<M::Acc, M::Dir>);
    atRi(0xE0, "MOV", "A,@Ri", 1, &Mcs51::Mov<M::Acc, M::Ind>);
    rn(0xE0, "MOV", "A,Rn", 1, &Mcs51::Mov<M::Acc, M::Reg>);

    op(0xF0, "MOVX", "@DPTR,A", 2, &Mcs51::MovxWriteDptr);
    op(0xF2, "MOVX", "@R0,A", 2, &Mcs51::MovxWriteInd);
    op(0xF3, "MOVX", "@R1,A", 2, &Mcs51::MovxWriteInd);
    op(0xF4, "CPL", "A", 1, &Mcs51::CplA);
    op(0xF5, "MOV", "direct,A", 1, &Mcs51::Mov<M::Dir, M::Acc>);
    atRi(0xF0, "MOV", "@Ri,A", 1, &Mcs51::Mov<M::Ind, M::Acc>);
    rn(0xF0, "MOV", "Rn,A", 1, &Mcs51::Mov<M::Reg, M::Acc>);
    return t;
}

// Built once during static initialization and shared by every core.
const std::array<Mcs51::Opcode, 256> Mcs51::kOpcodes = Mcs51::DecodeTable();

Mcs51::OpcodeInfo Mcs51::Describe(uint8_t opcode)
{
    const Opcode& o = kOpcodes[opcode];
    return {o.mnemonic, o.operands, o.length, o.cycles};
}

// ---------------------------------------------------------------------------
// Public interface

Mcs51::Mcs51(Mcs51Bus& bus, const std::array<uint8_t, 65536>& code) : bus_(bus), code_(code)
{
    Reset();
}

Mcs51::~Mcs51() = default;

void Mcs51::Reset()
{
    // cycles_ keeps running and internal RAM is left as it was. Ports read FFh and SP starts at
    // 07h, so the first push lands at 08h.
    sfr_.fill(0);
    for (uint8_t port : {sfr::P0, sfr::P1, sfr::P2, sfr::P3}) Reg(port) = 0xFF;
    Reg(sfr::SP) = 0x07;
    rxBuffer_ = 0;
    pc_ = 0;
    txBusy_ = false;
    // Without this, the timers would count the cycles from before the reset at the next sync.
    timersAt_ = cycles_;
    irqCheck_ = irqHold_ = false;
    inService_ = 0;
    // With TCON cleared and nothing transmitting, nextEvent_ becomes UINT64_MAX, so Tick stays
    // idle until a timer or transmission starts.
    ScheduleEvents();
}

// Serving an interrupt (the hardware LCALL to its vector, two cycles) is a
// step of its own; the handler's first instruction runs on the next Step().
int Mcs51::Step()
{
    if (irqCheck_) {
        // Entering an interrupt uses up the step; its two cycles are returned and the handler
        // starts on the next call.
        if (int cycles = ServeInterrupt()) return cycles;
    }
    const uint8_t op = Fetch();
    const Opcode& o = kOpcodes[op];
    cycles_ += o.cycles;  // before the handler: an SBUF write counts from the end of its instruction
    (this->*o.run)(op);
    // Runs at most once per instruction, after the handler, so timer flags and transmit completion
    // appear at instruction boundaries.
    if (cycles_ >= nextEvent_) Tick();
    return o.cycles;
}

void Mcs51::Run(uint64_t cycles)
{
    // Checks only between steps, so it may stop up to one instruction or interrupt entry past the
    // requested count.
    const uint64_t end = cycles_ + cycles;
    while (cycles_ < end) Step();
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
    // Outside access: SBUF means the receive buffer, ports give their latch rather than pins, and
    // PSW gets its parity bit from A.
    if (address == sfr::SBUF) return rxBuffer_;
    uint8_t v = Reg(static_cast<uint8_t>(address | kSfrBase));
    if (address == sfr::PSW) v = static_cast<uint8_t>((v & ~P) | Parity(Reg(sfr::ACC)));
    return v;
}

void Mcs51::SetSfr(uint8_t address, uint8_t value)
{
    if (address == sfr::SBUF) {
        rxBuffer_ = value;
        return;
    }
    // Syncs first so the elapsed cycles count with the old settings. It then reschedules and flags
    // an interrupt check, since the written value may start a timer or set a flag.
    SyncTimers();
    Reg(static_cast<uint8_t>(address | kSfrBase)) = value;
    ScheduleEvents();
    irqCheck_ = true;
}

void Mcs51::SetSerialByteCycles(uint32_t cycles)
{
    serialByteCycles_ = cycles;
}

void Mcs51::SerialReceive(uint8_t byte)
{
    // A new byte replaces the buffer even if RI is still set.
    rxBuffer_ = byte;
    Reg(sfr::SCON) |= RI;
    irqCheck_ = true;
}

// ---------------------------------------------------------------------------
// Memory and operands

uint16_t Mcs51::Dptr() const
{
    return static_cast<uint16_t>(Reg(sfr::DPH) << 8 | Reg(sfr::DPL));
}

void Mcs51::SetDptr(uint16_t v)
{
    Reg(sfr::DPH) = static_cast<uint8_t>(v >> 8);
    Reg(sfr::DPL) = static_cast<uint8_t>(v);
}

uint8_t Mcs51::ReadSfr(uint8_t address)
{
    switch (address) {
    case sfr::P0:
    case sfr::P1:
    case sfr::P2:
    // The bus gets the latch value and returns the pin levels, so it can combine the latch with
    // what drives the pins from outside.
    case sfr::P3: return bus_.PortPins(PortIndex(address), Reg(address));
    case sfr::SBUF: return rxBuffer_;
    case sfr::PSW: return static_cast<uint8_t>((Psw() & ~P) | Parity(Acc()));
    default: return Reg(address);
    }
}

void Mcs51::WriteSfr(uint8_t address, uint8_t value)
{
    switch (address) {
    case sfr::P0:
    case sfr::P1:
    case sfr::P2:
    case sfr::P3:
        Reg(address) = value;
        bus_.PortLatchWritten(PortIndex(address), value);
        return;
    case sfr::SBUF:
        // A write while a byte is still going out restarts the transmitter
        // with the new byte; the old one is lost, as the shift register
        // would have garbled it anyway.
        txByte_ = value;
        txBusy_ = true;
        // Completion is due serialByteCycles_ after the end of the writing instruction, because
        // Step has already added that instruction's cycles.
        txDone_ = cycles_ + serialByteCycles_;
        ScheduleEvents();
        return;
    case sfr::TCON:
    case sfr::TMOD:
    case sfr::TL0:
    case sfr::TL1:
    case sfr::TH0:
    case sfr::TH1:
        // Elapsed cycles are counted with the old timer settings before the new value takes
        // effect.
        SyncTimers();
        Reg(address) = value;
        ScheduleEvents();
        irqCheck_ = true;
        return;
    case sfr::IE:
    case sfr::IP:
        Reg(address) = value;
        // irqHold_ lets the next instruction run before any interrupt is served.
        irqCheck_ = irqHold_ = true;
        return;
    case sfr::SCON:
        Reg(address) = value;
        irqCheck_ = true;
        return;
    default: Reg(address) = value;
    }
}

// Direct addresses below 80h are internal RAM, the rest SFRs.
inline uint8_t Mcs51::ReadDirect(uint8_t address)
{
    return address < kSfrBase ? iram_[address] : ReadSfr(address);
}

inline uint8_t Mcs51::ReadDirectLatch(uint8_t address)
{
    if (address < kSfrBase) return iram_[address];
    // The ports P0..P3 are the SFRs at 80h, 90h, A0h and B0h.
    const bool port = (address & 0x0F) == 0 && address <= sfr::P3;
    // Read-modify-write instructions use a port's latch, not its pins. A latch bit held high but
    // pulled low outside keeps its 1 when the byte is written back.
    return port ? Reg(address) : ReadSfr(address);
}

inline void Mcs51::WriteDirect(uint8_t address, uint8_t value)
{
    if (address < kSfrBase)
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
    // R0 or R1, picked by opcode bit 0, addresses iram_ directly, so indirect access above 7Fh
    // reaches RAM, not SFRs.
    if constexpr (M == Mode::Ind) return iram_[R(op & 1)];
    if constexpr (M == Mode::Reg) return R(op & 7);
}

inline bool Mcs51::ReadBit(uint8_t bitAddress)
{
    return (ReadDirect(BitByte(bitAddress)) & BitMask(bitAddress)) != 0;
}

inline void Mcs51::WriteBit(uint8_t bitAddress, bool value)
{
    const uint8_t address = BitByte(bitAddress);
    const uint8_t mask = BitMask(bitAddress);
    const uint8_t byte = ReadDirectLatch(address);
    // The whole byte goes back through WriteDirect, so a bit write to an SFR has the same side
    // effects as a byte write.
    WriteDirect(address, static_cast<uint8_t>(value ? byte | mask : byte & ~mask));
}

inline void Mcs51::Push(uint8_t value)
{
    uint8_t& sp = Reg(sfr::SP);
    // SP is 8 bits: Push increments before storing and Pop decrements after reading, so SP points
    // at the top byte and both wrap at FFh.
    iram_[++sp] = value;
}

inline uint8_t Mcs51::Pop()
{
    uint8_t& sp = Reg(sfr::SP);
    return iram_[sp--];
}

inline void Mcs51::Call(uint16_t target)
{
    // pc_ is already past the instruction. The low byte goes first, so Ret pops the high byte
    // first.
    Push(static_cast<uint8_t>(pc_));
    Push(static_cast<uint8_t>(pc_ >> 8));
    pc_ = target;
}

inline void Mcs51::JumpIf(bool condition)
{
    // The offset is fetched even when the jump is not taken, so pc_ always ends after the
    // instruction, and the offset counts from there.
    const auto rel = static_cast<int8_t>(Fetch());
    if (condition) pc_ = static_cast<uint16_t>(pc_ + rel);
}

// ---------------------------------------------------------------------------
// Time

void Mcs51::ScheduleEvents()
{
    const uint8_t tcon = Reg(sfr::TCON);
    timersRunning_ = (tcon & (TR0 | TR1)) != 0;
    // While either timer runs, nextEvent_ 0 makes Tick run after every instruction so overflows
    // flag on time. Otherwise only the end of a transmission is scheduled.
    nextEvent_ = timersRunning_ ? 0 : UINT64_MAX;
    if (txBusy_ && txDone_ < nextEvent_) nextEvent_ = txDone_;
}

// Runs after an instruction once cycles_ has reached nextEvent_.
void Mcs51::Tick()
{
    SyncTimers();
    // TI is set and the byte reaches the bus only once its full byte time has passed.
    if (txBusy_ && cycles_ >= txDone_) {
        txBusy_ = false;
        Reg(sfr::SCON) |= TI;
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
    // timersAt_ advances even when nothing counts, so time spent stopped is never counted later.
    timersAt_ = cycles_;
    if (n == 0 || !timersRunning_) return;
    uint8_t& tcon = Reg(sfr::TCON);
    const uint8_t tmod = Reg(sfr::TMOD);
    auto control = [tmod](int timer) { return static_cast<uint8_t>(tmod >> (timer ? tmod::kTimer1Shift : 0)); };
    auto enabled = [&](int timer) {
        const uint8_t ctl = control(timer);
        if (!(tcon & (timer ? TR1 : TR0)) || (ctl & tmod::CT)) return false;
        if (!(ctl & tmod::GATE)) return true;
        // The INTx level read at sync time applies to the whole span of n cycles.
        return (bus_.PortPins(3, Reg(sfr::P3)) & (timer ? p3::INT1 : p3::INT0)) != 0;
    };
    uint8_t& tl0 = Reg(sfr::TL0);
    uint8_t& th0 = Reg(sfr::TH0);
    uint8_t& tl1 = Reg(sfr::TL1);
    uint8_t& th1 = Reg(sfr::TH1);
    const int mode0 = control(0) & tmod::MODE, mode1 = control(1) & tmod::MODE;
    // Split timer 0 (mode 3): TL0 runs under TR0 and sets TF0, TH0 under TR1 and sets TF1.
    if (mode0 == 3) {
        if (enabled(0)) {
            const uint64_t v = tl0 + n;
            tl0 = static_cast<uint8_t>(v);
            if (v > 0xFF) tcon |= TF0;
        }
        // In split mode TH0 runs on TR1 alone, without GATE or C/T.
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
    // TF0 and TF1 stay set until served or cleared, so any set flag asks for a check.
    if (tcon & (TF0 | TF1)) irqCheck_ = true;
}

// Interrupts: IE0 03h, TF0 0Bh, IE1 13h, TF1 1Bh, RI/TI 23h; two priority
// levels from IP, natural order within a level. The INTx pins are not sampled:
// IE0/IE1 are raised by software and cleared when served.
int Mcs51::ServeInterrupt()
{
    if (irqHold_) {  // the instruction after RETI or an IE/IP write always runs first
        // irqCheck_ stays set, so the check runs again before the following instruction.
        irqHold_ = false;
        return 0;
    }
    irqCheck_ = false;
    const uint8_t ie = Reg(sfr::IE);
    // With EA clear, the check stays off until a later SFR write, timer flag or serial event sets
    // irqCheck_ again.
    if (!(ie & ie::EA)) return 0;
    uint8_t& tcon = Reg(sfr::TCON);
    const uint8_t scon = Reg(sfr::SCON);
    const bool flags[5] = {(tcon & IE0) != 0, (tcon & TF0) != 0, (tcon & IE1) != 0, (tcon & TF1) != 0,
                           (scon & (RI | TI)) != 0};
    const uint8_t ip = Reg(sfr::IP);
    for (int level = 1; level >= 0; --level) {
        // inService_ bit 1 is the high level and bit 0 the low level. At level 1 only a high level
        // in service blocks. At level 0 any level in service blocks.
        if (inService_ >> level) return 0;  // same or higher level already in service
        for (int source = 0; source < 5; ++source) {
            // Source numbers match the IE and IP bit positions and the vectors: source 3, TF1,
            // goes to 03h + 24 = 1Bh.
            if (!flags[source] || !((ie >> source) & 1) || ((ip >> source) & 1) != level) continue;
            // RI and TI are not cleared here, so the serial handler must clear them itself.
            static constexpr uint8_t kClear[5] = {IE0, TF0, IE1, TF1, 0};
            tcon &= ~kClear[source];
            inService_ |= static_cast<uint8_t>(1 << level);
            // Pushes the address of the instruction not yet fetched, so RETI resumes there.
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
    // For 7Fh + 01h: the sum is 80h with no CY, F + 1 = 10h sets AC, and bit 6 carries out while
    // bit 7 does not, so OV is set.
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
    // Ends the highest level in service: bit 1 if set, otherwise bit 0.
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
    const uint8_t bitAddress = Fetch();
    // Tests the latch for ports and clears the bit only when it was set.
    const bool set = (ReadDirectLatch(BitByte(bitAddress)) & BitMask(bitAddress)) != 0;
    if (set) WriteBit(bitAddress, false);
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
    // Reads the latch, and the 8-bit result wraps: 00h becomes FFh and the jump is taken.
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
        // INC and DEC on a port read the latch and write the result back through WriteSfr.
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
    // For A = 05h minus 03h with CY 0, the code adds 05h + FCh + 1 = 102h, so CY and AC are set.
    // Flipping them leaves no borrow and A = 02h.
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
    // The destination address is fetched before any immediate byte, matching the encoding order of
    // direct,#data.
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
    Acc() = static_cast<uint8_t>(a >> 1 | (Carry() ? 0x80 : 0));  // carry into bit 7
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
    // 99h + 01h leaves 9Ah. Its low digit exceeds 9, so adding 06h gives A0h. The high digit then
    // exceeds 9, so adding 60h overflows to 00h with CY set: BCD 100.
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
    uint8_t& b = Reg(sfr::B);
    const unsigned product = Acc() * b;
    Acc() = static_cast<uint8_t>(product);
    b = static_cast<uint8_t>(product >> 8);
    // 20h times 10h gives 200h, so A = 00h, B = 02h and OV is set; CY is always cleared.
    Psw() = static_cast<uint8_t>((Psw() & ~(CY | OV)) | (product > 0xFF ? OV : 0));
}

// DIV AB by zero sets OV and leaves A and B as they were.
void Mcs51::Div(uint8_t)
{
    uint8_t& b = Reg(sfr::B);
    Psw() &= ~(CY | OV);
    if (b == 0) {
        Psw() |= OV;
        return;
    }
    const uint8_t a = Acc();
    // FBh / 12h is 251 / 18, giving A = 0Dh and B = 11h.
    Acc() = a / b;
    b = a % b;
}

template <Mcs51::Mode Dst, Mcs51::Mode Src>
void Mcs51::Mov(uint8_t op)
{
    if constexpr (Dst == Mode::Dir) {
        const uint8_t address = Fetch();
        // The destination address is fetched first so that the bytes of MOV direct,#data are read
        // in encoding order.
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
    const auto address = static_cast<uint16_t>(Dptr() + Acc());
    // The bus is told of the code address, and the byte itself comes from code_.
    bus_.ProgramRead(address);
    Acc() = code_[address];
}
void Mcs51::MovcPc(uint8_t)
{
    // pc_ already points past the MOVC, so A indexes from the next instruction.
    const auto address = static_cast<uint16_t>(pc_ + Acc());
    bus_.ProgramRead(address);
    Acc() = code_[address];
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
    // The high address byte is the P2 latch, not its pin levels.
    Acc() = bus_.XdataRead(static_cast<uint16_t>(Reg(sfr::P2) << 8 | R(op & 1)));
}

void Mcs51::MovxWriteInd(uint8_t op)
{
    bus_.XdataWrite(static_cast<uint16_t>(Reg(sfr::P2) << 8 | R(op & 1)), Acc());
}

// SP is incremented before the operand is read: PUSH SP stores the new SP.
void Mcs51::PushDirect(uint8_t)
{
    const uint8_t address = Fetch();
    uint8_t& sp = Reg(sfr::SP);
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
        // Reads go through ReadDirect, so a port gives its pins, and the old A is written back
        // through WriteDirect.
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
    // Only the low digits are exchanged: A = 12h with a cell of 34h gives A = 14h and a cell of
    // 32h.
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
    const uint8_t bitAddress = Fetch();
    const uint8_t address = BitByte(bitAddress);
    // Complements the bit in the latch value of a port, not its pin level.
    WriteDirect(address, static_cast<uint8_t>(ReadDirectLatch(address) ^ BitMask(bitAddress)));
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
    // C becomes C AND the operand, with /bit inverting it, so carry is only ever cleared here,
    // when the operand is 0.
    if (ReadBit(Fetch()) == Invert) SetCarry(false);
}

template <bool Invert>
void Mcs51::OrlC(uint8_t)
{
    // C becomes C OR the operand, with /bit inverting it, so carry is only ever set here, when the
    // operand is 1.
    if (ReadBit(Fetch()) != Invert) SetCarry(true);
}

}  // namespace sim
