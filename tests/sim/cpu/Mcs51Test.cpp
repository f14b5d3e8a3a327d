// Instruction-set behaviour of the MCS-51 core, hand-assembled.
#include "tests/sim/cpu/Mcs51Fixture.h"

namespace testkit {
using namespace sim;
namespace {

constexpr uint8_t CY = 0x80, AC = 0x40, OV = 0x04, P = 0x01;

// --- Arithmetic ------------------------------------------------------------

struct ArithCase {
    uint8_t opcode;  // ADD/ADDC/SUBB A,#data
    uint8_t a, operand;
    bool carryIn;
    uint8_t result;
    bool cy, ac, ov;
};

class ArithFlags : public Mcs51Test, public ::testing::WithParamInterface<ArithCase> {};

TEST_P(ArithFlags, ResultAndFlags)
{
    const ArithCase& c = GetParam();
    cpu.SetSfr(sfr::PSW, c.carryIn ? CY | AC | OV : 0);  // stale AC/OV must not survive
    Exec({0x74, c.a, c.opcode, c.operand});
    EXPECT_EQ(cpu.Sfr(sfr::ACC), c.result);
    EXPECT_EQ(Flag(CY), c.cy);
    EXPECT_EQ(Flag(AC), c.ac);
    EXPECT_EQ(Flag(OV), c.ov);
    EXPECT_EQ(Flag(P), __builtin_parity(c.result) != 0);
}

constexpr uint8_t ADD = 0x24, ADDC = 0x34, SUBB = 0x94;

INSTANTIATE_TEST_SUITE_P(Mcs51, ArithFlags,
                         ::testing::Values(
                             // ADD ignores the carry in.
                             ArithCase{ADD, 0x00, 0x00, true, 0x00, false, false, false},
                             ArithCase{ADD, 0x0F, 0x01, false, 0x10, false, true, false},
                             ArithCase{ADD, 0x7F, 0x01, false, 0x80, false, true, true},
                             ArithCase{ADD, 0x80, 0x80, false, 0x00, true, false, true},
                             ArithCase{ADD, 0xFF, 0x01, false, 0x00, true, true, false},
                             ArithCase{ADD, 0xC2, 0x6A, false, 0x2C, true, false, false},
                             ArithCase{ADDC, 0x00, 0x00, true, 0x01, false, false, false},
                             ArithCase{ADDC, 0x7F, 0x00, true, 0x80, false, true, true},
                             ArithCase{ADDC, 0xFF, 0xFF, true, 0xFF, true, true, false},
                             ArithCase{ADDC, 0x0E, 0x01, true, 0x10, false, true, false},
                             // SUBB: CY and AC are borrows, OV the signed overflow.
                             ArithCase{SUBB, 0x00, 0x01, false, 0xFF, true, true, false},
                             ArithCase{SUBB, 0x80, 0x01, false, 0x7F, false, true, true},
                             ArithCase{SUBB, 0x7F, 0xFF, false, 0x80, true, false, true},
                             ArithCase{SUBB, 0x10, 0x0F, true, 0x00, false, true, false},
                             ArithCase{SUBB, 0x50, 0x20, true, 0x2F, false, true, false},
                             ArithCase{SUBB, 0xC9, 0x54, true, 0x74, false, false, true},
                             ArithCase{SUBB, 0x05, 0x05, false, 0x00, false, false, false},
                             ArithCase{SUBB, 0x05, 0x05, true, 0xFF, true, true, false}));

// ADD / ADDC followed by DA A over every pair of two-digit BCD numbers.
TEST_F(Mcs51Test, DecimalAdjustGivesBcdSumForAllDigitPairs)
{
    for (int carryIn = 0; carryIn < 2; ++carryIn) {
        for (int x = 0; x < 100; ++x) {
            for (int y = 0; y < 100; ++y) {
                const auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); };
                cpu.SetSfr(sfr::PSW, carryIn ? CY : 0);
                Exec({0x74, bcd(x), 0x34, bcd(y), 0xD4});  // MOV A,#x; ADDC A,#y; DA A
                const int sum = x + y + carryIn;
                ASSERT_EQ(cpu.Sfr(sfr::ACC), bcd(sum % 100)) << x << "+" << y << "+" << carryIn;
                ASSERT_EQ(Flag(CY), sum >= 100) << x << "+" << y << "+" << carryIn;
            }
        }
    }
}

