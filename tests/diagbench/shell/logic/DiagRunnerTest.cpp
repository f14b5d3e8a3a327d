// The eight tests and the run rules against a scripted monitor on a virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/link/CommandPacket.h"
#include "diagbench/link/ConstUnit.h"
#include "diagbench/shell/DiagRunner.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/diagbench/shell/common/RecorderWindow.h"
#include "tests/diagbench/shell/common/ScriptedUnit.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VirtualClock.h"

using namespace diagbench;
using namespace testkit;

namespace {

// Everything one run needs, wired together.
struct Bench : ScriptedUnit {
    // The runner uses the inherited link and clock, plus the given settings source or the bench's
    // own fixed settings. settings and window are declared before runner, so they exist when the
    // runner is built. A given source must outlive the Bench.
    explicit Bench(const SettingsSource* source = nullptr) : runner(link, source ? *source : settings, window, clock) {}
    FixedSettings settings;
    RecorderWindow window;
    DiagRunner runner;

    // Returns the baud rates set on the scripted line, in the order they were set.
    std::vector<int> Bauds() const
    {
        std::vector<int> out;
        for (const auto& e : line.events)
            if (e.kind == testkit::LineEvent::SetBaud) out.push_back(e.baud);
        return out;
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> out;
        for (const auto& r : window.rows) out.push_back(r.caption);
        return out;
    }
};

// A ROM image (pages 20h..FFh) whose byte sum is exactly target.
std::function<uint8_t(uint8_t, int)> RomWithSum(uint32_t target)
{
    // For example, target 1A2Bh = 6699 = 26 × 255 + 69. So bytes 0 to 25 are FFh, byte 26 is 69,
    // and the rest are 0. For 10000h = 65536 = 257 × 255 + 1, 257 bytes are FFh and one byte is 1.
    return [target](uint8_t page, int offset) -> uint8_t {
        // The index counts bytes from page 20h, offset 0.
        const uint32_t index = (page - 0x20u) * 256u + static_cast<uint32_t>(offset);
        if (index < target / 255) return 0xFF;
        return index == target / 255 ? static_cast<uint8_t>(target % 255) : 0;
    };
}

const std::vector<std::string> kAllCaptions = {
    "Тест RS232 ...",
    "Тест ОЗУ ...",
    "Тест ПЗУ ...",
    "Тест ЭЖ (DD3) ...",
    "Тест микросхемы таймера (DD4) ...",
    "Тест связи с БФП ...",
    "Тест индикатора ...",
    "Тест звукового сигнала ...",
};

// With a unit that answers and a matching ROM sum, running all tests gives eight green "Ok" rows,
// each with progress at its maximum. The window is cleared once at the start. The port is opened
// once, and the ROM is read from page 20h through FFh. The run ends with the controls enabled and
// the link closed.
TEST(DiagRunnerTest, RunAllWithAGoodUnitGivesEightGreenRowsAndEndsIdle)
{
    Bench b;
    b.monitor.rom = RomWithSum(0x1A2B);
    b.settings.crc = "1A2B";
    b.settings.port = 3;
    b.runner.GoAll();

    EXPECT_EQ(b.Captions(), kAllCaptions);
    // The maxima follow the caption order. The ROM's 224 is one step per page from 20h to FFh.
    const int maxima[] = {2, 6, 224, 4, 10, 2, 96, 10};
    for (size_t i = 0; i < b.window.rows.size(); ++i) {
        SCOPED_TRACE(kAllCaptions[i]);
        const auto& r = b.window.rows[i];
        EXPECT_EQ(r.result, "Ok");
        EXPECT_EQ(r.colour, kOkColour);
        EXPECT_EQ(r.maximum, maxima[i]);
        EXPECT_EQ(r.progress, maxima[i]);
        // Only the running test's button is enabled while it runs.
        for (int k = 0; k < kTestCount; ++k) EXPECT_EQ(b.window.buttonsAtRow[i][k], k == static_cast<int>(i));
    }
    EXPECT_EQ(b.window.clears, 1);
    EXPECT_TRUE(b.window.controlsEnabled);
    EXPECT_FALSE(b.link.IsOpen());
    EXPECT_EQ(b.openedPorts, std::vector<int>{3}) << "one opening, by the RS-232 test, for the whole run";
    EXPECT_EQ(b.monitor.romPages.size(), 224u);
    EXPECT_EQ(b.monitor.romPages.front(), 0x20);
    EXPECT_EQ(b.monitor.romPages.back(), 0xFF);
}

// Each verdict case runs one test from its tool-bar button on a fresh bench.
struct VerdictCase {
    const char* name;
    TestId test;
    std::function<void(Bench&)> setup;
    const char* verdict;
    std::function<void(const Bench&)> check = nullptr;
};

TEST(DiagRunnerTest, Verdicts)
{
    // Builds a setup that gives the monitor two RAM results, one for each range it checks.
    auto ram = [](std::array<uint8_t, 6> first, std::array<uint8_t, 6> second) {
        return [=](Bench& b) { b.monitor.ramResults = {first, second}; };
    };
    // Checks how many RAM test commands reached the monitor: 1 means the second range was skipped.
    auto ramCommands = [](int n) { return [n](const Bench& b) { EXPECT_EQ(b.monitor.ramTests, n); }; };
    auto journal = [](std::array<uint8_t, 4> r) { return [=](Bench& b) { b.monitor.journal = r; }; };
    auto secondsRead = [](uint8_t s) { return [=](Bench& b) { b.monitor.seconds = s; }; };
    auto rom = [](uint32_t sum, const char* crc) {
        return [=](Bench& b) {
            b.monitor.rom = RomWithSum(sum);
            b.settings.crc = crc;
        };
    };
    const VerdictCase cases[] = {
        {"RAM first range byte 0 = 1 is a fault, second range skipped", TestId::Ram,
         ram({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}), kVerdictFault, ramCommands(1)},
        {"RAM byte 0 = 0 leads on, second all 1", TestId::Ram, ram({0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}), kVerdictOk,
         ramCommands(2)},
        {"RAM byte 0 = 2 leads on", TestId::Ram, ram({2, 9, 9, 9, 9, 9}, {1, 1, 1, 1, 1, 1}), kVerdictOk,
         ramCommands(2)},
        {"RAM second range 1,1,1,1,1,0", TestId::Ram, ram({0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 0}), kVerdictFault,
         ramCommands(2)},
        {"journal 2,2,2,2", TestId::Em, journal({2, 2, 2, 2}), kVerdictOk},
        {"journal 2,2,2,1", TestId::Em, journal({2, 2, 2, 1}), kVerdictFault},
        {"clock 09", TestId::Timer, secondsRead(0x09), kVerdictOk},
        {"clock 10", TestId::Timer, secondsRead(0x10), kVerdictOk},
        {"clock 11", TestId::Timer, secondsRead(0x11), kVerdictOk},
        {"clock 08", TestId::Timer, secondsRead(0x08), kVerdictFault},
        {"clock 12", TestId::Timer, secondsRead(0x12), kVerdictFault},
        {"clock write refused: no ten-second wait, no read", TestId::Timer,
         [](Bench& b) { b.monitor.clockWriteStatus = 0x03; }, kVerdictFault,
         [](const Bench& b) {
             EXPECT_EQ(b.window.rows.back().progress, 0);
             EXPECT_TRUE(b.monitor.clockReads.empty());
             // The clock read is allowed only after a successful write, and a refused write skips
             // the long wait. The virtual clock slept for less than 1000.
             EXPECT_LT(b.clock.Slept(), 1000u);
         }},
        {"clock read refused", TestId::Timer, [](Bench& b) { b.monitor.clockReadStatus = 0x02; }, kVerdictFault},
        {"CRC 1A2B", TestId::Rom, rom(0x1A2B, "1A2B"), kVerdictOk},
        {"CRC 1a2b", TestId::Rom, rom(0x1A2B, "1a2b"), kVerdictOk},
        {"CRC 11A2B: only the low 16 bits count", TestId::Rom, rom(0x1A2B, "11A2B"), kVerdictOk},
        {"CRC 1A2C", TestId::Rom, rom(0x1A2B, "1A2C"), kVerdictFault},
        {"default CRC 0, sum 65536", TestId::Rom, rom(0x10000, "0"), kVerdictOk},
        {"default CRC 0, sum 1A2B", TestId::Rom, rom(0x1A2B, "0"), kVerdictFault},
        {"hand-edited CRC G1 does not read as 0", TestId::Rom, rom(0, "G1"), kVerdictFault},
        {"empty CRC never matches, not even a zero sum", TestId::Rom, rom(0, ""), kVerdictFault},
        {"CRC with a blank inside", TestId::Rom, rom(1, "1 A"), kVerdictFault},
        {"fiscal memory answered", TestId::Bfp, [](Bench&) {}, kVerdictOk},
        {"fiscal memory acknowledges but does not announce data", TestId::Bfp,
         [](Bench& b) { b.monitor.fiscalStatus = 0x03; }, kVerdictFault},
        {"indicator", TestId::Ind, [](Bench&) {}, kVerdictOk},
        {"sound", TestId::Sound, [](Bench&) {}, kVerdictOk, [](const Bench& b) { EXPECT_EQ(b.monitor.beeps, 10); }},
    };
    // A fresh Bench for each case keeps scripted state from one case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.setup(b);
        b.runner.SingleTest(c.test);
        ASSERT_EQ(b.window.rows.size(), 1u);
        EXPECT_EQ(b.window.rows[0].result, c.verdict);
        // Only "Ok" is drawn in the OK colour. Every other verdict gets the fault colour.
        EXPECT_EQ(b.window.rows[0].colour, std::string(c.verdict) == kVerdictOk ? kOkColour : kFaultColour);
        EXPECT_TRUE(b.window.controlsEnabled);
        EXPECT_FALSE(b.link.IsOpen());
        if (c.check) c.check(b);
    }
}

