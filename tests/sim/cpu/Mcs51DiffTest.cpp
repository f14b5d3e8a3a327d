// Differential test: random instruction sequences run on our core and on the
// s51 simulator from the sdcc-ucsim package; internal RAM, SFRs, an external
// data window, machine cycles and the serial output must agree.
//
// Every case is a straight run: jumps only go forward to instruction
// boundaries, calls go to a subroutine that touches nothing but A, B and the
// flags. Direct and bit operands stay inside RAM and ACC/B/PSW/SP/DPL/P1, so
// the serial port, timers and interrupts keep still; DPH and P2 stay small so
// that MOVX stays inside the compared window. The epilogue sends A and B on the
// serial line (mode 0) with a fixed delay after each, so transmit timing does
// not feed back into the cycle count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cpu/Disassembler.h"
#include "sim/cpu/Mcs51.h"
#include "tests/support/NumbersAfter.h"
#include "tests/support/ScratchDir.h"

namespace testkit {
using namespace sim;
namespace {

namespace fs = std::filesystem;

constexpr const char* kS51 = "/usr/bin/s51";
constexpr uint16_t kEpilogue = 0x0600, kSubroutine = 0x0700;
constexpr int kXdataWindow = 0x300;
constexpr int kBodyLength = 40;
constexpr int kCases = 400;
constexpr uint32_t kBaseSeed = 0x5EED0000;

// Seeds that once showed a difference; they run on top of the random batch.
constexpr uint32_t kRegressionSeeds[] = {
    0x5EED0053, 0x5EED014F,  // PUSH SP stored SP before the increment
    0x5EED01C1, 0x5EED0247,  // DEC/DJNZ PSW: s51 keeps the written P (see RunS51)
};

// Small portable generator (the standard distributions differ between libraries).
class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }

private:
    uint64_t state_;
};

// Operand layout of each opcode: D direct, B bit, I #data, W #data16,
// R relative, J 11-bit or 16-bit target (AJMP/ACALL/LJMP/LCALL).
std::string Operands(uint8_t op)
{
    if ((op & 0x0F) == 0x01) return "J";
    switch (op) {
    case 0x02:
    case 0x12: return "J";
    case 0x10:
    case 0x20:
    case 0x30: return "BR";
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
    case 0x80: return "R";
    case 0x43:
    case 0x53:
    case 0x63:
    case 0x75: return "DI";
    case 0x72:
    case 0x82:
    case 0x92:
    case 0xA0:
    case 0xA2:
    case 0xB0:
    case 0xB2:
    case 0xC2:
    case 0xD2: return "B";
    case 0x74:
    case 0x24:
    case 0x34:
    case 0x44:
    case 0x54:
    case 0x64:
    case 0x94: return "I";
    case 0x85: return "DD";
    case 0x90: return "W";
    case 0xB4: return "IR";
    case 0xB5:
    case 0xD5: return "DR";
    case 0x05:
    case 0x15:
    case 0x25:
    case 0x35:
    case 0x42:
    case 0x45:
    case 0x52:
    case 0x55:
    case 0x62:
    case 0x65:
    case 0x95:
    case 0xC0:
    case 0xC5:
    case 0xD0:
    case 0xE5:
    case 0xF5: return "D";
    default: break;
    }
    if (op >= 0x76 && op <= 0x7F) return "I";
    if (op >= 0x86 && op <= 0x8F) return "D";
    if (op >= 0xA6 && op <= 0xAF) return "D";
    if (op >= 0xB6 && op <= 0xBF) return "IR";
    if (op >= 0xD8 && op <= 0xDF) return "R";
    return "";
}

uint8_t RandomDirect(Rng& rng)
{
    static constexpr uint8_t kSfrs[] = {sfr::ACC, sfr::B, sfr::PSW, sfr::SP, sfr::DPL, sfr::P1};
    return rng.Below(4) ? static_cast<uint8_t>(rng.Below(0x80)) : kSfrs[rng.Below(6)];
}

uint8_t RandomBit(Rng& rng)
{
    static constexpr uint8_t kBytes[] = {sfr::ACC, sfr::B, sfr::PSW, sfr::P1};
    if (rng.Below(2)) return static_cast<uint8_t>(rng.Below(0x80));
    for (;;) {
        const auto bit = static_cast<uint8_t>(kBytes[rng.Below(4)] | rng.Below(8));
        // s51 keeps using the old register bank after a bit write to RS0/RS1
        // (whole-byte writes to PSW are fine), so those two bits stay out.
        if (bit != 0xD3 && bit != 0xD4) return bit;
    }
}