TEST_F(Mcs51Test, DecimalAdjustNeverClearsCarryNorTouchesOverflow)
{
    // 99h + 99h = 132h: low nibble fixed via AC, high via CY -> 98h, CY stays.
    cpu.SetSfr(sfr::PSW, 0);
    Exec({0x74, 0x99, 0x24, 0x99, 0xD4});
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x98);
    EXPECT_TRUE(Flag(CY));
    // DA A alone with CY set and a valid low digit: adds 60h, keeps CY and OV.
    cpu.SetSfr(sfr::PSW, CY | OV);
    Exec({0x74, 0x12, 0xD4});
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x72);
    EXPECT_TRUE(Flag(CY));
    EXPECT_TRUE(Flag(OV));
}

struct MulDivCase {
    uint8_t opcode, a, b;
    uint8_t resultA, resultB;
    bool ov;
};

class MulDiv : public Mcs51Test, public ::testing::WithParamInterface<MulDivCase> {};

TEST_P(MulDiv, ResultCarryClearedOverflow)
{
    const MulDivCase& c = GetParam();
    cpu.SetSfr(sfr::PSW, CY | (c.ov ? 0 : OV));
    cpu.SetSfr(sfr::ACC, c.a);
    cpu.SetSfr(sfr::B, c.b);
    EXPECT_EQ(Exec({c.opcode}), 4u);
    EXPECT_EQ(cpu.Sfr(sfr::ACC), c.resultA);
    EXPECT_EQ(cpu.Sfr(sfr::B), c.resultB);
    EXPECT_FALSE(Flag(CY));
    EXPECT_EQ(Flag(OV), c.ov);
}

constexpr uint8_t MUL = 0xA4, DIV = 0x84;

INSTANTIATE_TEST_SUITE_P(
    Mcs51, MulDiv,
    ::testing::Values(MulDivCase{MUL, 0x50, 0xA0, 0x00, 0x32, true}, MulDivCase{MUL, 0x0F, 0x0F, 0xE1, 0x00, false},
                      MulDivCase{MUL, 0xFF, 0xFF, 0x01, 0xFE, true}, MulDivCase{DIV, 0xFB, 0x12, 0x0D, 0x11, false},
                      MulDivCase{DIV, 0x07, 0x09, 0x00, 0x07, false}, MulDivCase{DIV, 0x42, 0x00, 0x42, 0x00, true}));

// --- Compare and loops ------------------------------------------------------

struct CjneCase {
    std::vector<uint8_t> program;  // ends with a CJNE whose offset skips one NOP
    bool carry, jumps;
};

class Cjne : public Mcs51Test, public ::testing::WithParamInterface<CjneCase> {};

TEST_P(Cjne, CarryIsUnsignedLessAndJumpOnDifference)
{
    const CjneCase& c = GetParam();
    cpu.SetIram(0x30, 0x40);
    cpu.SetIram(0x40, 0x90);
    std::vector<uint8_t> program = c.program;
    program.push_back(0x00);  // NOP, skipped when the jump is taken
    Load(0, program);
    const uint16_t cjne = static_cast<uint16_t>(program.size() - 4);
    RunTo(cjne);
    cpu.Step();
    EXPECT_EQ(Flag(CY), c.carry);
    EXPECT_EQ(cpu.Pc(), c.jumps ? program.size() : program.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Mcs51, Cjne,
                         ::testing::Values(CjneCase{{0x74, 0x10, 0xB4, 0x20, 0x01}, true, true},    // CJNE A,#20h
                                           CjneCase{{0x74, 0x20, 0xB4, 0x20, 0x01}, false, false},  // equal
                                           CjneCase{
                                               {0x74, 0x80, 0xB4, 0x7F, 0x01}, false, true},  // unsigned, not signed
                                           CjneCase{{0x74, 0x3F, 0xB5, 0x30, 0x01}, true, true},  // CJNE A,30h (40h)
                                           CjneCase{{0x78, 0x40, 0xB6, 0x91, 0x01}, true, true},  // CJNE @R0,#91h (90h)
                                           CjneCase{{0x78, 0x40, 0xB6, 0x90, 0x01}, false, false},   // CJNE @R0,#90h
                                           CjneCase{{0x7B, 0xFF, 0xBB, 0x00, 0x01}, false, true}));  // CJNE R3,#0

TEST_F(Mcs51Test, DjnzRegisterLoopRunsCountTimes)
{
    // MOV R2,#5; loop: INC A; DJNZ R2,loop
    EXPECT_EQ(Exec({0x7A, 0x05, 0x04, 0xDA, 0xFD}), 1u + 5 * (1 + 2));
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 5);
    EXPECT_EQ(cpu.Iram(0x02), 0);
}