// The clock packets for register 0 (and value 0), as the link must send them.
std::vector<std::vector<uint8_t>> ClockPackets(bool v17)
{
    // Takes its own copy of the packet template and zeroes the register and, where there is one,
    // the value field, then seals it. A valueAt of 0 means the packet has no value field, as with
    // the read packets.
    auto sealed = [](auto packet, size_t valueAt) {
        packet[ConstUnit::at::ClockRegister] = 0;
        if (valueAt) packet[valueAt] = 0;
        common::SealPacket(packet);
        return std::vector<uint8_t>(packet.begin(), packet.end());
    };
    if (v17)
        return {sealed(ConstUnit::WriteClockV17Packet, ConstUnit::at::ClockValue),
                sealed(ConstUnit::ReadClockV17Packet, 0)};
    return {sealed(ConstUnit::WriteClockPacket, ConstUnit::at::ClockValue), sealed(ConstUnit::ReadClockPacket, 0)};
}

// Variant 0 must use the V17 clock write and read packets, and variants 1 and 2 the plain ones.
TEST(DiagRunnerTest, TheClockCommandsFollowTheBoardVariant)
{
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(model);
        Bench b;
        b.settings.model = model;
        b.runner.SingleTest(TestId::Timer);
        ASSERT_EQ(b.monitor.clockWrites.size(), 1u);
        ASSERT_EQ(b.monitor.clockReads.size(), 1u);
        EXPECT_EQ(b.monitor.clockWrites[0], ClockPackets(model == 0)[0]);
        EXPECT_EQ(b.monitor.clockReads[0], ClockPackets(model == 0)[1]);
    }
}

