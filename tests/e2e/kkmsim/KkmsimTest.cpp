// End to end: TMicroController on the real serial layer, talking to a kkmsim
// process through its pseudo-terminal and the ports/COMn link beside the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/link/CommandPacket.h"
#include "diagbench/link/ConstUnit.h"
#include "diagbench/link/MKClassUnit.h"
#include "platform/files/AppDir.h"
#include "platform/serial/SerialPort.h"
#include "sim/board/RomImage.h"
#include "sim/board/TwoWire.h"
#include "sim/rig/McuRig.h"
#include "tests/support/KkmsimProcess.h"
#include "tests/support/ScratchDir.h"

using namespace diagbench;

namespace {

// The port, or null with the reason in error.
std::unique_ptr<platform::SerialPort> OpenDevice(const std::filesystem::path& path, std::string& error)
{
    // The pointer stays null unless OpenSerialDevice fills it, and the status's reason text is
    // copied into error whatever the outcome, so callers test the pointer and print error only
    // when it is null.
    std::unique_ptr<platform::SerialPort> port;
    error = platform::OpenSerialDevice(path, port).reason();
    return port;
}
std::unique_ptr<platform::SerialPort> OpenCom(int number, std::string& error)
{
    // Same shape as OpenDevice, but the port is named by its COM number instead of a device path;
    // the rig and stream tests use it to reach kkmsim through the number it serves.
    std::unique_ptr<platform::SerialPort> port;
    error = platform::OpenComPort(number, port).reason();
    return port;
}

// The RAM and journal tests need a ProgressGauge to report to; every call is dropped, so the
// results depend only on the returned arrays.
class NullGauge : public ProgressGauge {
public:
    void SetMinimum(int) override {}
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
};

// A kkmsim process started with args.
class Kkmsim : public testkit::KkmsimProcess {
public:
    // The simulator's path comes from KKMSIM_PATH at build time; args are passed on unchanged, so
    // a test that gives no serving arguments gets a bare pseudo-terminal with no ports link.
    explicit Kkmsim(std::vector<std::string> args) : KkmsimProcess(KKMSIM_PATH, std::move(args)) {}
};

std::filesystem::path PortLink(int com)
{
    // For example, com 41 gives AppDir()/ports/COM41; tests compare read_symlink of this path with
    // the pseudo-terminal's slave name that kkmsim reports.
    return platform::AppDir() / "ports" / ("COM" + std::to_string(com));
}

std::vector<std::string> Args(int com, std::vector<std::string> more)
{
    // The argument list that has kkmsim serve COM com comes from KkmsimProcess::ServingCom, with
    // more appended by it, so every test here builds its command line the same way.
    return testkit::KkmsimProcess::ServingCom(com, std::move(more));
}

TEST(Kkmsim, AnswersEveryCommandThroughItsComLink)
{
    const testkit::ScratchDir dir("kkmsim-e2e");
    const auto trace = dir / "trace.jsonl";
    Kkmsim sim(Args(41, {"--fast", "--trace", trace.string(), "--journal-time", "0.5"}));
    // The first line is checked before TMicroController opens port 41, so the link is known to
    // exist and to point at the announced slave when the handshake starts.
    ASSERT_EQ(sim.FirstLine(), "kkmsim: serving " + sim.Slave() + " as " + PortLink(41).string());
    ASSERT_EQ(std::filesystem::read_symlink(PortLink(41)), sim.Slave());

    TMicroController link;
    link.PortNumber = 41;
    // ErrorCode is printed beside the open error so a failing handshake shows which stage stopped
    // it.
    ASSERT_TRUE(link.Open()) << link.LastOpenError() << " ErrorCode " << link.ErrorCode;

    uint8_t v = 0;
    EXPECT_TRUE(link.WritePin(1, 0, false));
    ASSERT_TRUE(link.ReadPin(1, 0, v));
    EXPECT_EQ(v, 0);
    // A write at 4321h followed by a read of the same address checks that the unit's memory keeps
    // what the program wrote.
    EXPECT_TRUE(link.WriteByte(0x4321, 0x9E));
    ASSERT_TRUE(link.ReadByte(0x4321, v));
    EXPECT_EQ(v, 0x9E);

    std::array<uint8_t, 256> page{};
    // The page is filled with 3Ch and read back whole; offset 80h is one sample from the middle of
    // the 256 bytes.
    ASSERT_TRUE(link.FillRamPage(0x50, 0x3C));
    ASSERT_TRUE(link.ReadRamPage(0x50, page));
    EXPECT_EQ(page[0x80], 0x3C);
    ASSERT_TRUE(link.RamPatternPage1(0x51, 0xC3, page));
    EXPECT_EQ(page[0xFF], 0xC3);
    // For this pattern the test expects a byte to hold its own offset, sampled at 42h.
    ASSERT_TRUE(link.RamPatternPage2(0x52, page));
    EXPECT_EQ(page[0x42], 0x42);

    // The test expects kkmsim's ROM to equal FillDefaultRom's image, so page C7h must match bytes
    // C700h through C7FFh of the local copy.
    sim::CodeMemory rom{};
    sim::FillDefaultRom(rom);
    ASSERT_TRUE(link.ReadRomPage(0xC7, page));
    EXPECT_TRUE(std::equal(page.begin(), page.end(), rom.begin() + 0xC700));

    NullGauge gauge;
    std::array<uint8_t, 6> ram{};
    // The same six-byte array is reused: the second call's results replace the first's, and for
    // 4000h to 5FFFh all six must be 1.
    ASSERT_TRUE(link.MonitorRamTest(0x0000, 0x00FF, gauge, ram));
    EXPECT_NE(ram[0], 1);
    ASSERT_TRUE(link.MonitorRamTest(0x4000, 0x5FFF, gauge, ram));
    EXPECT_EQ(ram, (std::array<uint8_t, 6>{1, 1, 1, 1, 1, 1}));
    std::array<uint8_t, 4> journal{};
    // Run with --journal-time 0.5, the journal test must report 2 in each of its four result
    // bytes.
    ASSERT_TRUE(link.JournalTest(gauge, journal));
    EXPECT_EQ(journal, (std::array<uint8_t, 4>{2, 2, 2, 2}));
    EXPECT_TRUE(link.Beep());

    std::array<uint8_t, 64> fiscal{};
    bool answered = false;
    ASSERT_TRUE(link.FiscalMemoryProbe(0, fiscal, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(fiscal[20], sim::DefaultFiscalByte(20));
    std::array<uint8_t, 8> clock{};
    // Writing 42h to clock register 1 and reading the chip back proves the round trip through the
    // simulated clock; answered tells whether the chip replied, apart from the call's own success.
    ASSERT_TRUE(link.WriteClock(1, 0x42, answered));
    EXPECT_TRUE(answered);
    ASSERT_TRUE(link.ReadClock(0, clock, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(clock[1], 0x42);
    // On this default board the v17 clock read still succeeds as a transaction but nobody answers;
    // the scenario test below shows an f17 board answering the same call.
    ASSERT_TRUE(link.ReadClockV17(0, clock, answered));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(link.Close());

    // Stop must return exit status 0, and only after it is the trace read, when kkmsim has
    // finished writing it and removed its link.
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PortLink(41)))) << "link removed at exit";
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"verdict\":\"accepted\""), std::string::npos);
    EXPECT_NE(text.str().find("\"buzzer-pulses\":256"), std::string::npos);
}