TEST_F(Mcs51Test, DjnzDirectFromZeroRuns256Times)
{
    cpu.SetIram(0x35, 0);
    Exec({0x04, 0xD5, 0x35, 0xFC});   // loop: INC A; DJNZ 35h,loop
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0);  // 256 increments
    EXPECT_EQ(cpu.Cycles(), 256u * 3);
}

// --- Jumps, calls, stack ------------------------------------------------------

TEST_F(Mcs51Test, BackwardBranchAcrossPageBoundary)
{
    // 00FCh: MOV A,#3 / 00FEh: DEC A / 00FFh: NOP / 0100h: JNZ 00FEh
    Load(0x00FC, {0x74, 0x03, 0x14, 0x00, 0x70, 0xFC});
    cpu.SetPc(0x00FC);
    EXPECT_EQ(RunTo(0x0102), 1u + 3 * (1 + 1 + 2));
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0);
}

TEST_F(Mcs51Test, RelativeOffsetLimitsAndWrap)
{
    struct Case {
        uint16_t at;
        uint8_t rel;
        uint16_t target;
    };
    for (const Case& c : {Case{0x0200, 0x80, 0x0182}, Case{0x0200, 0x7F, 0x0281}, Case{0x0200, 0xFE, 0x0200},
                          Case{0xFFFE, 0x02, 0x0002}, Case{0x0000, 0x80, 0xFF82}}) {
        Load(c.at, {0x80, c.rel});
        cpu.SetPc(c.at);
        EXPECT_EQ(cpu.Step(), 2);
        EXPECT_EQ(cpu.Pc(), c.target) << std::hex << c.at << " rel " << int(c.rel);
    }
}

TEST_F(Mcs51Test, AjmpAndAcallUseThePageOfTheNextInstruction)
{
    // At 07FEh the following instruction is at 0800h: the 2 KiB block is 0800h..0FFFh.
    Load(0x07FE, {0xE1, 0x23});  // AJMP x723h
    cpu.SetPc(0x07FE);
    cpu.Step();
    EXPECT_EQ(cpu.Pc(), 0x0F23);

    Load(0x07FE, {0xF1, 0x23});  // ACALL x723h
    cpu.SetPc(0x07FE);
    cpu.Step();
    EXPECT_EQ(cpu.Pc(), 0x0F23);
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x09);
    EXPECT_EQ(cpu.Iram(0x08), 0x00);  // return address 0800h, low byte first
    EXPECT_EQ(cpu.Iram(0x09), 0x08);

    Load(0x1000, {0x21, 0x55});  // AJMP x155h
    cpu.SetPc(0x1000);
    cpu.Step();
    EXPECT_EQ(cpu.Pc(), 0x1155);
}

TEST_F(Mcs51Test, StackGrowsUpwardIncrementingBeforeWrite)
{
    // MOV A,#12h; PUSH ACC; LCALL 1234h; (0007h:) POP B
    Load(0, {0x74, 0x12, 0xC0, 0xE0, 0x12, 0x12, 0x34, 0xD0, 0xF0});
    Load(0x1234, {0x22});  // RET
    RunTo(0x1234);
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x0A);
    EXPECT_EQ(cpu.Iram(0x08), 0x12);
    EXPECT_EQ(cpu.Iram(0x09), 0x07);  // return address low byte
    EXPECT_EQ(cpu.Iram(0x0A), 0x00);  // high byte
    RunTo(0x0009);
    EXPECT_EQ(cpu.Sfr(sfr::B), 0x12);
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x07);
}