// A hand-edited board variant out of range reads as the default, ЗЕРНИК-7К,
// like one that is not a number: the test talks to the clock with its commands.
TEST(DiagRunnerTest, AnUnknownBoardVariantInTheFileMeansTheDefaultBoard)
{
    // Each stored value is written to a real file in a scratch directory, and the file reports the
    // default model. A runner reading that file then talks to the clock with the default board's
    // packets and gets "Ok".
    const ScratchDir dir("diag-model");
    BenchSettings file(dir / "Benchset.ini");
    for (const char* stored : {"7", "-1", "x"}) {
        SCOPED_TRACE(stored);
        std::ofstream(file.Path(), std::ios::binary)
            << "[\xCE\xE1\xF9\xE8\xE5]\r\n\xCC\xEE\xE4\xE5\xEB\xFC\xCA\xCA\xCC=" << stored << "\r\n";
        EXPECT_EQ(file.Model(), kModelK);
        Bench b(&file);
        b.runner.SingleTest(TestId::Timer);
        ASSERT_EQ(b.monitor.clockWrites.size(), 1u);
        EXPECT_EQ(b.monitor.clockWrites[0], ClockPackets(false)[0]) << "clock line P1.6, not P3.2";
        EXPECT_EQ(b.window.rows[0].result, kVerdictOk);
    }
}