TEST(Kkmsim, KeepsWireTimeForLongPacketsAndPages)
{
    // Without --fast: the 200-byte probe takes ~208 ms to arrive, a page ~267 ms to come back.
    Kkmsim sim(Args(42, {}));
    TMicroController link;
    link.PortNumber = 42;
    ASSERT_TRUE(link.Open()) << link.LastOpenError();
    std::array<uint8_t, 256> page{};
    ASSERT_TRUE(link.FillRamPage(0x44, 0x81));
    ASSERT_TRUE(link.ReadRamPage(0x44, page));
    EXPECT_EQ(page[0x10], 0x81);
    std::array<uint8_t, 64> fiscal{};
    bool answered = false;
    ASSERT_TRUE(link.FiscalMemoryProbe(0, fiscal, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(fiscal[0], sim::DefaultFiscalByte(0));
}

TEST(Kkmsim, FallsBackTo10416)
{
    // The unit listens at 10416 baud only: opening at the default rate fails with ErrorCode 2, the
    // same code as a silent unit, and setting BaudRate to 10416 lets the handshake through.
    Kkmsim sim(Args(43, {"--fast", "--speed", "10416"}));
    TMicroController link;
    link.PortNumber = 43;
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(link.ErrorCode, 2);
    link.BaudRate = 10416;
    ASSERT_TRUE(link.Open());
    EXPECT_EQ(link.ActualBaudRate(), 10416);
    uint8_t v = 0;
    EXPECT_TRUE(link.ReadByte(0x4000, v));
}

TEST(Kkmsim, OptionsOverrideTheScenarioFile)
{
    const testkit::ScratchDir dir("kkmsim-e2e");
    const auto file = dir / "good.scenario";
    std::ofstream(file) << "# an f17 unit on a slow line\nboard = f17\nspeed = 10416\nfiscal = absent  # not fitted\n";
    Kkmsim sim(Args(45, {"--fast", "--scenario", file.string(), "--speed", "9600"}));
    TMicroController link;
    link.PortNumber = 45;
    ASSERT_TRUE(link.Open()) << "the option's 9600 wins over the file's 10416";
    std::array<uint8_t, 8> clock{};
    bool answered = false;
    ASSERT_TRUE(link.ReadClockV17(0, clock, answered));
    EXPECT_TRUE(answered);
    std::array<uint8_t, 64> fiscal{};
    ASSERT_TRUE(link.FiscalMemoryProbe(0, fiscal, answered));
    EXPECT_FALSE(answered);
}

TEST(Kkmsim, SilentUnitFailsTheHandshake)
{
    Kkmsim sim(Args(44, {"--fast", "--silent-after", "0"}));
    TMicroController link;
    link.PortNumber = 44;
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(link.ErrorCode, 2);
}

TEST(Kkmsim, SurvivesTheProgramClosingAndReopening)
{
    // Without serving arguments kkmsim reports " as -" in place of a link, so the test reaches the
    // slave directly through the opener below.
    Kkmsim sim({"--fast"});  // no link: the test opens the pseudo-terminal itself
    ASSERT_NE(sim.FirstLine().find(" as -"), std::string::npos) << sim.FirstLine();
    const std::string slave = sim.Slave();
    // The opener ignores the COM number TMicroController passes and always opens the same slave
    // path.
    auto opener = [&](int, std::unique_ptr<platform::SerialPort>& port) {
        return platform::OpenSerialDevice(slave, port);
    };
    // Three rounds of open, use and close check that kkmsim survives each program leaving and
    // answers the next handshake.
    for (int round = 0; round < 3; ++round) {
        TMicroController link(opener, platform::SystemClock());
        ASSERT_TRUE(link.Open()) << "round " << round << ": " << link.LastOpenError();
        uint8_t v = 0;
        EXPECT_TRUE(link.ReadByte(0x0000, v));
        std::string error;
        auto port = OpenDevice(slave, error);
        // While the link holds the port, a second open of the same slave must fail.
        EXPECT_EQ(port, nullptr) << "the port is exclusive while open";
        std::array<uint8_t, 256> page{};
        EXPECT_TRUE(link.ReadRomPage(0x20, page));
        EXPECT_TRUE(link.Close());
        // The 20 ms pause lets the unit see the hang-up between programs, as the comment below
        // explains.
        usleep(20000);
        EXPECT_TRUE(sim.Running());
    }
    // A program that leaves in the middle of a reply, and one that leaves half a packet behind.
    auto romPage = ConstUnit::ReadRomPagePacket;
    // The ROM page packet is taken from ConstUnit, aimed at page 20h and sealed as
    // TMicroController would send it; the second leaver is only a three-byte fragment.
    romPage[ConstUnit::at::RomPage] = 0x20;
    common::SealPacket(romPage);
    const std::vector<uint8_t> leavers[] = {{romPage.begin(), romPage.end()}, {0x00, 0x01, 0xC2}};
    // Each port is a local of the loop body and is destroyed at the end of its pass, so nothing
    // reads the reply or completes the packet.
    for (const auto& bytes : leavers) {
        std::string error;
        auto port = OpenDevice(slave, error);
        ASSERT_NE(port, nullptr) << error;
        port->Write(bytes);
    }
    // As between the rounds above: the unit learns that a program left from the
    // hang-up its side of the pseudo-terminal shows only while nobody holds the
    // port; a program opening within microseconds of the last one's closing is,
    // to the unit, the same program going on.
    usleep(20000);
    TMicroController link(opener, platform::SystemClock());
    // After both leavers the unit must still answer a fresh handshake, not stay stuck mid-reply or
    // mid-packet.
    EXPECT_TRUE(link.Open()) << link.LastOpenError() << " ErrorCode " << link.ErrorCode;
}

// Bytes arriving on a port within ms (or until `count` have come).
std::vector<uint8_t> Receive(platform::SerialPort& port, size_t count, int ms)
{
    // Each pass waits up to 10 ms and reads up to 512 bytes whatever count is, so the result can
    // exceed count; exact-size checks rely on nothing further arriving.
    std::vector<uint8_t> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        port.WaitForData(10);
        uint8_t buf[512];
        const size_t n = port.Read(buf);
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

std::vector<uint8_t> ReadWhole(const std::filesystem::path& path)
{
    // Reads the file as raw bytes; a file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Kkmsim, RomRigAnswersBlockReadsThroughThePty)
{
    const testkit::ScratchDir dir("kkmsim-e2e-rom");
    // kkmsim writes its 64 KiB reference via --write-xdata, and the test compares replies against
    // that file rather than its own copy.
    const auto reference = dir / "Z7K_101.prg", trace = dir / "trace.jsonl";
    Kkmsim sim(Args(47, {"--rig", "rom", "--rom-version", "1.0.1", "--xdata-seed", "7", "--write-xdata",
                         reference.string(), "--xdata-differ", "1234:5A", "--trace", trace.string()}));
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    const auto image = ReadWhole(reference);
    ASSERT_EQ(image.size(), 65536u) << "the reference file is written before serving";

    std::string error;
    auto port = OpenCom(47, error);
    ASSERT_NE(port, nullptr) << error;
    ASSERT_TRUE(port->SetBaudRate(9600));
    // The comparer's block-read packet for block 12h.
    std::array<uint8_t, 31> packet = {0x00, 0x01, 0x75, 0x83, 0x12, 0x75, 0x05, 0x00, 0xE5, 0x05, 0xF5,
                                      0x82, 0xE0, 0xC2, 0x99, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0x05, 0x05,
                                      0xE5, 0x05, 0xB4, 0x00, 0xED, 0x22, 0x00, 0x00, 0x00};
    common::SealPacket(packet);
    const auto start = std::chrono::steady_clock::now();
    port->Write(packet);
    // A good reply is 257 bytes: a leading 01h, then the 256 bytes of block 12h.
    const auto reply = Receive(*port, 257, 2000);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(reply.size(), 257u);
    EXPECT_EQ(reply[0], 0x01);
    std::vector<uint8_t> expected(image.begin() + 0x1200, image.begin() + 0x1300);
    // --xdata-differ 1234:5A makes the served byte at 1234h differ from the reference; in the
    // block that starts at 1200h that is offset 34h, so the expected copy is patched there.
    expected[0x34] = 0x5A;
    EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 1, reply.end()), expected);
    // At 9600 baud with ten bits a byte, each byte takes about 1.04 ms: 31 bytes out and 257 back
    // give 32.2 + 267.3, about 300 ms at least.
    EXPECT_GT(ms, 31 * 1.04 + 257 * 1.04) << "wire time both ways at 9600 baud";

    // At 4800 baud the packet is garbage to a 1.0.1 rig.
    ASSERT_TRUE(port->SetBaudRate(4800));
    // At 4800 baud this rig must not answer at all within 600 ms.
    port->Write(packet);
    EXPECT_TRUE(Receive(*port, 1, 600).empty());
    port->Close();
    EXPECT_EQ(sim.Stop(), 0);

    const auto lines = ReadWhole(trace);
    const std::string text(lines.begin(), lines.end());
    // The trace must record the 256 reads of block 1200h to 12FFh and a work time field for the
    // rig.
    EXPECT_NE(text.find("\"xdata\":\"1200-12FF\",\"xdata-reads\":256"), std::string::npos) << text;
    EXPECT_NE(text.find("\"work-us\":"), std::string::npos);
}

std::vector<uint8_t> ImageBytes(const sim::ProcessorImage& image)
{
    // Copies the processor image into a vector so StreamOffset can compare it with received bytes.
    return {image.begin(), image.end()};
}

// Where in the endless stream of copies of `image` the bytes `got` sit, or -1.
int StreamOffset(const std::vector<uint8_t>& image, const std::vector<uint8_t>& got)
{
    // Tries each start m in the image and compares got against it with wraparound; for a 4096-byte
    // image, bytes starting at 4090 match at m = 4090 through 4095 and then 0 onward. An empty got
    // matches at 0; an empty image gives -1.
    for (size_t m = 0; m < image.size(); ++m) {
        size_t i = 0;
        while (i < got.size() && got[i] == image[(m + i) % image.size()]) ++i;
        if (i == got.size()) return static_cast<int>(m);
    }
    return -1;
}

TEST(Kkmsim, PeripheralProcessorStreamsFromSwitchOnWhetherHeardOrNot)
{
    const testkit::ScratchDir dir("kkmsim-e2e-pv");
    const auto reference = dir / "Z7_PV20.051";
    // --start-delay-ms 800 keeps the stream back for 800 ms after switch-on, and --write-image
    // saves the 4096-byte image it streams.
    Kkmsim sim(Args(48, {"--rig", "mcu", "--cpu", "pv", "--image-seed", "5", "--write-image", reference.string(),
                         "--start-delay-ms", "800"}));
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    const auto image = ReadWhole(reference);
    ASSERT_EQ(image.size(), 4096u);

    std::string error;
    auto port = OpenCom(48, error);
    ASSERT_NE(port, nullptr) << error;
    // The first wait of up to 2 s covers the 800 ms delay and returns on the first byte.
    auto got = Receive(*port, 1, 2000);
    ASSERT_FALSE(got.empty()) << "the stream starts after the delay";
    // Wire pace: about 960 bytes a second, all of them the image in turn from its start.
    const auto second = Receive(*port, 100000, 1000);
    EXPECT_GT(second.size(), 800u);
    EXPECT_LT(second.size(), 1100u);
    got.insert(got.end(), second.begin(), second.end());
    // Offset 0 means the stream began at the image's first byte and lost nothing while heard.
    EXPECT_EQ(StreamOffset(image, got), 0);
    // Closed for a while: the bytes meanwhile are lost, the stream goes on.
    port->Close();
    // Half a second closed at 960 bytes a second is about 480 bytes gone; the offset is taken
    // within one 4096-byte copy, so the check relies on the stream not having wrapped yet.
    usleep(500000);
    port = OpenCom(48, error);
    ASSERT_NE(port, nullptr) << error;
    const auto later = Receive(*port, 200, 1000);
    ASSERT_GE(later.size(), 200u);
    const int at = StreamOffset(image, later);
    EXPECT_GT(at, static_cast<int>(got.size()) + 300) << "half a second of the stream went by unheard";
    port->Close();
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Kkmsim, PeripheralStreamInFastModeGoesAsFastAsItIsRead)
{
    Kkmsim sim(Args(50, {"--rig", "mcu", "--cpu", "pv", "--fast"}));
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    std::string error;
    auto port = OpenCom(50, error);
    ASSERT_NE(port, nullptr) << error;
    const auto start = std::chrono::steady_clock::now();
    const auto got = Receive(*port, 40000, 10000);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(got.size(), 40000u);
    // 40000 bytes at wire pace take about 41.7 s; the limit 20 × 40000 / 960 / 100 is about 8.3 s,
    // at least five times faster.
    EXPECT_LT(seconds, 20.0 * 40000 / 960 / 100) << "well beyond wire pace";
    // Without --image-seed the test expects the image of seed 1; since 40000 bytes span several
    // copies, a match at any offset also checks the wraparound with no byte dropped.
    EXPECT_GE(StreamOffset(ImageBytes(sim::GenerateProcessorImage(1)), got), 0) << "no byte lost on the way";
}

TEST(Kkmsim, MainProcessorAnswersTheRequestOnlyAtItsSpeed)
{
    const testkit::ScratchDir dir("kkmsim-e2e-mv");
    const auto reference = dir / "Z7_MV10K.051";
    // --image-differ 0123:00 changes the served byte at 123h, and --surplus 3 adds three bytes
    // after the dump, which the test expects as FFh.
    Kkmsim sim(Args(49, {"--rig", "mcu", "--cpu", "mv", "--mv-speed", "10416", "--image-differ", "0123:00", "--surplus",
                         "3", "--write-image", reference.string(), "--fast"}));
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    const auto image = ReadWhole(reference);
    ASSERT_EQ(image.size(), 4096u);

    std::string error;
    auto port = OpenCom(49, error);
    ASSERT_NE(port, nullptr) << error;
    const std::vector<uint8_t> request = {0xAA};
    port->Write(request);
    // The port opens at 9600 baud, at which the request must draw no reply.
    EXPECT_TRUE(Receive(*port, 1, 1000).empty()) << "at 9600 baud the request is garbage";
    ASSERT_TRUE(port->SetBaudRate(10416));
    port->Write(request);
    // 4099 bytes are the 4096-byte image and the three surplus bytes.
    const auto dump = Receive(*port, 4099, 3000);
    ASSERT_EQ(dump.size(), 4099u);
    EXPECT_TRUE(Receive(*port, 1, 300).empty()) << "the dump and its surplus, nothing more";
    std::vector<uint8_t> expected = image;
    expected[0x123] = 0x00;
    expected.insert(expected.end(), 3, 0xFF);
    EXPECT_EQ(dump, expected);
    port->Close();
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Kkmsim, RefusesBadOptionsAndScenarios)
{
    const testkit::ScratchDir dir("kkmsim-e2e-bad");
    const auto file = dir / "bad.scenario";
    std::ofstream(file) << "board = k\nram-stuck = 4123\n";
    const auto fifo = dir / "fifo.scenario";
    // A FIFO would block a reader forever, so kkmsim must refuse it before reading.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir / "folder.scenario";
    std::filesystem::create_directories(folder);
    const auto longLine = dir / "long.scenario";
    // A line of 500000 nines and an x: the value is wrong and the echo of it must be cut short.
    std::ofstream(longLine) << "speed = " << std::string(500000, '9') << "x\n";
    const auto tooBig = dir / "huge.scenario";
    // 3 << 20 is 3 MiB, above the 1048576-byte limit the refusal names.
    std::ofstream(tooBig) << std::string(3 << 20, '#');
    const auto notAFolder = dir / "plain-file";
    std::ofstream(notAFolder) << "x";
    const auto image = dir / "Z7_PV20.051";
    // A 5000-byte file where 4096 is expected; its size is checked after the cases to show the
    // trace case did not cut it.
    std::ofstream(image, std::ios::binary) << std::string(5000, 'i');
    struct Bad {
        std::vector<std::string> args;
        std::string says;
    };
    // COM46 is the user's link to a real adapter: kkmsim must not take it over.
    const auto adapter = PortLink(46);
    // Any leftover link is removed first so the symlink can be made; COM46 then points at a device
    // kkmsim must leave alone.
    std::filesystem::create_directories(adapter.parent_path());
    std::filesystem::remove(adapter);
    std::filesystem::create_symlink("/dev/ttyUSB7", adapter);
    const Bad cases[] = {
        {Args(46, {"--fast"}), "already names /dev/ttyUSB7"},
        {{"--colour", "blue"}, "unknown option '--colour'"},
        {{"--speed"}, "needs a value"},
        {{"--scenario", file.string()}, "line 2: bad value for ram-stuck"},
        {{"--rom", "/nonexistent/rom.bin"}, "cannot open ROM image"},
        // Endless or odd inputs are refused before anything is read from them.
        {{"--rom", "/dev/zero"}, "ROM image /dev/zero is not a regular file"},
        {{"--scenario", "/dev/zero"}, "scenario file /dev/zero is not a regular file"},
        {{"--scenario", fifo.string()}, "is not a regular file"},
        {{"--scenario", folder.string()}, "is a folder, not a file"},
        {{"--scenario", tooBig.string()}, "is larger than 1048576 bytes"},
        {{"--port-dir", notAFolder.string()}, "--port-dir: cannot make"},
        {{"--disasm"}, "give --trace FILE too"},
        // What is echoed is cut short and printable.
        {{"--scenario", longLine.string()}, "bad value for speed: '999999"},
        {{"--speed", "96\x1b[2J\x01\xff"}, "bad value for speed: '96\\x1B[2J\\x01\\xFF'"},
        {{"--colour\x07"}, "unknown option '--colour\\x07'"},
        // The rigs' images and reference files.
        {{"--rig", "floppy"}, "bad value for --rig"},
        {{"--rig", "mcu", "--xdata", "x.bin"}, "'--xdata' is a setting of --rig rom, not of --rig mcu"},
        {{"--rig", "rom", "--xdata", notAFolder.string()}, "has 1 bytes; expected 65536"},
        {{"--rig", "mcu", "--image", "/dev/zero"}, "processor image /dev/zero is not a regular file"},
        {{"--rig", "mcu", "--write-image", (notAFolder / "ref.051").string()}, "cannot write"},
        // Reference files go to a regular file or a new path, never over what kkmsim reads.
        {{"--rig", "mcu", "--image", image.string(), "--write-image", image.string()},
         "is the same file as the processor image"},
        {{"--rig", "mcu", "--write-image", fifo.string()}, "is not a regular file"},
        {{"--rig", "rom", "--write-xdata", folder.string()}, "is a folder, not a file"},
        // The trace is cut to nothing before the inputs are read: never over one of them.
        {{"--rig", "mcu", "--image", image.string(), "--trace", image.string()},
         "trace file " + image.string() + ": it is the same file as the processor image"},
    };
    // Every case must print no serving line, exit with 2 and leave one short, printable error
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Kkmsim sim(c.args);
        EXPECT_EQ(sim.FirstLine(), "");
        EXPECT_EQ(sim.Wait(10000), 2);
        const auto err = sim.AllErrors();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // The first newline must be the last character, so the message is exactly one line; an
        // empty message also passes this check but fails the search for c.says.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_LT(err.size(), 300u) << err;
        // Control characters before the final newline are counted; where char is signed, bytes
        // above 7Fh are negative and not counted here.
        EXPECT_EQ(std::count_if(err.begin(), err.end() - 1, [](char ch) { return ch >= 0 && ch < 0x20; }), 0) << err;
    }
    // After all cases: the adapter link unchanged, the image not truncated and the FIFO still a
    // FIFO.
    EXPECT_EQ(std::filesystem::read_symlink(adapter), "/dev/ttyUSB7");
    EXPECT_EQ(std::filesystem::file_size(image), 5000u) << "the image read was cut";
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove(adapter);
}

TEST(Kkmsim, LeavesTheLinkOfARunningKkmsimAndReplacesAStaleOne)
{
    Kkmsim first(Args(61, {"--fast"}));
    ASSERT_TRUE(first.Serving()) << first.Errors();
    const auto served = std::filesystem::read_symlink(PortLink(61));

    // A second kkmsim on the same COM must refuse with exit 2, naming the first one's process and
    // device, while the first keeps serving.
    Kkmsim second(Args(61, {"--fast"}));
    EXPECT_EQ(second.FirstLine(), "");
    EXPECT_EQ(second.Wait(10000), 2);
    const auto err = second.AllErrors();
    EXPECT_NE(err.find("running kkmsim (process "), std::string::npos) << err;
    EXPECT_NE(err.find(served.string()), std::string::npos) << err;
    EXPECT_EQ(std::filesystem::read_symlink(PortLink(61)), served) << "the link was taken over";
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(first.Stop(), 0);

    // A link left pointing at a pseudo-terminal that is gone is taken.
    std::filesystem::remove(PortLink(61));
    // A link to a pseudo-terminal that does not exist counts as stale, and the new kkmsim takes it
    // over.
    std::filesystem::create_symlink("/dev/pts/987654", PortLink(61));
    Kkmsim third(Args(61, {"--fast"}));
    EXPECT_TRUE(third.Serving()) << third.Errors();
    EXPECT_EQ(std::filesystem::read_symlink(PortLink(61)), third.Slave());
}

// Line conditions a test sets while kkmsim serves (--control).

// Opens the ports/COMn link as a plain descriptor that only watches the line.
int OpenWatcher(int com)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal and O_NONBLOCK
    // lets read return at once; -1 means the open failed.
    return ::open(PortLink(com).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

TEST(KkmsimControl, UnplugHangsUpTheProgramAndPlugBringsTheSameUnitBack)
{
    Kkmsim sim(Args(51, {"--fast", "--control"}));
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    const std::string first = sim.Slave();
    const int watcher = OpenWatcher(51);
    ASSERT_GE(watcher, 0);
    TMicroController link;
    link.PortNumber = 51;
    ASSERT_TRUE(link.Open()) << link.LastOpenError();
    EXPECT_TRUE(link.WriteByte(0x4321, 0x9E));

    // Send hands the command to kkmsim's control channel and true means it was acknowledged;
    // LastReply holds the acknowledgement text.
    ASSERT_TRUE(sim.Send("unplug"));
    EXPECT_EQ(sim.LastReply(), "kkmsim: unplugged");
    pollfd p{watcher, POLLIN, 0};
    // The watcher must see the hang-up within 2 s of unplugging.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP) << p.revents;
    // A hung-up terminal reads as its end (or EIO), never as "nothing yet" (EAGAIN).
    uint8_t byte = 0;
    const ssize_t n = read(watcher, &byte, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << std::strerror(errno);
    close(watcher);
    // The program's own serial layer gives up at once instead of waiting or looping.
    uint8_t v = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // With the line hung up, ReadByte must fail within 2 s.
    EXPECT_FALSE(link.ReadByte(0x4321, v));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    link.Close();
    EXPECT_EQ(std::filesystem::read_symlink(PortLink(51)), first) << "the link stays behind";
    std::string error;
    // While unplugged the link still exists, but opening COM51 through it fails.
    EXPECT_EQ(OpenCom(51, error), nullptr) << "nothing answers at the link while unplugged";

    ASSERT_TRUE(sim.Send("plug"));
    // After plug the link points at the slave kkmsim now reports, read again from sim.Slave().
    EXPECT_EQ(sim.LastReply(), "kkmsim: plugged " + sim.Slave());
    EXPECT_EQ(std::filesystem::read_symlink(PortLink(51)), sim.Slave());
    TMicroController again;
    again.PortNumber = 51;
    ASSERT_TRUE(again.Open()) << again.LastOpenError();
    ASSERT_TRUE(again.ReadByte(0x4321, v));
    EXPECT_EQ(v, 0x9E) << "the unit kept its memory: the register powers it, not the adapter";
    again.Close();
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PortLink(51)))) << "link removed at exit";
}