TEST_F(Mcs51Test, PushSpStoresTheIncrementedPointerAndPopSpLoadsIt)
{
    Exec({0xC0, 0x81});  // PUSH SP
    EXPECT_EQ(cpu.Iram(0x08), 0x08);
    cpu.SetIram(0x08, 0x30);
    Exec({0xD0, 0x81});  // POP SP: the popped value wins over the decrement
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x30);
}

TEST_F(Mcs51Test, StackAbove7FhUsesUpperRamNotSfrs)
{
    cpu.SetSfr(sfr::SP, 0x7F);
    Exec({0x74, 0x5A, 0xC0, 0xE0});  // MOV A,#5Ah; PUSH ACC
    EXPECT_EQ(cpu.Iram(0x80), 0x5A);
    EXPECT_EQ(cpu.Sfr(sfr::P0), 0xFF);
    EXPECT_TRUE(bus.latchWrites.empty());
}

TEST_F(Mcs51Test, IndirectAbove7FhIsUpperRamWhileDirectIsSfr)
{
    // MOV R0,#90h; MOV @R0,#11h; MOV 90h,#22h (P1); MOV A,@R0
    Exec({0x78, 0x90, 0x76, 0x11, 0x75, 0x90, 0x22, 0xE6});
    EXPECT_EQ(cpu.Iram(0x90), 0x11);
    EXPECT_EQ(cpu.Sfr(sfr::P1), 0x22);
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x11);
}

TEST_F(Mcs51Test, JumpIndirectAndMovDirectDirectOperandOrder)
{
    // MOV 30h,#0AAh; MOV 31h,30h (85 src dst); MOV DPTR,#0F0h; MOV A,#10h; JMP @A+DPTR
    Exec({0x75, 0x30, 0xAA, 0x85, 0x30, 0x31, 0x90, 0x00, 0xF0, 0x74, 0x10});
    EXPECT_EQ(cpu.Iram(0x31), 0xAA);
    Load(cpu.Pc(), {0x73});
    cpu.Step();
    EXPECT_EQ(cpu.Pc(), 0x0100);
}

// --- Memory spaces -----------------------------------------------------------

TEST_F(Mcs51Test, MovcReadsProgramMemoryRelativeToDptrAndPc)
{
    code[0x0300] = 0x99;
    // MOV DPTR,#02FFh; MOV A,#1; MOVC A,@A+DPTR (carry into DPH)
    Exec({0x90, 0x02, 0xFF, 0x74, 0x01, 0x93});
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x99);

    // MOVC A,@A+PC at 0010h uses the address of the next instruction, 0011h.
    code[0x0013] = 0x42;
    Load(0x0010, {0x83});
    cpu.SetPc(0x0010);
    cpu.SetSfr(sfr::ACC, 2);
    EXPECT_EQ(cpu.Step(), 2);
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x42);
}

TEST_F(Mcs51Test, MovxThroughDptrAndThroughRiWithP2AsHighByte)
{
    // MOV DPTR,#1234h; MOV A,#77h; MOVX @DPTR,A; MOV P2,#12h; MOV R0,#34h; CLR A; MOVX A,@R0;
    // MOV R1,#35h; MOVX @R1,A; MOVX A,@DPTR
    bus.xdata[0x1235] = 0;
    Exec({0x90, 0x12, 0x34, 0x74, 0x77, 0xF0, 0x75, 0xA0, 0x12, 0x78, 0x34, 0xE4, 0xE2, 0x79, 0x35, 0xF3});
    EXPECT_EQ(bus.xdata[0x1234], 0x77);
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x77);
    EXPECT_EQ(bus.xdata[0x1235], 0x77);
    EXPECT_EQ(bus.xdata[0x0035], 0x00);
}

TEST_F(Mcs51Test, RegisterBankFollowsPswRs)
{
    // MOV PSW,#18h; MOV R0,#0AAh; MOV R1,#30h; MOV @R1,#5; MOV PSW,#08h; MOV R7,#0BBh; MOV A,R0
    cpu.SetIram(0x08, 0xCC);
    Exec({0x75, 0xD0, 0x18, 0x78, 0xAA, 0x79, 0x30, 0x77, 0x05, 0x75, 0xD0, 0x08, 0x7F, 0xBB, 0xE8});
    EXPECT_EQ(cpu.Iram(0x18), 0xAA);
    EXPECT_EQ(cpu.Iram(0x19), 0x30);
    EXPECT_EQ(cpu.Iram(0x30), 0x05);
    EXPECT_EQ(cpu.Iram(0x0F), 0xBB);
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0xCC);
    EXPECT_EQ(cpu.Iram(0x00), 0x00);
}