// The monitor goes silent from page 80h, in the middle of the ROM test. The run stops there, so
// only the first three rows exist and the journal test never starts. The ROM row gets the no-link
// verdict, and the controls are enabled again with the link closed.
TEST(DiagRunnerTest, RunAllStopsAtTheFirstFailedExchange)
{
    Bench b;
    b.monitor.silentFromRomPage = 0x80;
    b.runner.GoAll();

    ASSERT_EQ(b.Captions(), std::vector<std::string>(kAllCaptions.begin(), kAllCaptions.begin() + 3));
    const auto& rom = b.window.rows[2];
    // 80h − 20h = 96 pages were answered before the silent one.
    EXPECT_EQ(rom.progress, 96);
    EXPECT_EQ(rom.maximum, 224);
    EXPECT_EQ(rom.result, kVerdictNoLink) << "written by the run, not by the test";
    EXPECT_EQ(rom.colour, kFaultColour);
    EXPECT_EQ(b.monitor.journalTests, 0);
    EXPECT_TRUE(b.window.controlsEnabled);
    EXPECT_FALSE(b.link.IsOpen());
}

// When the port will not open, or opens but the unit stays silent, the RS-232 row keeps its own
// fault verdict and is the only row. No baud rate is set when the port fails to open. Otherwise
// 9600 and then 10416 are tried. The row's reason tells the two cases apart.
TEST(DiagRunnerTest, RunAllWithoutADeviceLeavesOneFaultRow)
{
    for (bool portMissing : {true, false}) {
        SCOPED_TRACE(portMissing ? "no port" : "silent device");
        Bench b;
        b.line.refuseOpen = portMissing;
        b.monitor.silent = true;
        b.runner.GoAll();
        ASSERT_EQ(b.window.rows.size(), 1u);
        EXPECT_EQ(b.window.rows[0].result, kVerdictFault) << "the RS-232 test's own verdict stands";
        EXPECT_EQ(b.window.rows[0].colour, kFaultColour);
        EXPECT_EQ(b.Bauds(), portMissing ? std::vector<int>{} : (std::vector<int>{9600, 10416}));
        EXPECT_TRUE(b.window.controlsEnabled);
        EXPECT_FALSE(b.link.IsOpen());
        // The reason tells a port that did not open from a unit that did not answer.
        const std::string& reason = b.window.rows[0].reason;
        if (portMissing) {
            EXPECT_EQ(reason.rfind("COM1: ", 0), 0u) << reason;
            EXPECT_NE(reason.find("No such file or directory"), std::string::npos)
                << "the line's own reason: " << reason;
        } else {
            EXPECT_NE(reason.find("COM1 открыт, но блок управления не отвечает ни на 9600, ни на 10416 бод"),
                      std::string::npos)
                << reason;
        }
    }
}

// A unit whose line runs at 10416 behind an adapter that rounds that rate:
// the row says the adapter is why, not only that the unit is silent.
TEST(DiagRunnerTest, AnAdapterThatRounds10416IsNamedAsTheReason)
{
    Bench b;
    b.monitor.baud = 10416;
    // The scripted driver turns a request for 10416 into 14400, so the unit running at 10416 is
    // never reached.
    b.line.driverRate = [](int baud) { return baud == 10416 ? 14400 : baud; };
    b.runner.GoAll();
    ASSERT_EQ(b.window.rows.size(), 1u);
    EXPECT_EQ(b.window.rows[0].result, kVerdictFault);
    const std::string& reason = b.window.rows[0].reason;
    EXPECT_NE(reason.find("Адаптер не умеет 10416 бод: вместо них он установил 14400 бод"), std::string::npos)
        << reason;
}

