// The port holder under the three links: what it refuses, what it keeps of a
// failure, and how a wait in progress learns that the port went away.
#include <gtest/gtest.h>

#include "common/link/ByteWait.h"
#include "common/link/ComPort.h"
#include "tests/support/ScriptedPort.h"

namespace {

using testkit::ScriptedLine;
using testkit::VirtualClock;

struct Holder {
    VirtualClock clock{1000};
    ScriptedLine line{clock};
    std::vector<int> asked;
    common::ComPort port{[this](int n, std::unique_ptr<platform::SerialPort>& p) {
                             asked.push_back(n);
                             return line.Open(n, p);
                         },
                         clock, 8};
};

TEST(ComPort, ANumberOutOfRangeIsRefusedWithAReasonAndLeavesThePortAsItWas)
{
    Holder h;
    ASSERT_TRUE(h.port.Open(3));
    for (int number : {0, -1, 9, 255}) {
        SCOPED_TRACE(number);
        const auto opened = h.port.Open(number);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.reason(), h.port.LastOpenError());
        EXPECT_NE(opened.reason().find("COM" + std::to_string(number)), std::string::npos) << opened.reason();
        EXPECT_NE(opened.reason().find("от 1 до 8"), std::string::npos) << opened.reason();
        EXPECT_TRUE(h.port.IsOpen()) << "the open port was let go";
    }
    EXPECT_EQ(h.asked, std::vector<int>{3}) << "no device was asked for a number out of range";
}

TEST(ComPort, AFailedOpeningKeepsItsReasonUntilTheNextOpening)
{
    Holder h;
    h.line.refuseOpen = true;
    EXPECT_FALSE(h.port.Open(2));
    EXPECT_FALSE(h.port.IsOpen());
    EXPECT_NE(h.port.LastOpenError().find("COM2"), std::string::npos);
    h.line.refuseOpen = false;
    EXPECT_TRUE(h.port.Reopen());
    EXPECT_EQ(h.port.Number(), 2);
    EXPECT_TRUE(h.port.LastOpenError().empty());
}

TEST(ComPort, ARefusedCloseKeepsThePortAndAnOpeningLetsItGo)
{
    Holder h;
    ASSERT_TRUE(h.port.Open(1));
    h.line.refuseClose = true;
    EXPECT_FALSE(h.port.Close());
    EXPECT_TRUE(h.port.IsOpen());
    h.line.refuseClose = false;
    ASSERT_TRUE(h.port.Open(1));
    EXPECT_EQ(h.line.opens, 2);
}

TEST(ComPort, AbortEndsAWaitInProgressAndTheNextOpeningClearsIt)
{
    Holder h;
    ASSERT_TRUE(h.port.Open(1));
    // The window closes while a wait pumps its events: the wait ends at its
    // next look at the line, long before its time-out.
    const uint64_t start = h.clock.Now();
    const int got = common::WaitForBytes(&h.port.Live(), h.clock, 10, 60000,
                                         {.sliceMs = 5, .onQuery = [&](int) { h.port.Abort(); }});
    EXPECT_EQ(got, 0);
    EXPECT_LT(h.clock.Now() - start, 100u);
    EXPECT_FALSE(h.port.IsOpen());
    EXPECT_TRUE(h.port.Live().LineFailed());
    ASSERT_TRUE(h.port.Open(1));
    EXPECT_FALSE(h.port.Aborted());
    EXPECT_FALSE(h.port.Live().LineFailed());
}

TEST(ComPort, AHungUpLineIsSeenWhileIdleAndReopeningHearsAgain)
{
    Holder h;
    ASSERT_TRUE(h.port.Open(4));
    EXPECT_FALSE(h.port.LineFailed());
    h.line.failed = true;  // the adapter is pulled out
    EXPECT_TRUE(h.port.LineFailed());
    h.line.failed = false;  // and plugged in again
    ASSERT_TRUE(h.port.Reopen());
    EXPECT_EQ(h.asked, (std::vector<int>{4, 4}));
    EXPECT_FALSE(h.port.LineFailed());
}

}  // namespace