struct Instruction {
    std::vector<uint8_t> bytes;
    int relAt = -1;     // index of a relative offset to fill in
    bool ljmp = false;  // LJMP/AJMP whose target is filled in
    int target = 0;     // instruction index jumped to (body size = the final LJMP)
};

Instruction RandomInstruction(Rng& rng, int index)
{
    for (;;) {
        const uint8_t op = rng.Byte();
        if (op == 0xA5 || op == 0x22 || op == 0x32 || op == 0x73) continue;  // undefined, returns, JMP @A+DPTR
        Instruction in;
        in.target = index + 1 + rng.Below(4);
        if ((op & 0x1F) == 0x11 || op == 0x12) {  // calls go to the subroutine
            in.bytes = rng.Below(2) ? std::vector<uint8_t>{0xF1, 0x00} : std::vector<uint8_t>{0x12, 0x07, 0x00};
            return in;
        }
        if ((op & 0x1F) == 0x01 || op == 0x02) {  // AJMP/LJMP: forward, same 2 KiB page
            in.bytes = {static_cast<uint8_t>(op == 0x02 ? 0x02 : 0x01), 0, 0};
            if (op != 0x02) in.bytes.pop_back();
            in.ljmp = true;
            return in;
        }
        in.bytes.push_back(op);
        for (char kind : Operands(op)) {
            switch (kind) {
            case 'D': in.bytes.push_back(RandomDirect(rng)); break;
            case 'B': in.bytes.push_back(RandomBit(rng)); break;
            case 'I': in.bytes.push_back(rng.Byte()); break;
            case 'W':
                in.bytes.push_back(static_cast<uint8_t>(rng.Below(2)));
                in.bytes.push_back(rng.Byte());
                break;
            case 'R':
                in.relAt = static_cast<int>(in.bytes.size());
                in.bytes.push_back(0);
                break;
            }
        }
        return in;
    }
}

// Only A, B and flags change in the subroutine, so the return address stays intact.
std::vector<uint8_t> RandomSubroutine(Rng& rng)
{
    static constexpr uint8_t kSafe[] = {0x03, 0x04, 0x13, 0x14, 0x23, 0x33, 0xB3, 0xC3, 0xC4, 0xD3,
                                        0xD4, 0xE4, 0xF4, 0xA4, 0x84, 0x28, 0x39, 0x9A, 0x4B, 0x5C,
                                        0x6D, 0xEE, 0x24, 0x34, 0x94, 0x44, 0x54, 0x64, 0x74};
    std::vector<uint8_t> code;
    for (int n = rng.Below(6); n > 0; --n) {
        const uint8_t op = kSafe[rng.Below(static_cast<int>(std::size(kSafe)))];
        code.push_back(op);
        if (Operands(op) == "I") code.push_back(rng.Byte());
    }
    code.push_back(0x22);
    return code;
}

struct Case {
    uint32_t seed;
    std::vector<uint8_t> body, subroutine, iram, xdata;
};

Case MakeCase(uint32_t seed)
{
    Rng rng(seed);
    Case c{seed, {}, {}, {}, {}};
    std::vector<Instruction> list{{{0x75, sfr::P2, 0x00}}};  // MOVX @Ri inside the window from the start
    for (int i = 0; i < kBodyLength; ++i) {
        list.push_back(RandomInstruction(rng, static_cast<int>(list.size())));
        if (rng.Below(12) == 0) list.push_back({{0x75, sfr::P2, static_cast<uint8_t>(rng.Below(2))}});
    }
    list.push_back({{0x02, kEpilogue >> 8, kEpilogue & 0xFF}});
    std::vector<int> at;
    int pc = 0;
    for (const Instruction& in : list) {
        at.push_back(pc);
        pc += static_cast<int>(in.bytes.size());
    }
    for (size_t i = 0; i < list.size(); ++i) {
        Instruction& in = list[i];
        const int target = at[std::min<size_t>(static_cast<size_t>(in.target), list.size() - 1)];
        const int next = at[i] + static_cast<int>(in.bytes.size());
        if (in.relAt >= 0) in.bytes[static_cast<size_t>(in.relAt)] = static_cast<uint8_t>(target - next);
        if (in.ljmp && in.bytes[0] == 0x02) {
            in.bytes[1] = static_cast<uint8_t>(target >> 8);
            in.bytes[2] = static_cast<uint8_t>(target);
        } else if (in.ljmp) {
            in.bytes[0] = static_cast<uint8_t>((target >> 3 & 0xE0) | 0x01);
            in.bytes[1] = static_cast<uint8_t>(target);
        }
        c.body.insert(c.body.end(), in.bytes.begin(), in.bytes.end());
    }
    c.subroutine = RandomSubroutine(rng);
    for (int i = 0; i < 256; ++i) c.iram.push_back(rng.Byte());
    for (int i = 0; i < kXdataWindow; ++i) c.xdata.push_back(rng.Byte());
    return c;
}

