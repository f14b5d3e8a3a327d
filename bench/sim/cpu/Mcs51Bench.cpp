// Speed of the MCS-51 core: machine cycles and instructions per second on two
// representative loops, next to the instructions per second of s51 (package
// sdcc-ucsim) running the same code, and the peak resident memory.
//
//   bench-cpu [seconds per loop on our core, default 1]
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cpu/Mcs51.h"
#include "tests/support/NumbersAfter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kS51 = "/usr/bin/s51";

class BenchBus : public sim::Mcs51Bus {
public:
    std::array<uint8_t, 65536> xdata{};
    uint64_t sent = 0;
    uint8_t XdataRead(uint16_t address) override { return xdata[address]; }
    void XdataWrite(uint16_t address, uint8_t value) override { xdata[address] = value; }
    uint8_t PortPins(int, uint8_t latch) override { return latch; }
    void PortLatchWritten(int, uint8_t) override {}
    void SerialTransmitted(uint8_t) override { ++sent; }
};

struct Program {
    const char* name;
    std::vector<uint8_t> code;  // loaded at 0; ends in SJMP $ at `done`
    uint16_t done;
    uint32_t serialByteCycles;
};

// Pages of 256 bytes: MOVX a byte, look it up with MOVC, sum it, send it on the
// serial line and wait for TI; `pages` times over.
Program PageReadLoop(uint8_t pages, uint32_t byteCycles)
{
    std::vector<uint8_t> c = {
        0x7E, pages,        // 0000 MOV R6,#pages
        0x90, 0x00,  0x00,  // 0002 page: MOV DPTR,#0
        0x7F, 0x00,         // 0005 MOV R7,#0 (256)
        0xE4,               // 0007 CLR A
        0xF5, 0x30,         // 0008 MOV 30h,A
        0xE0,               // 000A byte: MOVX A,@DPTR
        0xF5, 0x31,         // 000B MOV 31h,A
        0x93,               // 000D MOVC A,@A+DPTR
        0x25, 0x30,         // 000E ADD A,30h
        0xF5, 0x30,         // 0010 MOV 30h,A
        0xE5, 0x31,         // 0012 MOV A,31h
        0xF5, 0x99,         // 0014 MOV SBUF,A
        0x30, 0x99,  0xFD,  // 0016 JNB TI,$
        0xC2, 0x99,         // 0019 CLR TI
        0xA3,               // 001B INC DPTR
        0xDF, 0xEC,         // 001C DJNZ R7,byte
        0xDE, 0xE2,         // 001E DJNZ R6,page
        0x80, 0xFE,         // 0020 SJMP $
    };
    return {"page read + serial", c, 0x0020, byteCycles};
}

// BCD and binary arithmetic on registers and RAM: 256 x `rounds` passes.
Program ArithmeticLoop(uint8_t rounds)
{
    std::vector<uint8_t> c = {
        0x7E, rounds,        // 0000 MOV R6,#rounds
        0x78, 0x50,          // 0002 MOV R0,#50h
        0x7F, 0x00,          // 0004 outer: MOV R7,#0
        0xEF,                // 0006 inner: MOV A,R7
        0x24, 0x37,          // 0007 ADD A,#37h
        0xD4,                // 0009 DA A
        0x35, 0x40,          // 000A ADDC A,40h
        0xF5, 0x40,          // 000C MOV 40h,A
        0x75, 0xF0,   0x07,  // 000E MOV B,#7
        0xA4,                // 0011 MUL AB
        0x65, 0x41,          // 0012 XRL A,41h
        0xF5, 0x41,          // 0014 MOV 41h,A
        0xE5, 0xF0,          // 0016 MOV A,B
        0x04,                // 0018 INC A
        0xF5, 0xF0,          // 0019 MOV B,A
        0xE5, 0x40,          // 001B MOV A,40h
        0x84,                // 001D DIV AB
        0xC5, 0x42,          // 001E XCH A,42h
        0x33,                // 0020 RLC A
        0x95, 0x43,          // 0021 SUBB A,43h
        0xC6,                // 0023 XCH A,@R0
        0x2E,                // 0024 ADD A,R6
        0xF6,                // 0025 MOV @R0,A
        0xDF, 0xDE,          // 0026 DJNZ R7,inner
        0xDE, 0xDA,          // 0028 DJNZ R6,outer
        0x80, 0xFE,          // 002A SJMP $
    };
    return {"arithmetic", c, 0x002A, 960};
}

struct Rate {
    double instructionsPerSecond = 0, cyclesPerSecond = 0;
};