// One round trip with the monitor: the wake-up zeros and a ROM page read;
// what came back within ms (01h and the page when all is well).
std::vector<uint8_t> ReadRomPageRaw(platform::SerialPort& port, uint8_t page, int ms)
{
    // Both directions are purged first so bytes of an earlier exchange are not taken as this
    // reply; three zero bytes go ahead of the sealed packet, and 257 bytes are awaited.
    auto packet = ConstUnit::ReadRomPagePacket;
    packet[ConstUnit::at::RomPage] = page;
    common::SealPacket(packet);
    port.Purge(true, true);
    std::vector<uint8_t> bytes(3, 0x00);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    port.Write(bytes);
    return Receive(port, 257, ms);
}

// In fast mode and at wire pace.
class KkmsimCondition : public testing::TestWithParam<bool> {};

TEST_P(KkmsimCondition, EachOnOneRoundTrip)
{
    std::vector<std::string> options = {"--control"};
    // The parameter picks fast mode when true and wire pace when false.
    if (GetParam()) options.push_back("--fast");
    Kkmsim sim(Args(52, options));
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    sim::CodeMemory rom{};
    sim::FillDefaultRom(rom);
    // A good reply is 01h followed by ROM bytes C700h through C7FFh, 257 bytes in all.
    std::vector<uint8_t> page = {0x01};
    page.insert(page.end(), rom.begin() + 0xC700, rom.begin() + 0xC800);
    std::string error;
    auto port = OpenCom(52, error);
    ASSERT_NE(port, nullptr) << error;

    enum class Reply { Page, Nothing, WrongBytes };
    struct Case {
        const char* command;
        int programBaud;
        Reply reply;
        int atLeastMs = 0;
    };
    const Case cases[] = {
        {"healthy", 9600, Reply::Page},       {"silent", 9600, Reply::Nothing}, {"garbage", 9600, Reply::WrongBytes},
        {"speed 4800", 9600, Reply::Nothing},  // the unit hears garbage and does not answer
        {"speed 4800", 4800, Reply::Page},     // a program at the unit's new speed is understood
        {"slow 400", 9600, Reply::Page, 400}, {"healthy", 9600, Reply::Page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " at " + std::to_string(c.programBaud));
        // healthy is sent before every case; the test relies on it undoing the previous condition,
        // for example the speed 4800 before slow 400 is answered at 9600.
        ASSERT_TRUE(sim.Send("healthy"));
        ASSERT_TRUE(sim.Send(c.command));
        EXPECT_EQ(sim.LastReply(), std::string("kkmsim: ") + c.command);
        ASSERT_TRUE(port->SetBaudRate(c.programBaud));
        const auto t0 = std::chrono::steady_clock::now();
        // Cases that expect nothing wait only 600 ms to keep the run short; the others get 3 s,
        // which also covers wire pace.
        const auto got = ReadRomPageRaw(*port, 0xC7, c.reply == Reply::Nothing ? 600 : 3000);
        const auto took = std::chrono::steady_clock::now() - t0;
        switch (c.reply) {
        case Reply::Page: EXPECT_EQ(got, page); break;
        case Reply::Nothing: EXPECT_TRUE(got.empty()) << got.size() << " bytes"; break;
        case Reply::WrongBytes:
            // garbage must keep the reply's length while changing every byte of it.
            ASSERT_EQ(got.size(), page.size()) << "the right length";
            for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i], page[i]) << "byte " << i;
            break;
        }
        // atLeastMs is 0 except for slow 400, whose round trip must take at least 400 ms.
        EXPECT_GE(took, std::chrono::milliseconds(c.atLeastMs));
    }
    // A refused command gets no acknowledgement within 1000 ms, and the reason appears on kkmsim's
    // error output.
    EXPECT_FALSE(sim.Send("speed fast", 1000)) << "a refused command is not acknowledged";
    EXPECT_NE(sim.Errors().find("kkmsim: control: bad speed 'fast'"), std::string::npos);
}