// MOV SBUF,A; wait 20 cycles; MOV SBUF,B; wait; CLR TI.
const std::vector<uint8_t> kEpilogueCode = {0xF5, 0x99, 0x75, 0x7F, 0x0A, 0xD5, 0x7F, 0xFD, 0x85, 0xF0,
                                            0x99, 0x75, 0x7F, 0x0A, 0xD5, 0x7F, 0xFD, 0xC2, 0x99};
const uint16_t kEnd = static_cast<uint16_t>(kEpilogue + kEpilogueCode.size());

struct State {
    std::vector<uint8_t> iram, sfr, xdata, serial;
    uint64_t cycles = 0;
};

// The SFRs that both sides model the same way.
constexpr uint8_t kComparedSfrs[] = {sfr::P0,  sfr::SP,  sfr::DPL, sfr::DPH, sfr::TCON, sfr::TMOD, sfr::TL0,
                                     sfr::TL1, sfr::TH0, sfr::TH1, sfr::P1,  sfr::SCON, sfr::P2,   sfr::IE,
                                     sfr::P3,  sfr::IP,  sfr::PSW, sfr::ACC, sfr::B};

class DiffBus : public Mcs51Bus {
public:
    std::array<uint8_t, 65536> xdata{};
    std::vector<uint8_t> serial;
    uint8_t XdataRead(uint16_t address) override { return xdata[address]; }
    void XdataWrite(uint16_t address, uint8_t value) override { xdata[address] = value; }
    uint8_t PortPins(int, uint8_t latch) override { return latch; }
    void PortLatchWritten(int, uint8_t) override {}
    void SerialTransmitted(uint8_t byte) override { serial.push_back(byte); }
};

// With MCS51DIFF_TRACE=<seed> the run of that seed prints its registers after every step.
bool Tracing(const Case& c)
{
    const char* seed = std::getenv("MCS51DIFF_TRACE");
    return seed && std::strtoul(seed, nullptr, 0) == c.seed;
}

State RunOurs(const Case& c)
{
    auto code = std::make_unique<std::array<uint8_t, 65536>>();
    std::copy(c.body.begin(), c.body.end(), code->begin());
    std::copy(c.subroutine.begin(), c.subroutine.end(), code->begin() + kSubroutine);
    std::copy(kEpilogueCode.begin(), kEpilogueCode.end(), code->begin() + kEpilogue);
    auto bus = std::make_unique<DiffBus>();
    std::copy(c.xdata.begin(), c.xdata.end(), bus->xdata.begin());
    Mcs51 cpu(*bus, *code);
    cpu.SetSerialByteCycles(8);  // mode 0: eight bits at one per machine cycle
    for (int i = 0; i < 256; ++i) cpu.SetIram(static_cast<uint8_t>(i), c.iram[static_cast<size_t>(i)]);
    const bool trace = Tracing(c);
    for (int steps = 0; steps < 100000 && cpu.Pc() != kEnd; ++steps) {
        cpu.Step();
        if (trace) {
            std::printf("pc=%04X a=%02X b=%02X psw=%02X sp=%02X r=", cpu.Pc(), cpu.Sfr(sfr::ACC), cpu.Sfr(sfr::B),
                        cpu.Sfr(sfr::PSW), cpu.Sfr(sfr::SP));
            for (int r = 0; r < 8; ++r)
                std::printf("%02X", cpu.Iram(static_cast<uint8_t>((cpu.Sfr(sfr::PSW) & 0x18) + r)));
            std::printf("\n");
        }
    }
    State s;
    s.cycles = cpu.Cycles();
    for (int i = 0; i < 256; ++i) s.iram.push_back(cpu.Iram(static_cast<uint8_t>(i)));
    for (uint8_t a : kComparedSfrs) s.sfr.push_back(cpu.Sfr(a));
    s.xdata.assign(bus->xdata.begin(), bus->xdata.begin() + kXdataWindow);
    s.serial = bus->serial;
    return s;
}

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buf[8];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, " 0x%02X", b);
        out += buf;
    }
    return out;
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where s51 leaves the dump of kind 'i' (internal RAM), 's' (SFRs) or 'x' (xdata) of case i.
fs::path DumpFile(const fs::path& dir, char kind, size_t i)
{
    std::string name(1, kind);
    name += std::to_string(i);
    return dir / name;
}