Rate RunOurs(const Program& p, double seconds)
{
    auto code = std::make_unique<std::array<uint8_t, 65536>>();
    for (size_t i = 0; i < code->size(); ++i) (*code)[i] = static_cast<uint8_t>(i * 7 + 3);  // MOVC table
    std::copy(p.code.begin(), p.code.end(), code->begin());
    auto bus = std::make_unique<BenchBus>();
    for (size_t i = 0; i < bus->xdata.size(); ++i) bus->xdata[i] = static_cast<uint8_t>(i * 13);
    sim::Mcs51 cpu(*bus, *code);
    cpu.SetSerialByteCycles(p.serialByteCycles);

    // One pass stepped to count its instructions and cycles, then passes
    // back to back (SJMP $ at the end becomes LJMP 0) under Run().
    uint64_t passInstructions = 0;
    while (cpu.Pc() != p.done) {
        cpu.Step();
        ++passInstructions;
    }
    const double instructionsPerCycle = static_cast<double>(passInstructions) / static_cast<double>(cpu.Cycles());
    (*code)[p.done] = 0x02;
    (*code)[p.done + 1] = 0x00;
    (*code)[p.done + 2] = 0x00;
    cpu.SetPc(0);

    const uint64_t startCycles = cpu.Cycles();
    const auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        cpu.Run(50'000'000);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double cycles = static_cast<double>(cpu.Cycles() - startCycles);
    return {cycles * instructionsPerCycle / elapsed, cycles / elapsed};
}

std::string ByteList(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (uint8_t b : bytes) {
        out += ' ';
        out += std::to_string(b);
    }
    return out;
}

// Runs `commands` through s51; returns the wall time and the log.
double TimeS51(const fs::path& dir, const std::string& commands, std::string& log)
{
    std::ofstream(dir / "commands") << commands;
    const std::string run = std::string("timeout 300 ") + kS51 + " -q -b -t 8052 < " + (dir / "commands").string() +
                            " > " + (dir / "log").string() + " 2>&1";
    const auto start = Clock::now();
    const int status = std::system(run.c_str());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(dir / "log");
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status == 0 ? elapsed : -1;
}

// s51 runs the program `repeats` times in one session; the time of the same
// session without the runs (start-up, loading) is taken off.
bool RunS51(const Program& p, int repeats, Rate& rate, uint64_t& instructions)
{
    if (access(kS51, X_OK) != 0) return false;
    const std::string tmpl = (fs::temp_directory_path() / "bench-cpu-XXXXXX").string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    const fs::path dir(name.data());

    // The same MOVC table and xdata as our run, as far as the program reads them.
    std::vector<uint8_t> table(0x200), xdata(0x100);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = 0; i < xdata.size(); ++i) xdata[i] = static_cast<uint8_t>(i * 13);
    std::ostringstream setup;
    setup << "set error stack off\n"
          << "set mem rom 0" << ByteList(table) << "\n"
          << "set mem xram 0" << ByteList(xdata) << "\n"
          << "set mem rom 0" << ByteList(p.code) << "\n"
          << "break " << p.done << "\n";
    std::string runs;
    for (int i = 0; i < repeats; ++i) runs += "pc 0\nrun\n";

    std::string log, idleLog;
    const double busy = TimeS51(dir, setup.str() + runs + "state\nquit\n", log);
    const double idle = TimeS51(dir, setup.str() + "state\nquit\n", idleLog);
    fs::remove_all(dir);
    const auto inst = testkit::NumbersAfter(log, "Inst= ");
    if (busy < 0 || idle < 0 || inst.empty()) return false;
    uint64_t ticks = 0;
    for (uint64_t t : testkit::NumbersAfter(log, "Simulated ")) ticks += t;
    instructions = inst.front();
    rate.instructionsPerSecond = instructions / (busy - idle);
    rate.cyclesPerSecond = static_cast<double>(ticks) / 12 / (busy - idle);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::printf("%-22s %14s %14s %14s %12s %8s\n", "loop", "our Mcyc/s", "our Minstr/s", "s51 Minstr/s", "s51 instr",
                "ratio");
    bool ok = true;
    // Our core uses the real byte time (9600 baud) for the page loop; s51
    // (serial mode 0) sends faster, so the instruction mixes differ a little:
    // the ratio compares instructions per second, not work done.
    for (const Program& p : {PageReadLoop(255, 8), ArithmeticLoop(255)}) {
        const Rate ours = RunOurs(p, seconds);
        Rate theirs;
        uint64_t theirInstructions = 0;
        const bool haveS51 = RunS51(p, 5, theirs, theirInstructions);
        if (haveS51) {
            std::printf("%-22s %14.1f %14.1f %14.2f %12llu %7.1fx\n", p.name, ours.cyclesPerSecond / 1e6,
                        ours.instructionsPerSecond / 1e6, theirs.instructionsPerSecond / 1e6,
                        static_cast<unsigned long long>(theirInstructions),
                        ours.instructionsPerSecond / theirs.instructionsPerSecond);
        } else {
            std::printf("%-22s %14.1f %14.1f %14s %12s %8s\n", p.name, ours.cyclesPerSecond / 1e6,
                        ours.instructionsPerSecond / 1e6, "n/a", "-", "-");
        }
        ok = ok && ours.cyclesPerSecond >= 100e6;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return ok ? 0 : 1;
}
