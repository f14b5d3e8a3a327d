// MCS-51 processor core. It knows nothing of the board: program memory is a
// flat 64 KiB array that the board owns, and external data, port pins and the
// serial line are reached through Mcs51Bus.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

// What the board offers the processor.
class Mcs51Bus {
public:
    virtual ~Mcs51Bus() = default;

    // MOVX reads and writes (both @DPTR and @Ri; for @Ri the high byte is P2's latch).
    virtual uint8_t XdataRead(uint16_t address) = 0;
    virtual void XdataWrite(uint16_t address, uint8_t value) = 0;

    // Pin levels of port 0..3 as an instruction that reads the pins sees them.
    // The pins are open-drain with pull-ups: a pin reads 1 only when its latch
    // bit is 1 and nothing on the board pulls it low.
    virtual uint8_t PortPins(int port, uint8_t latch) = 0;

    // The latch of port 0..3 was written (by any instruction, even with an
    // unchanged value). Two-wire chips follow the lines from here.
    virtual void PortLatchWritten(int port, uint8_t latch) = 0;

    // A byte has left the transmitter; TI is set at the same moment.
    virtual void SerialTransmitted(uint8_t byte) = 0;

    // A MOVC instruction read program memory at `address` (instruction
    // fetches are not reported). Lets a board see what code does with the ROM.
    virtual void ProgramRead(uint16_t) {}
};

// Direct SFR addresses the rest of the simulator needs by name.
namespace sfr {
constexpr uint8_t P0 = 0x80, SP = 0x81, DPL = 0x82, DPH = 0x83, PCON = 0x87;
constexpr uint8_t TCON = 0x88, TMOD = 0x89, TL0 = 0x8A, TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D;
constexpr uint8_t P1 = 0x90, SCON = 0x98, SBUF = 0x99, P2 = 0xA0, IE = 0xA8, P3 = 0xB0;
constexpr uint8_t IP = 0xB8, PSW = 0xD0, ACC = 0xE0, B = 0xF0;
}  // namespace sfr

// Bits of the SFRs, by register.
namespace psw {
constexpr uint8_t CY = 0x80, AC = 0x40, F0 = 0x20, RS = 0x18, OV = 0x04, P = 0x01;  // RS: register bank select
}
namespace tcon {
constexpr uint8_t TF1 = 0x80, TR1 = 0x40, TF0 = 0x20, TR0 = 0x10, IE1 = 0x08, IT1 = 0x04, IE0 = 0x02, IT0 = 0x01;
}
// TMOD holds one of these fields per timer: timer 0 in the low nibble, timer 1 in the high one.
namespace tmod {
constexpr uint8_t GATE = 0x08, CT = 0x04, MODE = 0x03;
constexpr int kTimer1Shift = 4;
}  // namespace tmod
namespace scon {
constexpr uint8_t SM0 = 0x80, SM1 = 0x40, SM2 = 0x20, REN = 0x10, TB8 = 0x08, RB8 = 0x04, TI = 0x02, RI = 0x01;
}
namespace ie {
constexpr uint8_t EA = 0x80, ES = 0x10, ET1 = 0x08, EX1 = 0x04, ET0 = 0x02, EX0 = 0x01;
}
// Port 3 pins with a second function the core uses.
namespace p3 {
constexpr uint8_t INT0 = 0x04, INT1 = 0x08;
}
// Bit addresses: 00h..7Fh are the bits of RAM 20h..2Fh, 80h..FFh the bits of
// the SFRs whose address is a multiple of 8 (bit address = SFR + bit number).
namespace bit {
constexpr uint8_t RI = sfr::SCON + 0, TI = sfr::SCON + 1;
constexpr uint8_t kFirstSfrBit = 0x80;
constexpr uint8_t kRamBitBase = 0x20;  // RAM byte of bit addresses 00h..07h
}  // namespace bit

class Mcs51 {
public:
    // code: the 64 KiB program memory (MOVC and instruction fetch), owned by the board.
    Mcs51(Mcs51Bus& bus, const std::array<uint8_t, 65536>& code);

    // Power-on reset: PC 0, SP 07h, ports FFh, other SFRs 00h, internal RAM kept.
    void Reset();

