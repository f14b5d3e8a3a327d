// The ROM reader link on a scripted line and a virtual clock: the packet of
// each block, the five tries, the line speed around a read, the answers that
// make a try fail.
#include <gtest/gtest.h>

#include "romcheck/link/LibUnit.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;
using testkit::Bytes;
using testkit::LineEvent;

namespace {

// Tests RomLink against a scripted serial line and a fake rig on a virtual clock, so time-outs
// cost no real time. The fixture hands RomLink an opener that routes every port open to the
// scripted line, and SetUp attaches the rig to that line before any test opens a port. The helpers
// read back what the link did: the 31-byte writes taken as packets, the sequence of speed changes,
// and the block buffer to compare with the rig's memory. Tests clear line.events before the step
// they check, so earlier traffic does not count.
class Link : public ::testing::Test {
protected:
    testkit::VirtualClock clock{1000};
    testkit::ScriptedLine line{clock};
    testkit::FakeRomRig rig;
    RomLink link{[this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};

    void SetUp() override { rig.Attach(line); }

    // Only writes of exactly 31 bytes count as packets, the length of the expected packet below;
    // any other write is left out.
    std::vector<Bytes> Packets() const
    {
        std::vector<Bytes> out;
        for (const auto& w : line.Writes())
            if (w.size() == 31) out.push_back(w);
        return out;
    }
    std::vector<int> Speeds() const
    {
        std::vector<int> out;
        for (const auto& e : line.events)
            if (e.kind == LineEvent::SetBaud) out.push_back(e.baud);
        return out;
    }
    Bytes Block(int block) const
    {
        // Block n is bytes n*256 to n*256+255 of the rig's memory, so block 10h starts at address
        // 1000h.
        return Bytes(rig.memory.begin() + block * 256, rig.memory.begin() + block * 256 + 256);
    }
    Bytes Buffer() const { return Bytes(link.BlockBuffer.begin(), link.BlockBuffer.end()); }
};

TEST_F(Link, PacketOfEachBlockCarriesTheBlockAndItsChecksum)
{
    struct Case {
        int block;
        uint8_t checksum;
    };
    ASSERT_TRUE(link.OpenComPort(1));
    // Blocks 00h and FFh are the two ends of the range and 10h lies between; the block number sits
    // at index 4 of the packet and the checksum is its last byte.
    for (const Case c : {Case{0x00, 0x1A}, Case{0x10, 0x2A}, Case{0xFF, 0x19}}) {
        SCOPED_TRACE(c.block);
        // Cleared so that the single packet found comes from this read alone, not from opening or
        // an earlier case.
        line.events.clear();
        ASSERT_TRUE(link.ReadRomBlock4800(c.block));
        const auto packets = Packets();
        ASSERT_EQ(packets.size(), 1u);
        const Bytes expected = {0x00,      0x01, 0x75, 0x83, static_cast<uint8_t>(c.block),
                                0x75,      0x05, 0x00, 0xE5, 0x05,
                                0xF5,      0x82, 0xE0, 0xC2, 0x99,
                                0xF5,      0x99, 0x30, 0x99, 0xFD,
                                0x05,      0x05, 0xE5, 0x05, 0xB4,
                                0x00,      0xED, 0x22, 0x00, 0x00,
                                c.checksum};
        EXPECT_EQ(packets[0], expected);
        EXPECT_EQ(Buffer(), Block(c.block));
    }
}

TEST_F(Link, OpeningSetsTheLineUpAndRefusesNumbersOutsideOneToEight)
{
    // Numbers 0 and 9 are refused before the line is touched, so opens stays at 0.
    EXPECT_FALSE(link.OpenComPort(0));
    EXPECT_FALSE(link.OpenComPort(9));
    EXPECT_EQ(line.opens, 0);
    EXPECT_FALSE(link.IsOpen());

    ASSERT_TRUE(link.OpenComPort(8));
    std::vector<LineEvent::Kind> kinds;
    for (const auto& e : line.events) kinds.push_back(e.kind);
    // Opening sets the speed first, then clears DTR and purges receive and transmit, in exactly
    // this order.
    EXPECT_EQ(kinds, (std::vector<LineEvent::Kind>{LineEvent::SetBaud, LineEvent::ClearDtr, LineEvent::PurgeRx,
                                                   LineEvent::PurgeTx}));
    EXPECT_EQ(line.baud, 9600);

    link.CloseComPort();
    EXPECT_FALSE(line.open);
    link.CloseComPort();  // harmless twice
}

TEST_F(Link, EveryReadLeavesTheLineAt9600)
{
    ASSERT_TRUE(link.OpenComPort(1));
    line.events.clear();
    // A 4800-baud read sets 4800 first and 9600 after, so the line ends at the speed opening left.
    EXPECT_TRUE(link.ReadRomBlock4800(3));
    EXPECT_EQ(Speeds(), (std::vector<int>{4800, 9600}));

    // A rig at 4800 never hears a 9600-baud packet: five tries, then 9600 again.
    line.events.clear();
    const Bytes before = Buffer();
    // ReadRomBlock only sets 9600; after five unanswered packets the buffer still holds block 3
    // from the read before.
    EXPECT_FALSE(link.ReadRomBlock(3));
    EXPECT_EQ(Packets().size(), 5u);
    EXPECT_EQ(Speeds(), (std::vector<int>{9600}));
    EXPECT_EQ(Buffer(), before);

    line.events.clear();
    // With the rig silent every try fails, yet the speed is still set back to 9600.
    rig.silentAfterBlocks = 0;
    EXPECT_FALSE(link.ReadRomBlock4800(4));
    EXPECT_EQ(Speeds(), (std::vector<int>{4800, 9600}));
    EXPECT_EQ(line.baud, 9600);

    rig.baud = 9600;
    // With the rig at 9600 and -1 here, the plain read succeeds and fills the buffer.
    rig.silentAfterBlocks = -1;
    EXPECT_TRUE(link.ReadRomBlock(5));
    EXPECT_EQ(Buffer(), Block(5));
}

TEST_F(Link, FiveTriesEachAPurgeAndAPacketThenGiveUp)
{
    ASSERT_TRUE(link.OpenComPort(1));
    // Four failed tries leave the fifth to succeed, so block 20h is asked for exactly five times.
    rig.failFirstTries = 4;
    line.events.clear();
    EXPECT_TRUE(link.ReadRomBlock4800(0x20));
    EXPECT_EQ(rig.requested, std::vector<int>(5, 0x20));
    // Each try starts with a purge of what the last one left.
    int purgesBeforePackets = 0;
    // Counts writes that directly follow a PurgeTx event; five means each of the five tries purged
    // before sending.
    for (size_t i = 1; i < line.events.size(); ++i)
        purgesBeforePackets += line.events[i].kind == LineEvent::Write && line.events[i - 1].kind == LineEvent::PurgeTx;
    EXPECT_EQ(purgesBeforePackets, 5);

    rig.failFirstTries = 5;
    rig.requested.clear();
    // With every try failing, the virtual time spent must be the five waits and less than 20 ms
    // more.
    const uint64_t start = clock.Now();
    EXPECT_FALSE(link.ReadRomBlock4800(0x21));
    EXPECT_EQ(rig.requested.size(), 5u);
    // Five acknowledgement time-outs of 150 ms, no more.
    EXPECT_GE(clock.Now() - start, 5u * 150u);
    EXPECT_LT(clock.Now() - start, 5u * 150u + 20u);
}

TEST_F(Link, AnAnswerNotStartingWith01hOrShortOfBytesFailsTheTry)
{
    ASSERT_TRUE(link.OpenComPort(1));
    // Both 11h and 00h differ from the 01h acknowledgement, and each makes all five tries fail.
    for (const uint8_t ack : {uint8_t{0x11}, uint8_t{0x00}}) {
        SCOPED_TRACE(ack);
        rig.ack = ack;
        rig.requested.clear();
        EXPECT_FALSE(link.ReadRomBlock4800(1));  // 256 bytes follow, all the same
        EXPECT_EQ(rig.requested.size(), 5u);
    }
    rig.ack = 0x01;
    // A correct acknowledgement with one block byte missing also fails every try.
    rig.shortBy = 1;
    rig.requested.clear();
    EXPECT_FALSE(link.ReadRomBlock4800(1));
    EXPECT_EQ(rig.requested.size(), 5u);
}

TEST_F(Link, NothingOpenFailsAtOnce)
{
    // Without an open port the reads return false before any wait or line event.
    const uint64_t start = clock.Now();
    EXPECT_FALSE(link.ReadRomBlock4800(0));
    EXPECT_FALSE(link.ReadRomBlock(0));
    EXPECT_EQ(clock.Now(), start);
    EXPECT_TRUE(line.events.empty());

    line.refuseOpen = true;
    // A refused open records an error naming the port and leaves nothing open for the read that
    // follows.
    EXPECT_FALSE(link.OpenComPort(2));
    EXPECT_NE(link.LastOpenError().find("COM2"), std::string::npos);
    EXPECT_FALSE(link.ReadRomBlock4800(0));
}

TEST_F(Link, WaitsSleepAndDelayPassesMoreThanItsTime)
{
    ASSERT_TRUE(link.OpenComPort(1));
    const uint64_t start = clock.Now();
    EXPECT_FALSE(link.WaitForBytes(1, 150));
    EXPECT_EQ(clock.Now() - start, 150u);
    link.DelayMs(200);
    EXPECT_GT(clock.Now() - start, 350u);
    // Slept counts only sleeping: the 150 ms wait moved the clock without sleeping, and the whole
    // delay was slept.
    EXPECT_EQ(clock.Slept(), clock.Now() - start - 150u);  // the delay slept; nothing spun
}

}  // namespace

// A rig that answers 200 ms late: each block's first try times out and the
// second takes the first try's answer. The second try's own answer, still on
// its way, must not be read as the next block.
TEST_F(Link, ALateRigsAnswerIsNeverTakenForTheNextBlock)
{
    rig.baud = 9600;
    rig.lateMs = 200;
    ASSERT_TRUE(link.OpenComPort(1));
    // Four blocks in a row: a stale answer taken for the next block would show as wrong bytes in
    // that block's buffer.
    for (int block : {0x10, 0x11, 0x12, 0x13}) {
        SCOPED_TRACE(block);
        ASSERT_TRUE(link.ReadRomBlock(block));
        EXPECT_EQ(Buffer(), Block(block));
    }
}