// Runs all cases in one s51 session; returns their states in order (empty on failure).
std::vector<State> RunS51(const std::vector<Case>& cases, const fs::path& dir)
{
    std::ostringstream cmd;
    cmd << "set error stack off\n"
        << "break 0x" << std::hex << kEnd << std::dec << "\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        cmd << "reset\n"
            << "fill rom 0 0x7ff 0\n"
            << "set mem rom 0" << Bytes(c.body) << "\n"
            << "set mem rom 0x" << std::hex << kSubroutine << std::dec << Bytes(c.subroutine) << "\n"
            << "set mem rom 0x" << std::hex << kEpilogue << std::dec << Bytes(kEpilogueCode) << "\n"
            << "set mem iram_chip 0" << Bytes(c.iram) << "\n";
        for (int at = 0; at < kXdataWindow; at += 128)
            cmd << "set mem xram " << at
                << Bytes({c.xdata.begin() + at, c.xdata.begin() + std::min(at + 128, kXdataWindow)}) << "\n";
        cmd << "run\n"
            << "dump /b iram_chip 0 0xff >" << DumpFile(dir, 'i', i).string() << "\n"
            << "dump /b sfr 0x80 0xff >" << DumpFile(dir, 's', i).string() << "\n"
            << "dump /b xram 0 " << kXdataWindow - 1 << " >" << DumpFile(dir, 'x', i).string() << "\n";
    }
    cmd << "quit\n";
    std::ofstream(dir / "commands") << cmd.str();

    const std::string run = "timeout 60 " + std::string(kS51) + " -q -b -t 8052 -S out=" + (dir / "serial").string() +
                            " < " + (dir / "commands").string() + " > " + (dir / "log").string() + " 2>&1";
    if (std::system(run.c_str()) != 0) return {};

    std::ifstream logFile(dir / "log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    std::vector<uint64_t> cycles = NumbersAfter(log, "Simulated ");
    for (auto& c : cycles) c /= 12;
    const std::vector<uint64_t> stops = NumbersAfter(log, "Stop at 0x", 16);
    if (cycles.size() != cases.size() || stops.size() != cases.size()) return {};
    std::vector<State> states(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (stops[i] != kEnd) return {};
        State& s = states[i];
        s.cycles = cycles[i];
        s.iram = ReadFile(DumpFile(dir, 'i', i));
        const std::vector<uint8_t> sfrs = ReadFile(DumpFile(dir, 's', i));
        if (sfrs.size() != 128) return {};
        for (uint8_t a : kComparedSfrs) s.sfr.push_back(sfrs[a - 0x80]);
        // s51 leaves P as written by a direct write to PSW (DEC PSW, DJNZ PSW,...)
        // until ACC next changes; on the chip, as in our core, P always follows ACC.
        const uint8_t acc = sfrs[sfr::ACC - 0x80];
        uint8_t& psw = s.sfr[static_cast<size_t>(
            std::find(std::begin(kComparedSfrs), std::end(kComparedSfrs), sfr::PSW) - std::begin(kComparedSfrs))];
        psw = static_cast<uint8_t>((psw & ~1) | __builtin_parity(acc));
        s.xdata = ReadFile(DumpFile(dir, 'x', i));
    }
    // The serial output of the whole session: two bytes a case.
    const std::vector<uint8_t> serial = ReadFile(dir / "serial");
    for (size_t i = 0; i < cases.size(); ++i)
        if (2 * i + 1 < serial.size()) states[i].serial = {serial[2 * i], serial[2 * i + 1]};
    return states;
}

std::string Describe(const Case& c)
{
    std::ostringstream out;
    out << "seed 0x" << std::hex << std::uppercase << c.seed << "\n  body:" << Bytes(c.body)
        << "\n  subroutine:" << Bytes(c.subroutine);
    return out.str();
}