// A single test with no link gets the no-link verdict on its own row. It opens the port named in
// the settings.
TEST(DiagRunnerTest, ASingleTestWithoutLinkShowsNoLinkOnItsRow)
{
    Bench b;
    b.line.refuseOpen = true;
    b.settings.port = 4;
    b.runner.SingleTest(TestId::Sound);
    ASSERT_EQ(b.window.rows.size(), 1u);
    EXPECT_EQ(b.window.rows[0].caption, "Тест звукового сигнала ...");
    EXPECT_EQ(b.window.rows[0].result, kVerdictNoLink);
    EXPECT_EQ(b.window.rows[0].colour, kFaultColour);
    EXPECT_EQ(b.openedPorts, std::vector<int>{4}) << "the port comes from the settings";
    EXPECT_TRUE(b.window.controlsEnabled);
}

// Once the RS-232 test has found 10416, a later single test keeps that speed. Running all tests
// starts again from 9600.
TEST(DiagRunnerTest, TheSpeedThatWorkedStaysForSingleTestsButRunAllStartsAt9600)
{
    Bench b;
    b.monitor.baud = 10416;
    b.runner.RSTestButton();
    ASSERT_EQ(b.window.rows.size(), 1u);
    EXPECT_EQ(b.window.rows[0].result, kVerdictOk);
    EXPECT_EQ(b.Bauds(), (std::vector<int>{9600, 10416}));
    EXPECT_FALSE(b.link.IsOpen());

    b.runner.SingleTest(TestId::Sound);
    EXPECT_EQ(b.Bauds().back(), 10416);
    EXPECT_EQ(b.window.rows.back().result, kVerdictOk);
    EXPECT_EQ(b.window.rows.size(), 2u) << "single tests add rows below";

    // The event log is cleared, so Bauds() sees only the speeds set by this run.
    b.line.events.clear();
    b.monitor.baud = 9600;
    b.runner.GoAll();
    EXPECT_EQ(b.Bauds().front(), 9600);
    EXPECT_EQ(b.window.rows.size(), 8u);
}

// The indicator test first writes FFh to 8000h, 00h to C000h and 01h to A000h. For the first
// position it then writes FEh through 7Fh to 8000h, in w[3] to w[10]. It ends with a blanking FFh,
// after 96 writes to 8000h that are not FFh.
TEST(DiagRunnerTest, TheIndicatorLightsEverySegmentInTurnAndEndsBlank)
{
    Bench b;
    b.runner.SingleTest(TestId::Ind);
    const auto& w = b.monitor.byteWrites;
    ASSERT_EQ(w.size(), 12u + 2u + 12u + 96u + 1u);
    using W = std::pair<uint16_t, uint8_t>;
    EXPECT_EQ(w[0], W(0x8000, 0xFF));
    EXPECT_EQ(w[1], W(0xC000, 0x00));
    EXPECT_EQ(w[2], W(0xA000, 0x01));
    EXPECT_EQ(w[3], W(0x8000, 0xFE));
    EXPECT_EQ(w[10], W(0x8000, 0x7F));
    // Position 9: positions 1..8 off, then the first select bit of C000h.
    const size_t p9 = 11 + 7 * 10;
    EXPECT_EQ(w[p9], W(0x8000, 0xFF));
    EXPECT_EQ(w[p9 + 1], W(0xA000, 0x00));
    EXPECT_EQ(w[p9 + 2], W(0xC000, 0x01));
    EXPECT_EQ(w[w.size() - 2], W(0x8000, 0x7F));
    EXPECT_EQ(w.back(), W(0x8000, 0xFF));
    int lit = 0;
    for (const auto& [address, value] : w) lit += address == 0x8000 && value != 0xFF;
    EXPECT_EQ(lit, 96);
}