// The parameter names the instances Fast and WirePace in the test output.
INSTANTIATE_TEST_SUITE_P(Kkmsim, KkmsimCondition, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Fast" : "WirePace"; });

// Drops what the stream sent before the last command: bytes written just
// before its acknowledgement may still be on their way through the terminal.
void Settle(platform::SerialPort& port)
{
    // The 50 ms pause lets bytes already in the terminal arrive, then only the receive side is
    // purged.
    usleep(50000);
    port.Purge(true, false);
}

TEST(KkmsimControl, ProcessorStreamComesGarbledThenFallsSilentThenWhole)
{
    Kkmsim sim(Args(53, {"--rig", "mcu", "--cpu", "pv", "--control"}));
    // Without --fast the stream runs at wire pace, and without --image-seed the test expects the
    // image of seed 1.
    ASSERT_TRUE(sim.Serving()) << sim.FirstLine() << sim.Errors();
    const auto image = ImageBytes(sim::GenerateProcessorImage(1));
    std::string error;
    auto port = OpenCom(53, error);
    ASSERT_NE(port, nullptr) << error;
    ASSERT_GE(Receive(*port, 100, 2000).size(), 100u) << "the stream flows";
    ASSERT_TRUE(sim.Send("garbage"));
    Settle(*port);
    const auto garbled = Receive(*port, 200, 2000);
    ASSERT_GE(garbled.size(), 200u) << "bytes at wire pace";
    // A negative offset means the garbled bytes are not a contiguous run of the image.
    EXPECT_LT(StreamOffset(image, garbled), 0) << "but not the image";
    ASSERT_TRUE(sim.Send("silent"));
    Settle(*port);
    EXPECT_TRUE(Receive(*port, 1, 300).empty()) << "the stream no longer reaches the line";
    ASSERT_TRUE(sim.Send("healthy"));
    Settle(*port);
    const auto whole = Receive(*port, 200, 2000);
    ASSERT_GE(whole.size(), 200u);
    // After healthy the stream must again be a run of the image, at whatever offset it has
    // reached.
    EXPECT_GE(StreamOffset(image, whole), 0);
}

}  // namespace