TEST(Mcs51Diff, RandomSequencesAgreeWithS51)
{
    if (access(kS51, X_OK) != 0) GTEST_SKIP() << kS51 << " is not installed (package sdcc-ucsim)";

    std::vector<Case> cases;
    for (uint32_t seed : kRegressionSeeds) cases.push_back(MakeCase(seed));
    for (int i = 0; i < kCases; ++i) cases.push_back(MakeCase(kBaseSeed + static_cast<uint32_t>(i)));

    ScratchDir scratch("mcs51diff");
    const fs::path dir = scratch.Path();

    const std::vector<State> theirs = RunS51(cases, dir);
    if (theirs.size() != cases.size()) scratch.Keep();
    ASSERT_EQ(theirs.size(), cases.size()) << "s51 did not run every case to its end; see " << dir;

    int mismatches = 0;
    for (size_t i = 0; i < cases.size() && mismatches < 5; ++i) {
        const State ours = RunOurs(cases[i]);
        const State& ref = theirs[i];
        const bool same = ours.cycles == ref.cycles && ours.iram == ref.iram && ours.sfr == ref.sfr &&
                          ours.xdata == ref.xdata && ours.serial == ref.serial;
        if (same) continue;
        ++mismatches;
        std::ostringstream diff;
        diff << Describe(cases[i]) << "\n  cycles " << ours.cycles << " vs " << ref.cycles;
        for (size_t k = 0; k < ours.iram.size() && k < ref.iram.size(); ++k)
            if (ours.iram[k] != ref.iram[k])
                diff << "\n  iram " << std::hex << k << ": " << int(ours.iram[k]) << " vs " << int(ref.iram[k])
                     << std::dec;
        for (size_t k = 0; k < std::size(kComparedSfrs); ++k)
            if (ours.sfr[k] != ref.sfr[k])
                diff << "\n  sfr " << std::hex << int(kComparedSfrs[k]) << ": " << int(ours.sfr[k]) << " vs "
                     << int(ref.sfr[k]) << std::dec;
        if (ours.xdata != ref.xdata) diff << "\n  xdata differs";
        if (ours.serial != ref.serial) diff << "\n  serial:" << Bytes(ours.serial) << " vs" << Bytes(ref.serial);
        ADD_FAILURE() << diff.str();
    }
    if (mismatches != 0) scratch.Keep();
}

// The decode table against s51's disassembler: every opcode's mnemonic,
// length and operand count (the operands' spelling differs between the two).
TEST(Mcs51Diff, DecodeTableReadsLikeS51sDisassembler)
{
    if (access(kS51, X_OK) != 0) GTEST_SKIP() << kS51 << " is not installed (package sdcc-ucsim)";
    const ScratchDir scratch("mcs51dis");
    const fs::path dir = scratch.Path();

    // Opcode k at 4k, followed by two operand bytes.
    std::ostringstream cmd;
    for (int op = 0; op < 256; ++op)
        cmd << "set mem rom " << 4 * op << Bytes({static_cast<uint8_t>(op), 0x12, 0x34, 0x00}) << "\n";
    // s51 echoes its commands into its log: the listing goes to a file of its own.
    for (int op = 0; op < 256; ++op) cmd << "dc " << 4 * op << " " << 4 * op << " >>" << (dir / "dc").string() << "\n";
    cmd << "quit\n";
    std::ofstream(dir / "commands") << cmd.str();
    const std::string run = "timeout 60 " + std::string(kS51) + " -q -b -t 8052 < " + (dir / "commands").string() +
                            " > " + (dir / "log").string() + " 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);

    // Lines "0x0004  ? 01 12    AJMP   0x0012": address, bytes, mnemonic, operands.
    std::ifstream log(dir / "dc");
    int seen = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("0x", 0) != 0 || line.find(" ? ") == std::string::npos) continue;
        // The bytes fill a column of nine characters.
        const std::string rest = line.substr(line.find(" ? ") + 3);
        std::istringstream byteWords(rest.substr(0, 9)), words(rest.size() > 9 ? rest.substr(9) : "");
        const unsigned address = std::stoul(line.substr(2, 4), nullptr, 16);
        size_t length = 0;
        for (std::string w; byteWords >> w;) ++length;
        std::string mnemonic, operands;
        words >> mnemonic;
        for (std::string w; words >> w;) operands += w;
        const auto opcode = static_cast<uint8_t>(address / 4);
        ++seen;
        SCOPED_TRACE(line);
        if (opcode == 0xA5) continue;  // undefined: s51 shows "-"
        const Mcs51::OpcodeInfo ours = Mcs51::Describe(opcode);
        EXPECT_EQ(ours.mnemonic, mnemonic);
        EXPECT_EQ(ours.length, length);
        const auto commas = [](std::string_view s) { return std::count(s.begin(), s.end(), ','); };
        EXPECT_EQ(commas(ours.operands), commas(operands));
        const uint8_t bytes[] = {opcode, 0x12, 0x34};
        EXPECT_EQ(DisassembleOne(bytes, static_cast<uint16_t>(address)).text.rfind(mnemonic, 0), 0u);
    }
    EXPECT_EQ(seen, 256);
}

}  // namespace
}  // namespace testkit