    // Executes one instruction (serving a pending interrupt first where enabled)
    // and returns its machine cycles (1, 2 or 4). An undefined opcode (A5h) sets
    // Undefined() and executes as a one-cycle no-op.
    int Step();

    // Runs until at least `cycles` more machine cycles have passed.
    void Run(uint64_t cycles);

    uint64_t Cycles() const { return cycles_; }
    uint16_t Pc() const { return pc_; }
    void SetPc(uint16_t pc) { pc_ = pc; }
    uint8_t Sp() const { return sfr_[sfr::SP - kSfrBase]; }
    bool Undefined() const { return undefined_; }
    void ClearUndefined() { undefined_ = false; }

    // Internal RAM, 256 bytes (8052 size: 80h..FFh reached only indirectly).
    uint8_t Iram(uint8_t address) const;
    void SetIram(uint8_t address, uint8_t value);
    // Special function registers by direct address 80h..FFh. SetSfr stores
    // without side effects on the bus (for test set-up and the monitor).
    uint8_t Sfr(uint8_t address) const;
    void SetSfr(uint8_t address, uint8_t value);

    // Serial port. A byte written to SBUF leaves the transmitter this many
    // machine cycles later (ten bit times at the line speed); then TI is set
    // and Mcs51Bus::SerialTransmitted is called.
    void SetSerialByteCycles(uint32_t cycles);
    bool SerialBusy() const { return txBusy_; }
    // A byte received from the line: SBUF (receive side) := byte, RI := 1.
    void SerialReceive(uint8_t byte);

    // The decode table's entry for an opcode, as a person reads it: the
    // mnemonic, the operands in the manual's notation ("A,#data", "direct,A",
    // "@Ri", "Rn", "bit,rel", "addr11", "@A+DPTR" ...), the instruction's
    // length in bytes and its machine cycles. A5h reads as "DB" (undefined).
    struct OpcodeInfo {
        const char* mnemonic;
        const char* operands;
        uint8_t length;
        uint8_t cycles;
    };
    static OpcodeInfo Describe(uint8_t opcode);

    ~Mcs51();
    Mcs51(const Mcs51&) = delete;
    Mcs51& operator=(const Mcs51&) = delete;

private:
    static constexpr uint8_t kSfrBase = 0x80;  // sfr_[address - kSfrBase]

    // Where an instruction finds an operand.
    enum class Mode { Acc, Imm, Dir, Ind, Reg };
    enum class Logic { And, Or, Xor };

    // One entry of the decode table: the handler that carries the
    // instruction out, its machine cycles and length, and how it reads.
    using Handler = void (Mcs51::*)(uint8_t op);
    struct Opcode {
        Handler run;
        uint8_t cycles;
        uint8_t length;
        const char* mnemonic;
        const char* operands;
    };
    static const std::array<Opcode, 256> kOpcodes;
    static std::array<Opcode, 256> DecodeTable();

    // Operand access.
    uint8_t Fetch() { return code_[pc_++]; }
    uint8_t& Reg(uint8_t address) { return sfr_[address - kSfrBase]; }
    uint8_t Reg(uint8_t address) const { return sfr_[address - kSfrBase]; }
    uint8_t& Acc() { return Reg(sfr::ACC); }
    uint8_t& Psw() { return Reg(sfr::PSW); }
    uint8_t& R(int n) { return iram_[(Psw() & psw::RS) | n]; }
    uint16_t Dptr() const;
    void SetDptr(uint16_t v);
    bool Carry() { return Psw() & psw::CY; }
    void SetCarry(bool c) { Psw() = static_cast<uint8_t>(c ? Psw() | psw::CY : Psw() & ~psw::CY); }
    template <Mode M>
    uint8_t Read(uint8_t op);
    uint8_t ReadDirect(uint8_t address);       // a source operand: port pins
    uint8_t ReadDirectLatch(uint8_t address);  // read-modify-write: port latch
    void WriteDirect(uint8_t address, uint8_t value);
    uint8_t ReadSfr(uint8_t address);
    void WriteSfr(uint8_t address, uint8_t value);
    bool ReadBit(uint8_t bit);
    void WriteBit(uint8_t bit, bool value);  // read-modify-write of the byte
    void Push(uint8_t value);
    uint8_t Pop();
    void Call(uint16_t target);
    void JumpIf(bool condition);  // takes the relative offset that follows
    void AddWithCarry(uint8_t value, bool carry);
    void CompareJump(uint8_t left, uint8_t right);
    template <Logic L>
    static uint8_t Combine(uint8_t a, uint8_t b);