// --- Bits --------------------------------------------------------------------

struct BitCase {
    uint8_t bit;
    bool isSfr;
    uint8_t address, mask;
};

class BitAddress : public Mcs51Test, public ::testing::WithParamInterface<BitCase> {};

TEST_P(BitAddress, SetbClrCplAndMovCReachTheRightByte)
{
    const BitCase& c = GetParam();
    auto byte = [&] { return c.isSfr ? cpu.Sfr(c.address) : cpu.Iram(c.address); };
    const uint8_t before = byte();
    Exec({0xD2, c.bit});  // SETB bit
    EXPECT_EQ(byte(), before | c.mask);
    Exec({0xC3, 0xA2, c.bit});  // CLR C; MOV C,bit
    EXPECT_TRUE(Flag(CY));
    Exec({0xB2, c.bit});  // CPL bit
    EXPECT_EQ(byte() & c.mask, 0);
    Exec({0xD2, c.bit, 0xC2, c.bit});  // SETB bit; CLR bit
    EXPECT_EQ(byte() & c.mask, 0);
    Exec({0xD3, 0xA2, c.bit});  // SETB C; MOV C,bit
    EXPECT_FALSE(Flag(CY));
}

INSTANTIATE_TEST_SUITE_P(Mcs51, BitAddress,
                         ::testing::Values(BitCase{0x00, false, 0x20, 0x01}, BitCase{0x0B, false, 0x21, 0x08},
                                           BitCase{0x7F, false, 0x2F, 0x80}, BitCase{0xE7, true, sfr::ACC, 0x80},
                                           BitCase{0xF3, true, sfr::B, 0x08}, BitCase{0xD5, true, sfr::PSW, 0x20},
                                           BitCase{0xAC, true, sfr::IE, 0x10}));

TEST_F(Mcs51Test, CarryLogicAndJbc)
{
    cpu.SetIram(0x20, 0x02);  // bit 01h set, bit 00h clear
    // SETB C; ANL C,/01h -> 0; ORL C,01h -> 1; ANL C,00h -> 0; ORL C,/00h -> 1; MOV 02h,C
    Exec({0xD3, 0xB0, 0x01, 0x72, 0x01, 0x82, 0x00, 0xA0, 0x00, 0x92, 0x02});
    EXPECT_TRUE(Flag(CY));
    EXPECT_EQ(cpu.Iram(0x20), 0x06);
    // JBC 01h,+1 jumps and clears; JBC 00h,+1 falls through.
    Exec({0x10, 0x01, 0x01, 0x00, 0x10, 0x00, 0x01, 0x00});
    EXPECT_EQ(cpu.Iram(0x20), 0x04);
}

// --- Ports: source reads see the pins, read-modify-write sees the latch ------------

struct PortCase {
    const char* name;
    std::vector<uint8_t> program;
    uint8_t latch;  // P1 latch afterwards
    int a;          // ACC afterwards, -1: not checked
};

