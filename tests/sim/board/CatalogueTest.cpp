// Every packet the PC program sends, built by its own link, answered by the
// simulated unit as the program expects, on healthy and faulty boards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/sim/board/Harness.h"
#include "tests/support/ScratchDir.h"

namespace {

using testkit::Gauge;
using testkit::Unit;

// setup may be null, which leaves the scenario at its defaults; name also becomes the
// parameterised test's name.
struct Case {
    const char* name;
    std::function<void(sim::Scenario&)> setup;
    std::function<void(Unit&)> check;
};

void Setting(sim::Scenario& s, const char* key, const char* value)
{
    // The assert only leaves this helper, so a failed setting does not stop the setup lambda that
    // called it.
    ASSERT_EQ(sim::ApplySetting(s, key, value).reason(), "");
}

// Calls one page-returning member of the link through a member pointer. A failed call is reported
// but the buffer is still returned, filled with zeros.
std::array<uint8_t, 256> Page(Unit& u, bool (TMicroController::*read)(uint8_t, std::span<uint8_t, 256>), uint8_t page)
{
    std::array<uint8_t, 256> buf{};
    EXPECT_TRUE((u.link.*read)(page, buf)) << "page " << int(page);
    return buf;
}

// The link returns at the acknowledgement, before the fragment has run.
void Settle(Unit& u)
{
    // Five milliseconds on the line's clock let the unit run the fragment before the board state
    // is inspected.
    u.line.Sleep(5);
}

uint8_t Bcd(int v)
{
    // Packs a value 0..99 as two decimal digits, for example 10 becomes 10h.
    return static_cast<uint8_t>(v / 10 << 4 | v % 10);
}

const Case kCases[] = {
    {"WritePinDrivesTheLatch", nullptr,
     [](Unit& u) {
         ASSERT_TRUE(u.link.WritePin(1, 3, false));
         Settle(u);
         // Writing pin 3 of port 1 low clears bit 3 of the latch: FFh becomes F7h.
         EXPECT_EQ(u.board().PortLatch(1), 0xF7);
         ASSERT_TRUE(u.link.WritePin(1, 3, true));
         Settle(u);
         EXPECT_EQ(u.board().PortLatch(1), 0xFF);
         ASSERT_TRUE(u.link.WritePin(3, 3, false));  // B_PRN
         Settle(u);
         EXPECT_EQ(u.board().PrinterLines(), 0x3F);
     }},
    {"ReadPinSeesLatchAndChips", [](sim::Scenario& s) { Setting(s, "fiscal", "sda-low"); },
     [](Unit& u) {
         // v starts at 9, which no pin returns, so the test sees that ReadPin really wrote the
         // value.
         uint8_t v = 9;
         ASSERT_TRUE(u.link.ReadPin(1, 0, v));
         EXPECT_EQ(v, 1);
         ASSERT_TRUE(u.link.ReadPin(1, 5, v));  // held low by the fault
         EXPECT_EQ(v, 0);
         ASSERT_TRUE(u.link.WritePin(1, 0, false));
         Settle(u);
         ASSERT_TRUE(u.link.ReadPin(1, 0, v));
         EXPECT_EQ(v, 0);
     }},
    {"WriteByteReachesLatchesAndRam", nullptr,
     [](Unit& u) {
         ASSERT_TRUE(u.link.WriteByte(0xA000, 0x04));
         Settle(u);  // position 3
         ASSERT_TRUE(u.link.WriteByte(0x8000, 0xC0));
         Settle(u);  // segments of "0"
         EXPECT_EQ(u.board().Segments()[2], 0xC0);
         EXPECT_EQ(u.board().Segments()[0], 0xFF);
         ASSERT_TRUE(u.link.WriteByte(0xC000, 0x51));
         Settle(u);  // position 9, steppers 0101
         // Positions 3 and 9 are both selected now (bits 2 and 8 give 104h), and position 9 picks
         // up the "0" already latched.
         EXPECT_EQ(u.board().SelectedPositions(), 0x104);
         EXPECT_EQ(u.board().Segments()[8], 0xC0);
         EXPECT_EQ(u.board().Steppers(), 0x5);
         ASSERT_TRUE(u.link.WriteByte(0xE000, 0x3E));
         Settle(u);  // LED 1 lit, CASE_2 and +12_TPU off
         EXPECT_EQ(u.board().LedsLit(), 0x01);
         EXPECT_FALSE(u.board().Case2());
         EXPECT_FALSE(u.board().Tpu12());
         ASSERT_TRUE(u.link.WriteByte(0x4123, 0x5A));
         Settle(u);
         EXPECT_EQ(u.board().RamCell(0x4123), 0x5A);
         uint8_t v = 0;
         ASSERT_TRUE(u.link.ReadByte(0x4123, v));
         EXPECT_EQ(v, 0x5A);
     }},
    {"ReadByteOfKeyboardShowsHeldKey", [](sim::Scenario& s) { Setting(s, "key", "bKZ 0-100"); },
     [](Unit& u) {
         uint8_t v = 0;
         ASSERT_TRUE(u.link.WriteByte(0xA000, 0xF7));
         Settle(u);  // column 4
         ASSERT_TRUE(u.link.ReadByte(0x0000, v));
         // Column 4 is driven by clearing bit 3 (F7h), and the held key pulls bit 5 low.
         EXPECT_EQ(v, 0xDF);
         ASSERT_TRUE(u.link.WriteByte(0xA000, 0xFE));
         Settle(u);  // column 1
         ASSERT_TRUE(u.link.ReadByte(0x0000, v));
         // With only column 1 driven, the key's column is idle and nothing reads low.
         EXPECT_EQ(v, 0xFF);
     }},
    {"RamPagesOnGoodRam", nullptr,
     [](Unit& u) {
         ASSERT_TRUE(u.link.FillRamPage(0x45, 0xA5));
         for (uint8_t b : Page(u, &TMicroController::ReadRamPage, 0x45)) ASSERT_EQ(b, 0xA5);
         std::array<uint8_t, 256> buf{};
         ASSERT_TRUE(u.link.RamPatternPage1(0x46, 0x3C, buf));
         for (uint8_t b : buf) ASSERT_EQ(b, 0x3C);
         buf = Page(u, &TMicroController::RamPatternPage2, 0x47);
         // The second pattern fills each byte with its own offset, so byte i reads i.
         for (int i = 0; i < 256; ++i) ASSERT_EQ(buf[i], i);
     }},
    {"RamPagesOnFaultyRam",
     [](sim::Scenario& s) {
         Setting(s, "ram-stuck", "4610:81:0");
         Setting(s, "ram-alias", "41:40");
     },
     [](Unit& u) {
         std::array<uint8_t, 256> buf{};
         ASSERT_TRUE(u.link.RamPatternPage1(0x46, 0xFF, buf));
         // The fault holds bits 7 and 0 at 0 at 4610h, so FFh reads back 7Eh, while the next cell
         // is unaffected.
         EXPECT_EQ(buf[0x10], 0x7E);
         EXPECT_EQ(buf[0x11], 0xFF);
         ASSERT_TRUE(u.link.FillRamPage(0x41, 0x11));
         ASSERT_TRUE(u.link.FillRamPage(0x40, 0x22));
         // Page 41h aliases 40h, so filling 40h with 22h overwrites what was stored at 41h.
         EXPECT_EQ(Page(u, &TMicroController::ReadRamPage, 0x41)[7], 0x22);  // page 40h wrote over it
     }},
    {"ReadRomPageMatchesTheImage", nullptr,
     [](Unit& u) {
         for (int page : {0x20, 0x9C, 0xFF}) {
             const auto buf = Page(u, &TMicroController::ReadRomPage, static_cast<uint8_t>(page));
             // Each page must match the board's code memory from page*256, for example 9C00h for
             // page 9Ch.
             ASSERT_TRUE(std::equal(buf.begin(), buf.end(), u.board().Code().begin() + page * 256)) << page;
         }
     }},
    {"MonitorRamTestHealthy", nullptr,
     [](Unit& u) {
         Gauge g;
         std::array<uint8_t, 6> r{};
         ASSERT_TRUE(u.link.MonitorRamTest(0x0000, 0x00FF, g, r));
         // The six results are 1 where a check passed. At 0000h no RAM stores the written pattern,
         // so the first check fails.
         EXPECT_NE(r[0], 1);  // no RAM answers at 0000h
         ASSERT_TRUE(u.link.MonitorRamTest(0x4000, 0x5FFF, g, r));
         EXPECT_EQ(r, (std::array<uint8_t, 6>{1, 1, 1, 1, 1, 1}));
     }},
    {"MonitorRamTestFindsStuckBit", [](sim::Scenario& s) { Setting(s, "ram-stuck", "5A01:01:0"); },
     [](Unit& u) {
         Gauge g;
         std::array<uint8_t, 6> r{};
         ASSERT_TRUE(u.link.MonitorRamTest(0x4000, 0x5FFF, g, r));
         EXPECT_EQ(r[0], 1);  // 00h reads back
         EXPECT_EQ(r[1], 0);  // FFh does not
     }},
    {"MonitorRamTestFindsPageAliases",
     [](sim::Scenario& s) {
         Setting(s, "ram-alias", "40:00");
         Setting(s, "ram-alias", "43:42");
     },
     [](Unit& u) {
         Gauge g;
         std::array<uint8_t, 6> r{};
         ASSERT_TRUE(u.link.MonitorRamTest(0x0000, 0x00FF, g, r));
         EXPECT_EQ(r[0], 1);  // RAM answers where the keyboard should
         ASSERT_TRUE(u.link.MonitorRamTest(0x4000, 0x5FFF, g, r));
         // The alias passes the fill checks, but the address-dependent pattern fails where two
         // pages share cells.
         EXPECT_EQ(r[4], 0);  // the address pattern tells the two pages apart
     }},
    {"MonitorRamTestOverride", [](sim::Scenario& s) { Setting(s, "ram-test-result", "4000-5FFF 1 1 0 1 1 1"); },
     [](Unit& u) {
         Gauge g;
         std::array<uint8_t, 6> r{};
         ASSERT_TRUE(u.link.MonitorRamTest(0x4000, 0x5FFF, g, r));
         EXPECT_EQ(r, (std::array<uint8_t, 6>{1, 1, 0, 1, 1, 1}));
     }},
    {"JournalTestSpreadsItsResults", nullptr,
     [](Unit& u) {
         Gauge g;
         std::array<uint8_t, 4> r{};
         const uint32_t start = u.line.TickCount();
         ASSERT_TRUE(u.link.JournalTest(g, r));
         EXPECT_EQ(r, (std::array<uint8_t, 4>{2, 2, 2, 2}));
         // The four results arrive spread over at least 3900 ms of line time, not all at once.
         EXPECT_GE(u.line.TickCount() - start, 3900u);
         // The gauge saw the count grow one byte at a time.
         EXPECT_NE(std::find(g.positions.begin(), g.positions.end(), 2), g.positions.end());
     }},
    {"JournalTestOverride",
     [](sim::Scenario& s) {
         Setting(s, "journal-result", "02 00 02 02");
         Setting(s, "journal-time", "1");
     },
     [](Unit& u) {
         Gauge g;
         std::array<uint8_t, 4> r{};
         ASSERT_TRUE(u.link.JournalTest(g, r));
         EXPECT_EQ(r, (std::array<uint8_t, 4>{2, 0, 2, 2}));
     }},
    {"BeepMakes256Pulses", nullptr,
     [](Unit& u) {
         ASSERT_TRUE(u.link.Beep());
         u.line.Sleep(20);
         EXPECT_EQ(u.board().BuzzerPulses(), 256u);
     }},
    {"FiscalMemoryProbeReadsContents", nullptr,
     [](Unit& u) {
         std::array<uint8_t, 64> buf{};
         bool answered = false;
         ASSERT_TRUE(u.link.FiscalMemoryProbe(0x0000, buf, answered));
         ASSERT_TRUE(answered);
         for (int i = 0; i < 64; ++i) ASSERT_EQ(buf[i], sim::DefaultFiscalByte(static_cast<uint16_t>(i)));
         // The probe reads 64 bytes from its start address, so 12F0h appears at offset 30h of the
         // block read from 12C0h.
         u.board().Fiscal()->Set(0x12F0, 0x77);
         ASSERT_TRUE(u.link.FiscalMemoryProbe(0x12C0, buf, answered));
         EXPECT_EQ(buf[0x30], 0x77);
         EXPECT_EQ(buf[0x31], sim::DefaultFiscalByte(0x12F1));
     }},
    {"FiscalMemoryAbsent", [](sim::Scenario& s) { Setting(s, "fiscal", "absent"); },
     [](Unit& u) {
         std::array<uint8_t, 64> buf{};
         // answered starts true, so the false value must come from the link.
         bool answered = true;
         ASSERT_TRUE(u.link.FiscalMemoryProbe(0, buf, answered));
         EXPECT_FALSE(answered);
     }},
    {"ReadClockGivesTheTime", nullptr,
     [](Unit& u) {
         std::array<uint8_t, 8> buf{};
         bool answered = false;
         ASSERT_TRUE(u.link.ReadClock(0, buf, answered));
         ASSERT_TRUE(answered);
         EXPECT_EQ(buf, (std::array<uint8_t, 8>{0x00, 0x30, 0x10, 0x05, 0x15, 0x03, 0x24, 0x00}));
         ASSERT_TRUE(u.link.ReadClock(4, buf, answered));
         // Reading from register 4 moves the 15h seen at index 4 of the full read to index 0.
         EXPECT_EQ(buf[0], 0x15);  // date first
     }},
    {"ClockCountsSimulatedSeconds", nullptr,
     [](Unit& u) {
         bool answered = false;
         ASSERT_TRUE(u.link.WriteClock(0, 0x00, answered));
         ASSERT_TRUE(answered);
         // 10000 ms on the line's clock moves the chip's seconds from 00h to 10h in BCD.
         u.line.Sleep(10000);
         std::array<uint8_t, 8> buf{};
         ASSERT_TRUE(u.link.ReadClock(0, buf, answered));
         EXPECT_EQ(buf[0], Bcd(10));
         ASSERT_TRUE(u.link.WriteClock(2, 0x07, answered));  // hours
         ASSERT_TRUE(u.link.ReadClock(0, buf, answered));
         EXPECT_EQ(buf[2], 0x07);
     }},
    {"StoppedClockDoesNotCount", [](sim::Scenario& s) { Setting(s, "clock", "stopped"); },
     [](Unit& u) {
         bool answered = false;
         ASSERT_TRUE(u.link.WriteClock(0, 0x00, answered));
         // A stopped clock still answers, but its seconds register keeps the written 00h.
         u.line.Sleep(10000);
         std::array<uint8_t, 8> buf{};
         ASSERT_TRUE(u.link.ReadClock(0, buf, answered));
         ASSERT_TRUE(answered);
         EXPECT_EQ(buf[0], 0x00);
     }},
    {"ClockAbsent", [](sim::Scenario& s) { Setting(s, "clock", "absent"); },
     [](Unit& u) {
         std::array<uint8_t, 8> buf{};
         bool answered = true;
         ASSERT_TRUE(u.link.ReadClock(0, buf, answered));
         EXPECT_FALSE(answered);
     }},
    {"V17ClockOnlyOnItsBoard", [](sim::Scenario& s) { Setting(s, "board", "f17"); },
     [](Unit& u) {
         std::array<uint8_t, 8> buf{};
         bool answered = false;
         ASSERT_TRUE(u.link.ReadClockV17(0, buf, answered));
         EXPECT_TRUE(answered);
         EXPECT_EQ(buf[1], 0x30);
         ASSERT_TRUE(u.link.WriteClockV17(1, 0x45, answered));
         EXPECT_TRUE(answered);
         // On the f17 board the regular clock packet finds nobody on its bus.
         ASSERT_TRUE(u.link.ReadClock(0, buf, answered));  // clock line on P1.6: nobody there
         EXPECT_FALSE(answered);
         ASSERT_TRUE(u.link.ReadClockV17(0, buf, answered));
         EXPECT_EQ(buf[1], 0x45);
     }},
    {"V17PacketsOnTheKBoardGoUnanswered", nullptr,
     [](Unit& u) {
         std::array<uint8_t, 8> buf{};
         bool answered = true;
         ASSERT_TRUE(u.link.ReadClockV17(0, buf, answered));
         EXPECT_FALSE(answered);
         // answered is set back to true so the second call must clear it again itself.
         answered = true;
         ASSERT_TRUE(u.link.WriteClockV17(0, 0, answered));
         EXPECT_FALSE(answered);
     }},
    {"RomImageFromFile",
     [](sim::Scenario& s) {
         // The folder is static so it still exists when the check runs, after this lambda has
         // returned.
         static const testkit::ScratchDir dir("kkmsim-catalogue");
         const auto path = dir / "rom.bin";
         std::ofstream out(path, std::ios::binary);
         // Each byte is the low half of its address XOR the high half. For 9C05h that is 9Ch ^ 05h
         // = 99h, which gives the check below.
         for (int a = 0x2000; a < 0x10000; ++a) out.put(static_cast<char>(a >> 8 ^ a));
         out.close();
         s.rom = path.string();
     },
     [](Unit& u) {
         // The file is removed before any read, so the page must come from the image the unit
         // loaded when it was built.
         std::filesystem::remove(u.scenario.rom);
         const auto buf = Page(u, &TMicroController::ReadRomPage, 0x9C);
         for (int i = 0; i < 256; ++i) ASSERT_EQ(buf[i], static_cast<uint8_t>(0x9C ^ i));
     }},
};

class Catalogue : public ::testing::TestWithParam<Case> {};

TEST_P(Catalogue, AnswersAsThePcExpects)
{
    sim::Scenario scenario;
    if (GetParam().setup) GetParam().setup(scenario);
    Unit u(scenario);
    // The handshake must succeed before any packet case runs; the message shows the link's
    // ErrorCode on failure.
    ASSERT_TRUE(u.link.Open()) << "handshake, ErrorCode " << u.link.ErrorCode;
    GetParam().check(u);
}

INSTANTIATE_TEST_SUITE_P(Packets, Catalogue, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The status byte the bit-banging code sends when the bus is not usable.
struct StatusCase {
    const char* name;
    const char* fiscal;
    uint8_t status;
};

class FiscalStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FiscalStatus, ProbeReportsTheBusState)
{
    sim::Scenario s;
    Setting(s, "fiscal", GetParam().fiscal);
    Unit u(s);
    // The probe packet is sent raw, so the test can see the status byte that the link reports only
    // as answered or not.
    auto packet = ConstUnit::FiscalMemoryProbePacket;
    const auto reply = u.Raw(testkit::Sealed(packet), 400);
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[0], 0x01);
    EXPECT_EQ(reply[1], GetParam().status);
    // Only a present chip (11h) adds 64 data bytes: 01h, status and 64 bytes make 66. Any other
    // status ends the reply at 2 bytes.
    EXPECT_EQ(reply.size(), GetParam().status == 0x11 ? 66u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Bus, FiscalStatus,
                         ::testing::Values(StatusCase{"Present", "present", 0x11},
                                           StatusCase{"DataLineHeldLow", "sda-low", 0x01},
                                           StatusCase{"ClockLineHeldLow", "scl-low", 0x02},
                                           StatusCase{"Absent", "absent", 0x03}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