    // Time: serial transmitter, timers, interrupts.
    void Tick();
    void ScheduleEvents();
    void SyncTimers();  // counts the timers up to cycles_
    int ServeInterrupt();

    // Instruction handlers (the decode table points here).
    void Nop(uint8_t op);
    void Undef(uint8_t op);
    void Ajmp(uint8_t op);
    void Acall(uint8_t op);
    void Ljmp(uint8_t op);
    void Lcall(uint8_t op);
    void Ret(uint8_t op);
    void Reti(uint8_t op);
    void Sjmp(uint8_t op);
    void JmpIndirect(uint8_t op);
    void Jc(uint8_t op);
    void Jnc(uint8_t op);
    void Jz(uint8_t op);
    void Jnz(uint8_t op);
    void Jb(uint8_t op);
    void Jnb(uint8_t op);
    void Jbc(uint8_t op);
    template <Mode Left, Mode Right>
    void Cjne(uint8_t op);
    void DjnzDirect(uint8_t op);
    void DjnzReg(uint8_t op);
    template <Mode M>
    void Inc(uint8_t op);
    template <Mode M>
    void Dec(uint8_t op);
    void IncDptr(uint8_t op);
    template <Mode M>
    void Add(uint8_t op);
    template <Mode M>
    void Addc(uint8_t op);
    template <Mode M>
    void Subb(uint8_t op);
    template <Logic L, Mode M>
    void LogicA(uint8_t op);
    template <Logic L, Mode M>
    void LogicDirect(uint8_t op);
    void Rr(uint8_t op);
    void Rrc(uint8_t op);
    void Rl(uint8_t op);
    void Rlc(uint8_t op);
    void Swap(uint8_t op);
    void ClrA(uint8_t op);
    void CplA(uint8_t op);
    void Da(uint8_t op);
    void Mul(uint8_t op);
    void Div(uint8_t op);
    template <Mode Dst, Mode Src>
    void Mov(uint8_t op);
    void MovDirectDirect(uint8_t op);
    void MovDptr(uint8_t op);
    void MovcDptr(uint8_t op);
    void MovcPc(uint8_t op);
    void MovxReadDptr(uint8_t op);
    void MovxReadInd(uint8_t op);
    void MovxWriteDptr(uint8_t op);
    void MovxWriteInd(uint8_t op);
    void PushDirect(uint8_t op);
    void PopDirect(uint8_t op);
    template <Mode M>
    void Xch(uint8_t op);
    void Xchd(uint8_t op);
    void ClrC(uint8_t op);
    void SetbC(uint8_t op);
    void CplC(uint8_t op);
    void ClrBit(uint8_t op);
    void SetbBit(uint8_t op);
    void CplBit(uint8_t op);
    void MovCBit(uint8_t op);
    void MovBitC(uint8_t op);
    template <bool Invert>
    void AnlC(uint8_t op);
    template <bool Invert>
    void OrlC(uint8_t op);

    Mcs51Bus& bus_;
    const std::array<uint8_t, 65536>& code_;
    std::array<uint8_t, 256> iram_{};
    std::array<uint8_t, 128> sfr_{};  // by address - 80h; PSW.P is derived from ACC on read
    uint16_t pc_ = 0;
    uint64_t cycles_ = 0;
    uint64_t nextEvent_ = UINT64_MAX;  // Tick() runs once cycles_ reaches this
    bool undefined_ = false;

    uint32_t serialByteCycles_ = 960;  // 9600 baud at 11.0592 MHz
    bool txBusy_ = false;
    uint8_t txByte_ = 0;
    uint64_t txDone_ = 0;
    uint8_t rxBuffer_ = 0;  // what a read of SBUF returns

    bool timersRunning_ = false;
    uint64_t timersAt_ = 0;  // cycle up to which the timers have counted
    bool irqCheck_ = false;  // something that may raise an interrupt changed
    bool irqHold_ = false;   // RETI or an IE/IP write: one more instruction first
    uint8_t inService_ = 0;  // bit 0: a low-priority handler runs, bit 1: high
};

}  // namespace sim
