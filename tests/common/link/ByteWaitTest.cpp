// The one wait every link uses: what it returns, when it gives up, and that a
// wait with a slice comes back to its caller while nothing arrives.
#include <gtest/gtest.h>

#include <vector>

#include "common/link/ByteWait.h"
#include "tests/support/ScriptedPort.h"

namespace {

using testkit::ScriptedLine;
using testkit::ScriptedPort;
using testkit::VirtualClock;

struct Wait : ::testing::Test {
    VirtualClock clock{0xFFFFFF00u};  // 256 ms before the tick wraps
    ScriptedLine line{clock};
    ScriptedPort port{line};
};

TEST_F(Wait, ReturnsTheCountOnceEnoughHaveArrivedOrWhatCameByTheTimeOut)
{
    line.Deliver(std::vector<uint8_t>(300, 0x55), 100, 1.0);  // bytes at 100 ... 399 ms
    EXPECT_EQ(common::WaitForBytes(&port, clock, 256, 1000), 256);
    EXPECT_EQ(clock.Now() - 0xFFFFFF00u, 355u);

    line.Deliver(std::vector<uint8_t>(10, 0xAA), 0, 50.0);  // more, but too slowly
    // 44 of the first bytes are still due by 399 ms; the slow ones come at 355, 405, ... 555.
    EXPECT_EQ(common::WaitForBytes(&port, clock, 300 + 10, 200), 300 + 5);
    EXPECT_EQ(clock.Now() - 0xFFFFFF00u, 555u) << "gives up exactly at its time-out, across the tick's wrap";
}

TEST_F(Wait, ASliceHandsControlBackWhileNothingArrivesAndTheCallbackSeesEachCount)
{
    std::vector<uint64_t> queries;
    std::vector<int> counts;
    line.Deliver({1, 2, 3}, 12);
    const common::WaitOptions every5{.sliceMs = 5, .onQuery = [&](int n) {
                                         queries.push_back(clock.Now() - 0xFFFFFF00u);
                                         counts.push_back(n);
                                     }};
    EXPECT_EQ(common::WaitForBytes(&port, clock, 3, 1000, every5), 3);
    EXPECT_EQ(queries, (std::vector<uint64_t>{5, 10, 12}));
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 3}));

    // A closed line sleeps in the same slices and never counts a byte.
    queries.clear();
    EXPECT_EQ(common::WaitForBytes(nullptr, clock, 1, 12, every5), 0);
    EXPECT_EQ(queries.size(), 3u);
}

// A window waits on the line and its events together: its own idle wait
// stands in for the line's, may come back early (an event was handled), and a
// Cancel seen after any query ends the wait.
TEST_F(Wait, AnIdleWaitOfTheCallersOwnStandsInForTheLinesAndAStopEndsIt)
{
    std::vector<uint32_t> idles;
    int events = 0;
    bool cancel = false;
    const common::WaitOptions window{.idle =
                                         [&](platform::SerialPort& line, uint32_t ms) {
                                             EXPECT_EQ(&line, &port);
                                             idles.push_back(ms);
                                             clock.Advance(7);  // an event came after 7 ms
                                             if (++events == 3) cancel = true;
                                         },
                                     .stop = [&] { return cancel; }};
    EXPECT_EQ(common::WaitForBytes(&port, clock, 1, 60000, window), 0);
    EXPECT_EQ(idles, (std::vector<uint32_t>{60000, 59993, 59986})) << "one idle per event, each for the time left";

    line.Deliver({0x42}, 3);
    cancel = false;
    events = 0;
    idles.clear();
    const common::WaitOptions untilByte{.idle = [&](platform::SerialPort&, uint32_t) { clock.Advance(3); },
                                        .stop = [&] { return cancel; }};
    EXPECT_EQ(common::WaitForBytes(&port, clock, 1, 60000, untilByte), 1);
}

TEST_F(Wait, AFailedLineEndsTheWaitAtOnce)
{
    line.failed = true;
    const uint64_t before = clock.Now();
    EXPECT_EQ(common::WaitForBytes(&port, clock, 1, 5000), 0);
    EXPECT_EQ(clock.Now(), before);
}

}  // namespace

TEST_F(Wait, DrainThrowsAwayLateAnswersUntilTheLineIsQuiet)
{
    // Two late answers, 60 ms apart, then nothing: both go, and the drain
    // ends one quiet span after the last byte.
    line.Deliver({1, 2, 3}, 20, 1.0);
    line.Deliver({4, 5}, 80, 1.0);
    const uint64_t start = clock.Now();
    EXPECT_EQ(common::DrainLateAnswers(&port, clock, 100, 1000), 5);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(clock.Now() - start, 81u + 100u);

    // A line that never falls quiet is given up at the cap.
    line.Deliver(std::vector<uint8_t>(1000, 0xEE), 0, 1.0);
    const uint64_t noisy = clock.Now();
    EXPECT_GT(common::DrainLateAnswers(&port, clock, 100, 300), 0);
    EXPECT_EQ(clock.Now() - noisy, 300u);

    // A failed line or no line at all: nothing to wait for.
    line.failed = true;
    const uint64_t gone = clock.Now();
    EXPECT_EQ(common::DrainLateAnswers(&port, clock, 100, 300), 0);
    EXPECT_EQ(common::DrainLateAnswers(nullptr, clock, 100, 300), 0);
    EXPECT_EQ(clock.Now(), gone);
}