class PortLatchVsPins : public Mcs51Test, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortLatchVsPins, P1WithPin0HeldLow)
{
    const PortCase& c = GetParam();
    bus.pulledLow[1] = 0x01;
    Exec(c.program);
    EXPECT_EQ(cpu.Sfr(sfr::P1), c.latch);
    if (c.a >= 0) {
        EXPECT_EQ(cpu.Sfr(sfr::ACC), c.a);
    }
    if (c.latch != 0xFF || !bus.latchWrites.empty()) {
        ASSERT_FALSE(bus.latchWrites.empty());
        EXPECT_EQ(bus.latchWrites.back(), std::make_pair(1, c.latch));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mcs51, PortLatchVsPins,
    ::testing::Values(
        PortCase{"MovAP1", {0xE5, 0x90}, 0xFF, 0xFE}, PortCase{"AnlAP1", {0x74, 0x0F, 0x55, 0x90}, 0xFF, 0x0E},
        PortCase{"XchAP1", {0x74, 0x33, 0xC5, 0x90}, 0x33, 0xFE},
        PortCase{"MovCBit", {0xD3, 0xA2, 0x90, 0xE5, 0xD0}, 0xFF, 0x00},
        PortCase{"JbPin", {0xE4, 0x20, 0x90, 0x02, 0x74, 0x01}, 0xFF, 0x01},
        PortCase{"PushP1", {0xC0, 0x90, 0xD0, 0xE0}, 0xFF, 0xFE}, PortCase{"OrlDirect", {0x43, 0x90, 0x00}, 0xFF, -1},
        PortCase{"AnlDirect", {0x53, 0x90, 0xFF}, 0xFF, -1}, PortCase{"XrlDirect", {0x63, 0x90, 0x02}, 0xFD, -1},
        PortCase{"OrlDirectA", {0xE4, 0x42, 0x90}, 0xFF, -1}, PortCase{"IncDirect", {0x05, 0x90}, 0x00, -1},
        PortCase{"DecDirect", {0x15, 0x90}, 0xFE, -1}, PortCase{"DjnzDirect", {0xD5, 0x90, 0x00}, 0xFE, -1},
        PortCase{"CplBit", {0xB2, 0x91}, 0xFD, -1}, PortCase{"SetbBit", {0xD2, 0x97}, 0xFF, -1},
        PortCase{"ClrBit", {0xC2, 0x97}, 0x7F, -1}, PortCase{"MovBitC", {0xC3, 0x92, 0x97}, 0x7F, -1},
        PortCase{"JbcLatch", {0xE4, 0x10, 0x91, 0x02, 0x74, 0x01}, 0xFD, 0x00},
        PortCase{"MovP1A", {0x74, 0x3C, 0xF5, 0x90, 0xE5, 0x90}, 0x3C, 0x3C}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mcs51Test, EveryLatchWriteIsReportedEvenUnchanged)
{
    // MOV P1,#0FFh; ANL P3,#0FFh; SETB P0.0; MOV P2,#12h
    Exec({0x75, 0x90, 0xFF, 0x53, 0xB0, 0xFF, 0xD2, 0x80, 0x75, 0xA0, 0x12});
    const std::vector<std::pair<int, uint8_t>> expected{{1, 0xFF}, {3, 0xFF}, {0, 0xFF}, {2, 0x12}};
    EXPECT_EQ(bus.latchWrites, expected);
}

// --- Serial port ------------------------------------------------------------------

TEST_F(Mcs51Test, TransmitCompletesExactlyByteCyclesAfterTheWritingInstruction)
{
    for (uint32_t byteCycles : {0u, 1u, 7u, 960u}) {
        Mcs51Test::SetUp();
        code.fill(0x00);  // NOPs after the write: one cycle each
        cpu.Reset();
        cpu.SetSerialByteCycles(byteCycles);
        bus.sent.clear();
        cpu.SetSfr(sfr::SCON, 0);
        Load(0, {0x74, 0x41, 0xF5, 0x99});  // MOV A,#41h; MOV SBUF,A
        const uint64_t written = cpu.Cycles() + 2;
        RunTo(4);
        for (int i = 0; i < 1000; ++i) {
            const bool due = cpu.Cycles() >= written + byteCycles;
            ASSERT_EQ((cpu.Sfr(sfr::SCON) & 0x02) != 0, due) << byteCycles << " at " << cpu.Cycles();
            ASSERT_EQ(bus.sent.size(), due ? 1u : 0u);
            ASSERT_EQ(cpu.SerialBusy(), !due);
            cpu.Step();
        }
        ASSERT_EQ(bus.sent.size(), 1u);
        EXPECT_EQ(bus.sent[0], std::make_pair(written + byteCycles, uint8_t{0x41}));
    }
}

TEST_F(Mcs51Test, WaitingOnTiTerminates)
{
    cpu.SetSerialByteCycles(7);
    // MOV A,#41h; MOV SBUF,A; JNB TI,$; CLR TI; INC A; MOV SBUF,A; JNB TI,$
    Exec({0x74, 0x41, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x04, 0xF5, 0x99, 0x30, 0x99, 0xFD});
    ASSERT_EQ(bus.sent.size(), 2u);
    // The first byte is due at 2+7 = 9, inside the JNB from 8 to 10, which
    // reports it; the JNB from 10 sees TI and leaves at 12. CLR TI, INC A and
    // MOV SBUF,A end at 15: due at 22, reported by the JNB ending at 23 and
    // seen by the one from 23, which leaves at 25.
    EXPECT_EQ(bus.sent[0], std::make_pair(uint64_t{10}, uint8_t{0x41}));
    EXPECT_EQ(bus.sent[1], std::make_pair(uint64_t{23}, uint8_t{0x42}));
    EXPECT_EQ(cpu.Cycles(), 25u);
}

TEST_F(Mcs51Test, WriteWhileBusyReplacesThePendingByte)
{
    cpu.SetSerialByteCycles(10);
    Exec({0x75, 0x99, 0x01, 0x75, 0x99, 0x02});  // MOV SBUF,#1; MOV SBUF,#2 (2 cycles each)
    cpu.Run(20);
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent[0], std::make_pair(uint64_t{14}, uint8_t{0x02}));
}

TEST_F(Mcs51Test, SbufReadReturnsTheReceivedByte)
{
    cpu.SerialReceive(0x5A);
    EXPECT_EQ(cpu.Sfr(sfr::SCON) & 0x01, 0x01);
    Exec({0x75, 0x99, 0x41, 0xE5, 0x99});  // MOV SBUF,#41h; MOV A,SBUF
    EXPECT_EQ(cpu.Sfr(sfr::ACC), 0x5A);
}

// --- Timers, interrupts, odds and ends --------------------------------------------

TEST_F(Mcs51Test, Timer0OverflowInterruptsAndRetiReturns)
{
    // 0000h: LJMP 0100h; 000Bh: INC 30h; RETI
    Load(0, {0x02, 0x01, 0x00});
    Load(0x000B, {0x05, 0x30, 0x32});
    // 0100h: MOV TMOD,#01h; MOV TH0,#0FFh; MOV TL0,#0F0h; MOV IE,#82h; SETB TR0; SJMP $
    Load(0x0100, {0x75, 0x89, 0x01, 0x75, 0x8C, 0xFF, 0x75, 0x8A, 0xF0, 0x75, 0xA8, 0x82, 0xD2, 0x8C, 0x80, 0xFE});
    RunTo(0x000B, 100);
    EXPECT_EQ(cpu.Sfr(sfr::TCON) & 0x20, 0);  // TF0 cleared on entry
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x09);
    RunTo(0x010E, 10);
    EXPECT_EQ(cpu.Iram(0x30), 1);
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x07);
    // Counting from 0 now: the next overflow is 65536 cycles away.
    cpu.Run(60000);
    EXPECT_EQ(cpu.Iram(0x30), 1);
    cpu.Run(6000);
    EXPECT_EQ(cpu.Iram(0x30), 2);
}

TEST_F(Mcs51Test, UndefinedOpcodeIsFlaggedOneCycleNoOp)
{
    EXPECT_EQ(Exec({0xA5}), 1u);
    EXPECT_TRUE(cpu.Undefined());
    cpu.ClearUndefined();
    EXPECT_FALSE(cpu.Undefined());
}

TEST_F(Mcs51Test, ResetStateAndRunStopsAtOrAfterTarget)
{
    cpu.SetIram(0x40, 0x77);
    cpu.SetSfr(sfr::B, 3);
    cpu.Reset();
    EXPECT_EQ(cpu.Pc(), 0);
    EXPECT_EQ(cpu.Sfr(sfr::SP), 0x07);
    EXPECT_EQ(cpu.Sfr(sfr::P1), 0xFF);
    EXPECT_EQ(cpu.Sfr(sfr::B), 0);
    EXPECT_EQ(cpu.Iram(0x40), 0x77);
    code[0] = 0x80;  // SJMP $ : 2 cycles each
    code[1] = 0xFE;
    const uint64_t start = cpu.Cycles();
    cpu.Run(5);
    EXPECT_EQ(cpu.Cycles() - start, 6u);
}

}  // namespace
}  // namespace testkit
