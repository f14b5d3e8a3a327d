// The board and its two-wire chips without a processor: the test drives the
// port latches and reads the pins as bit-banging code would.
#include <gtest/gtest.h>

#include "sim/board/Board.h"

namespace {

struct BoardFixture : ::testing::Test {
    // The board reads the time through this lambda on each call, so a test moves simulated time by
    // changing now, even after Make().
    void Make()
    {
        board = std::make_unique<sim::Board>(
            scenario, [this] { return now; }, trace);
    }
    // Converts seconds to board cycles at the scenario's rate; for example, 1.5 s is one and a
    // half times CyclesPerSecond().
    uint64_t Seconds(double s) const { return static_cast<uint64_t>(s * double(scenario.CyclesPerSecond())); }

    sim::Scenario scenario;
    sim::Trace trace{nullptr, 1};
    uint64_t now = 0;
    std::unique_ptr<sim::Board> board;
};

// Master side of a two-wire bus on port 1 pins.
class Master {
public:
    // Pins are bit numbers on port 1. The latch starts at 0xFF, so both lines begin released high.
    Master(sim::Board& b, int scl, int sda) : b_(b), scl_(scl), sda_(sda) {}
    // A start condition is SDA falling while SCL is high, then SCL taken low so data may change.
    void Start() { Set(sda_, 1), Set(scl_, 1), Set(sda_, 0), Set(scl_, 0); }
    // A stop condition is SDA rising while SCL is high, which leaves both lines released.
    void Stop() { Set(sda_, 0), Set(scl_, 1), Set(sda_, 1); }
    bool Write(uint8_t v)
    {
        // Sends the most significant bit first. SDA is set while SCL is low and clocked by one
        // high-low pulse per bit.
        for (int i = 7; i >= 0; --i) Set(sda_, v >> i & 1), Set(scl_, 1), Set(scl_, 0);
        Set(sda_, 1), Set(scl_, 1);
        // The master releases SDA for the ninth clock, and a slave that pulls it low acknowledges,
        // so a low pin means true.
        const bool ack = !Pin(sda_);
        Set(scl_, 0);
        return ack;
    }
    uint8_t Read(bool ack)
    {
        uint8_t v = 0;
        Set(sda_, 1);
        // SDA stays released while eight bits are shifted in, most significant first, each sampled
        // while SCL is high.
        for (int i = 0; i < 8; ++i) Set(scl_, 1), v = static_cast<uint8_t>(v << 1 | Pin(sda_)), Set(scl_, 0);
        // The master drives SDA low on the ninth clock to ask for another byte, or leaves it high
        // before a stop. It then releases SDA again.
        Set(sda_, ack ? 0 : 1), Set(scl_, 1), Set(scl_, 0), Set(sda_, 1);
        return v;
    }

private:
    void Set(int bit, int level)
    {
        // Only the chosen bit changes; the whole latch byte is written to the board so other port
        // 1 lines keep their levels.
        latch_ = static_cast<uint8_t>(level ? latch_ | 1 << bit : latch_ & ~(1 << bit));
        b_.PortLatchWritten(1, latch_);
    }
    // Pins are read through the board with the current latch, so a chip holding the line low shows
    // as 0 even though the latch says 1.
    int Pin(int bit) { return b_.PortPins(1, latch_) >> bit & 1; }
    sim::Board& b_;
    int scl_, sda_;
    uint8_t latch_ = 0xFF;
};

TEST_F(BoardFixture, FiscalMemoryWritesAndKeepsItsPointerAcrossAStop)
{
    Make();
    Master m(*board, 4, 5);
    m.Start();
    // The two bytes after the device byte set the pointer to FFFEh, so 11h lands at FFFEh, 22h at
    // FFFFh and 33h wraps to 0000h.
    ASSERT_TRUE(m.Write(0xA6));
    ASSERT_TRUE(m.Write(0xFF));
    ASSERT_TRUE(m.Write(0xFE));
    ASSERT_TRUE(m.Write(0x11));
    ASSERT_TRUE(m.Write(0x22));
    ASSERT_TRUE(m.Write(0x33));  // wraps to 0000h
    m.Stop();
    EXPECT_EQ(board->Fiscal()->At(0xFFFE), 0x11);
    EXPECT_EQ(board->Fiscal()->At(0x0000), 0x33);

    // This write sets the pointer to FFFFh without data. After the stop, a read starts there, so
    // it gets 22h and then 33h, which shows the pointer was kept.
    m.Start();
    ASSERT_TRUE(m.Write(0xA6));
    ASSERT_TRUE(m.Write(0xFF));
    ASSERT_TRUE(m.Write(0xFF));
    m.Stop();
    m.Start();
    ASSERT_TRUE(m.Write(0xA7));
    EXPECT_EQ(m.Read(true), 0x22);
    EXPECT_EQ(m.Read(false), 0x33);
    m.Stop();
    m.Start();
    EXPECT_FALSE(m.Write(0xD0)) << "the clock chip is on the other bus";
    m.Stop();
}

TEST_F(BoardFixture, ClockChipRollsTheCalendarOver)
{
    Make();
    Master m(*board, 6, 7);
    // set writes register pointer 0 and then the given registers in order, so the list is seconds,
    // minutes, hours, day, date, month, year.
    auto set = [&](std::initializer_list<uint8_t> regs) {
        m.Start();
        ASSERT_TRUE(m.Write(0xD0));
        ASSERT_TRUE(m.Write(0x00));
        for (uint8_t r : regs) ASSERT_TRUE(m.Write(r));
        m.Stop();
    };
    auto read = [&] {
        m.Start();
        EXPECT_TRUE(m.Write(0xD0));
        EXPECT_TRUE(m.Write(0x00));
        // The read sets the pointer with a write and then reads all seven registers, acknowledging
        // every byte but the last.
        m.Start();  // repeated start
        EXPECT_TRUE(m.Write(0xD1));
        std::array<uint8_t, 7> r{};
        for (size_t i = 0; i < r.size(); ++i) r[i] = m.Read(i + 1 < r.size());
        m.Stop();
        return r;
    };
    set({0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99});
    now += Seconds(1.5);
    // From 23:59:59 on 31.12.99, 1.5 s later every field rolls over: day 07h to 01h, date and
    // month to 01h, year to 00h.
    EXPECT_EQ(read(), (std::array<uint8_t, 7>{0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00}));
    set({0x59, 0x59, 0x23, 0x04, 0x28, 0x02, 0x24});
    now += Seconds(1);
    EXPECT_EQ(read()[4], 0x29);  // leap year
    set({0x59, 0x59, 0x23, 0x04, 0x28, 0x02, 0x23});
    now += Seconds(1);
    // In year 23 the date 28.02 rolls over to March 1st, so the month register reads 03h.
    EXPECT_EQ(read()[5], 0x03);
    set({0x80});  // halt bit
    now += Seconds(5);
    // With the halt bit set, 5 s pass and register 0 still reads 80h unchanged.
    EXPECT_EQ(read()[0], 0x80);
}

TEST_F(BoardFixture, KeysAreDownOnlyInTheirTimeSpanAndColumn)
{
    ASSERT_EQ(sim::ApplySetting(scenario, "key", "b2V 1.0-2.0").reason(), "");   // column 2, bit 5
    ASSERT_EQ(sim::ApplySetting(scenario, "key", "bProgon 0-10").reason(), "");  // column 5, bit 7
    Make();
    // 0xFD clears bit 1, driving column 2 low; before the key's span starts the return lines read
    // all high.
    board->XdataWrite(0xA000, 0xFD);
    EXPECT_EQ(board->XdataRead(0x0000), 0xFF);
    now = Seconds(1.5);
    // At 1.5 s, inside 1.0 to 2.0, column 2 is driven and bit 5 reads low: FFh becomes DFh.
    EXPECT_EQ(board->XdataRead(0x0000), 0xDF);
    EXPECT_EQ(board->XdataRead(0x00FF), 0xDF) << "the whole block reads the return lines";
    board->XdataWrite(0xA000, 0xED);  // columns 2 and 5
    // Both keys are in driven columns now, so bits 5 and 7 read low: 5Fh.
    EXPECT_EQ(board->XdataRead(0x0000), 0x5F);
    board->XdataWrite(0xA000, 0xFF);  // no column driven
    EXPECT_EQ(board->XdataRead(0x0000), 0xFF);
    now = Seconds(2.0);
    board->XdataWrite(0xA000, 0xFD);
    // At 2.0 s the span has ended, so the key reads up again.
    EXPECT_EQ(board->XdataRead(0x0000), 0xFF);
}

TEST_F(BoardFixture, IndicatorKeepsWhatEachPositionLastShowed)
{
    Make();
    // Without a selected position the segment byte is not shown on any position; seg[0] ends up
    // with A4h, not F9h.
    board->XdataWrite(0x8000, 0xF9);  // "1" on no position yet
    board->XdataWrite(0xA000, 0x01);
    board->XdataWrite(0x8000, 0xA4);
    board->XdataWrite(0xA000, 0x80);
    board->XdataWrite(0x8000, 0xB0);
    // Position 12 is selected after the last segment write and still takes B0h, so the latest
    // segment byte applies to each newly selected position.
    board->XdataWrite(0xC000, 0x08);  // position 12 joins 8
    const auto& seg = board->Segments();
    EXPECT_EQ(seg[0], 0xA4);
    EXPECT_EQ(seg[7], 0xB0);
    EXPECT_EQ(seg[11], 0xB0);
    EXPECT_EQ(seg[1], 0xFF);
    EXPECT_EQ(board->XdataRead(0x8000), 0xFF) << "latches are write-only";
}

TEST_F(BoardFixture, RamFaultsDecodeAsConfigured)
{
    ASSERT_EQ(sim::ApplySetting(scenario, "ram-stuck", "4123:81:1").reason(), "");
    ASSERT_EQ(sim::ApplySetting(scenario, "ram-alias", "40:00").reason(), "");
    Make();
    board->XdataWrite(0x4123, 0x00);
    // Bits 7 and 0 are held at 1 at 4123h, so writing 00h reads back 81h.
    EXPECT_EQ(board->XdataRead(0x4123), 0x81);
    board->XdataWrite(0x0010, 0x5A);
    // With the alias, the byte written at 0010h also appears at 4010h.
    EXPECT_EQ(board->XdataRead(0x4010), 0x5A);
    EXPECT_EQ(board->XdataRead(0x0010), 0x5A);
    EXPECT_EQ(board->XdataRead(0x0110), 0xFF) << "only page 00h is aliased";
}

TEST_F(BoardFixture, HeldLinesReadLowOnTheirPins)
{
    ASSERT_EQ(sim::ApplySetting(scenario, "board", "f17").reason(), "");
    ASSERT_EQ(sim::ApplySetting(scenario, "clock", "scl-low").reason(), "");
    ASSERT_EQ(sim::ApplySetting(scenario, "fiscal", "sda-low").reason(), "");
    Make();
    EXPECT_EQ(board->PortPins(3, 0xFF), 0xFB);  // P3.2, the f17 clock line
    EXPECT_EQ(board->PortPins(1, 0xFF), 0xDF);  // P1.5
}

TEST(RomImage, DefaultImageHasItsDocumentedChecksum)
{
    // The value-initialised code memory is filled with the built-in image, whose checksum must
    // equal the exported constant.
    sim::CodeMemory code{};
    sim::FillDefaultRom(code);
    EXPECT_EQ(sim::RomChecksum(code), sim::kDefaultRomChecksum);
}

}  // namespace