// The marker button stays enabled during a run-all and events are pumped, so
// its click handler can be called; it must start nothing.
TEST(DiagRunnerTest, AClickOnTheMarkerDuringARunStartsNothing)
{
    Bench b;
    int clicks = 0;
    // RecorderWindow calls betweenSteps whenever the runner pumps events. Two rows means the RAM
    // test is running.
    b.window.betweenSteps = [&] {
        if (b.window.rows.size() == 2) {
            ++clicks;
            b.runner.SingleTest(TestId::Ram);
            b.runner.RSTestButton();
            b.runner.GoAll();
        }
    };
    b.runner.GoAll();
    // Each pumped event tries to start a single test, the RS-232 test and a new run. The unchanged
    // captions, the single clear, the two RAM commands and the one port opening show that none of
    // them started.
    EXPECT_EQ(clicks, 2) << "the RAM test pumps events twice";
    EXPECT_EQ(b.Captions(), kAllCaptions);
    EXPECT_EQ(b.window.clears, 1);
    EXPECT_EQ(b.monitor.ramTests, 2);
    EXPECT_EQ(b.openedPorts.size(), 1u);
    EXPECT_FALSE(b.runner.Busy());
}

// Closing the main window asks the run to stop: it ends at its next step, with
// no verdict made up for the stopped test, the controls enabled and the port closed.
TEST(DiagRunnerTest, AStopRequestEndsTheRunAtItsNextStep)
{
    // The cast assumes that each TestId's value is its row's index in a run, so the stop falls on
    // that test's row.
    for (TestId stopIn : {TestId::Timer, TestId::Ind, TestId::Rom}) {
        SCOPED_TRACE(static_cast<int>(stopIn));
        Bench b;
        b.window.betweenSteps = [&] {
            const auto& rows = b.window.rows;
            // The stop is requested as soon as the chosen test's row has reached progress 3.
            if (rows.size() == static_cast<size_t>(stopIn) + 1 && rows.back().progress == 3) b.runner.RequestStop();
        };
        b.runner.GoAll();
        ASSERT_EQ(b.window.rows.size(), static_cast<size_t>(stopIn) + 1);
        EXPECT_EQ(b.window.rows.back().progress, 3) << "nothing more after the stop";
        EXPECT_EQ(b.window.rows.back().result, "");
        EXPECT_TRUE(b.window.controlsEnabled);
        EXPECT_FALSE(b.link.IsOpen());
        EXPECT_FALSE(b.runner.Busy());
    }
    // A stop asked for while idle does not spoil the next run.
    Bench b;
    // An early stop is not kept for later, so the single test that follows still reaches "Ok".
    b.runner.RequestStop();
    b.runner.SingleTest(TestId::Sound);
    EXPECT_EQ(b.window.rows[0].result, kVerdictOk);
}

// With no file, the settings give port 1, checksum "0" and the default model. Store returns a
// result that is true on success and carries a reason otherwise. It writes the header and the
// three keys in order with CR LF line ends, and the getters then return the new values.
TEST(BenchSettingsTest, StoreWritesTheThreeKeysInOrder)
{
    const ScratchDir dir("bench-store");
    BenchSettings file(dir / "Benchset.ini");
    EXPECT_EQ(file.Port(), 1);
    EXPECT_EQ(file.CrcText(), "0");
    EXPECT_EQ(file.Model(), kModelK);
    const auto stored = file.Store(2, "0A1F", 2);
    ASSERT_TRUE(stored) << stored.reason();
    std::ifstream in(file.Path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, "[\xCE\xE1\xF9\xE8\xE5]\r\n\xCF\xEE\xF0\xF2=2\r\nCRC=0A1F\r\n"
                     "\xCC\xEE\xE4\xE5\xEB\xFC\xCA\xCA\xCC=2\r\n");
    EXPECT_EQ(file.Port(), 2);
    EXPECT_EQ(file.CrcText(), "0A1F");
}

}  // namespace
