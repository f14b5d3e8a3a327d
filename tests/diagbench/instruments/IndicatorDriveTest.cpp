// The indicator instrument's logic on a virtual clock and a scripted monitor:
// the automatic pass (order, mirror, Stop, lost link) and the manual steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "diagbench/instruments/IndicatorDrive.h"
#include "tests/diagbench/instruments/InstrumentMonitor.h"

using namespace diagbench;
using namespace testkit;

namespace {

using Write = std::pair<uint16_t, uint8_t>;

// The digits as lit segment values, the buttons, and what else the window was told.
struct RecordingScreen : RecordingControls<IndicatorScreen> {
    std::array<uint8_t, 12> lit{};
    int messages = 0;

    void ShowSegment(int position, uint8_t v) override { lit[position - 1] = v; }
    void PointOff(int position) override { lit[position - 1] &= 0x7F; }
    void DarkenAll() override { lit.fill(0); }
    void NoLink() override
    {
        ++messages;
        if (onMessage) onMessage();
    }
};

constexpr int kF1 = 0x70;

class IndicatorDriveTest : public ::testing::Test, protected MonitorBench {
protected:
    IndicatorDriveTest() { settings.port = 3; }
    // The writes the monitor took, from index from on.
    std::vector<Write> WritesFrom(size_t from) const
    {
        return {monitor.byteWrites.begin() + static_cast<long>(from), monitor.byteWrites.end()};
    }
    IndicatorModel Device() const
    {
        IndicatorModel m;
        for (auto [a, v] : monitor.byteWrites) m.Apply(a, v);
        return m;
    }
    bool PortOpen() const { return link.IsOpen(); }

    RecordingScreen screen;
    IndicatorDrive drive{link, settings, clock, screen};
};

TEST_F(IndicatorDriveTest, PassLightsEverySegmentOfEveryPositionInTurnAndTheScreenFollows)
{
    // At every step the unit lights exactly one segment, and the screen shows
    // that one and nothing else; the second round starts over at position 1.
    std::vector<std::pair<int, uint8_t>> steps;
    screen.onPump = [&] {
        const auto device = Device().Lit();
        ASSERT_EQ(screen.lit, device) << "step " << steps.size();
        int position = 0;
        for (int p = 0; p < 12; ++p)
            if (device[p]) {
                ASSERT_EQ(position, 0) << "two positions lit";
                position = p + 1;
            }
        ASSERT_NE(position, 0);
        steps.emplace_back(position, device[position - 1]);
        if (steps.size() == 96 + 9) drive.RequestStop();
    };
    drive.AutomaticPass();

    ASSERT_EQ(steps.size(), 105u);
    for (int i = 0; i < 105; ++i) {
        const int n = i % 96 / 8 + 1, k = i % 8;
        EXPECT_EQ(steps[i], std::make_pair(n, static_cast<uint8_t>(1 << k))) << i;
    }
    // The select latches: position 1 clears the high group first, 9 the low.
    const std::vector<Write> start = {{0x8000, 0xFF}, {0xC000, 0x00}, {0xA000, 0x01}, {0x8000, 0xFE}, {0x8000, 0xFD}};
    EXPECT_EQ(std::vector<Write>(monitor.byteWrites.begin(), monitor.byteWrites.begin() + 5), start);
    const size_t ninth = 11 + 7 * 10 + 1;  // position 1's 11 writes, 10 for each of 2 ... 8, blank of 9
    EXPECT_EQ(monitor.byteWrites[ninth], (Write{0xA000, 0x00}));
    EXPECT_EQ(monitor.byteWrites[ninth + 1], (Write{0xC000, 0x01}));
    // Each step waits 250 ms; Stop ends the pass with a blank and a closed port.
    EXPECT_EQ(clock.Slept(), 20u + 105u * 250u);  // after the handshake's settling pause
    EXPECT_EQ(monitor.byteWrites.back(), (Write{0x8000, 0xFF}));
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(monitor.handshakes, 1);
    EXPECT_EQ(screen.enabledHistory, (std::vector<bool>{false, true}));
    EXPECT_FALSE(drive.Running());
    EXPECT_EQ(screen.messages, 0);
    EXPECT_EQ(link.PortNumber, 3);
}

TEST_F(IndicatorDriveTest, StopTakesEffectAfterTheCurrentStep)
{
    // Stop pressed during the 4th step of position 3 (segment D lit).
    size_t writesAtStop = 0;
    uint64_t sleptAtStop = 0;
    screen.onPump = [&] {
        EXPECT_TRUE(drive.Running());
        EXPECT_FALSE(screen.enabled);
        if (screen.pumps == 2 * 8 + 4) {
            drive.RequestStop();
            writesAtStop = monitor.byteWrites.size();
            sleptAtStop = clock.Slept();
        }
    };
    drive.AutomaticPass();
    EXPECT_EQ(screen.pumps, 20);
    EXPECT_EQ(sleptAtStop, 20u + 20u * 250u);
    EXPECT_EQ(clock.Slept(), sleptAtStop);
    // Only the blank follows, and the screen darkens position 3 with it.
    EXPECT_EQ(WritesFrom(writesAtStop), (std::vector<Write>{{0x8000, 0xFF}}));
    EXPECT_EQ(screen.lit, Device().Lit());
    EXPECT_EQ(screen.lit, (std::array<uint8_t, 12>{}));
    EXPECT_FALSE(PortOpen());
    EXPECT_TRUE(screen.enabled);
    EXPECT_FALSE(drive.Running());

    // A full position's run switches its point off on screen when moving on.
    RecordingScreen s2;
    IndicatorDrive d2{link, settings, clock, s2};
    s2.onPump = [&] {
        if (s2.pumps == 9) {
            EXPECT_EQ(s2.lit[0], 0x00);
            EXPECT_EQ(s2.lit[1], 0x01);
            d2.RequestStop();
        }
    };
    d2.AutomaticPass();
}

TEST_F(IndicatorDriveTest, LinkLostMidPassEndsItWithOneMessage)
{
    monitor.silentAfterByteWrites = 30;
    bool closedAtMessage = false, enabledAtMessage = false, runningAtMessage = false;
    screen.onMessage = [&] {
        closedAtMessage = !PortOpen();
        enabledAtMessage = screen.enabled;
        runningAtMessage = drive.Running();
    };
    drive.AutomaticPass();
    EXPECT_EQ(screen.messages, 1);
    EXPECT_TRUE(closedAtMessage);
    EXPECT_TRUE(enabledAtMessage);
    EXPECT_TRUE(runningAtMessage);  // the key guard holds until the message is read
    EXPECT_FALSE(drive.Running());
    EXPECT_FALSE(PortOpen());
    // The screen keeps the step whose write failed: after position 1's 11
    // writes and position 2's 10, write 31 is position 3's point.
    EXPECT_EQ(monitor.byteWrites.size(), 30u);
    EXPECT_EQ(screen.lit[2], 0x80);

    // A unit that does not answer at all: the first write fails, one message.
    monitor.silent = true;
    screen.messages = 0;
    screen.pumps = 0;
    drive.AutomaticPass();
    EXPECT_EQ(screen.messages, 1);
    EXPECT_EQ(screen.pumps, 0);
}

TEST_F(IndicatorDriveTest, StepsCycleEachPositionAndKeepItsStateAcrossPositions)
{
    drive.Activate();
    // F3 nine times: A, B, ... H, A on position 3 only.
    for (int i = 0; i < 9; ++i) {
        drive.Step(kF1 + 2);
        const uint8_t expected = static_cast<uint8_t>(1 << (i % 8));
        EXPECT_EQ(drive.SegState(3), expected) << i;
        std::array<uint8_t, 12> lit{};
        lit[2] = expected;
        EXPECT_EQ(screen.lit, lit) << i;
        EXPECT_EQ(Device().Lit(), lit) << i;
    }
    // F5 darkens position 3 on screen and starts its own cycle; back on F3 the
    // cycle goes on where it stopped.
    // The unit, whose positions keep their segments, shows the same.
    drive.Step(kF1 + 4);
    std::array<uint8_t, 12> lit{};
    lit[4] = 0x01;
    EXPECT_EQ(screen.lit, lit);
    EXPECT_EQ(Device().Lit(), lit);
    drive.Step(kF1 + 2);
    lit = {};
    lit[2] = 0x02;
    EXPECT_EQ(screen.lit, lit);
    EXPECT_EQ(Device().Lit(), lit);
    EXPECT_EQ(drive.SegState(5), 0x01);
    EXPECT_EQ(drive.LastDigit(), 3);
    // Each step opens and closes the port and waits 50 ms.
    EXPECT_EQ(monitor.handshakes, 11);
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(clock.Slept(), 11u * 50u + 11u * 20u);  // the handshake's settling pause too

    // Activation starts every cycle again; the pass neither reads nor changes them.
    screen.onPump = [&] { drive.RequestStop(); };
    drive.AutomaticPass();
    EXPECT_EQ(drive.SegState(3), 0x02);
    EXPECT_EQ(drive.LastDigit(), 3);
    drive.Activate();
    EXPECT_EQ(drive.SegState(3), 0);
    EXPECT_EQ(drive.LastDigit(), -1);
}

TEST_F(IndicatorDriveTest, StepWritesTheSelectLatchesOfItsGroup)
{
    struct Case {
        std::vector<int> keys;          // positions stepped, in order
        std::vector<Write> lastWrites;  // the writes of the last step
    };
    constexpr Write kBlank{0x8000, 0xFF};
    const std::vector<Case> cases = {
        // After activation the unit's selects are unknown: the positions still
        // selected are blanked, and both groups clear the other.
        {{9}, {kBlank, {0xA000, 0x00}, {0xC000, 0x01}, {0x8000, 0xFE}}},
        {{1}, {kBlank, {0xC000, 0x00}, {0xA000, 0x01}, {0x8000, 0xFE}}},
        // Within a group: the old position blanked, then only the new select.
        {{1, 8}, {kBlank, {0xA000, 0x80}, {0x8000, 0xFE}}},
        {{10, 12}, {kBlank, {0xC000, 0x08}, {0x8000, 0xFE}}},
        // The same position again: no blank, its select and the next segment.
        {{1, 1}, {{0xA000, 0x01}, {0x8000, 0xFD}}},
        // Across groups the other group's latch is cleared first.
        {{2, 11}, {kBlank, {0xA000, 0x00}, {0xC000, 0x04}, {0x8000, 0xFE}}},
        {{12, 4}, {kBlank, {0xC000, 0x00}, {0xA000, 0x08}, {0x8000, 0xFE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        drive.Activate();
        size_t before = 0;
        for (int p : c.keys) {
            before = monitor.byteWrites.size();
            drive.Step(kF1 + p - 1);
        }
        EXPECT_EQ(WritesFrom(before), c.lastWrites);
    }
    // After an automatic pass the unit's selects are the pass's: the next step
    // blanks and clears the other group even on LastDigit's position.
    drive.Activate();
    drive.Step(kF1 + 1);
    screen.onPump = [&] {
        if (screen.pumps == 8 * 9 + 1) drive.RequestStop();  // on position 10
    };
    drive.AutomaticPass();
    const size_t before = monitor.byteWrites.size();
    drive.Step(kF1 + 1);
    EXPECT_EQ(WritesFrom(before), (std::vector<Write>{kBlank, {0xC000, 0x00}, {0xA000, 0x02}, {0x8000, 0xFD}}));
}

// However the pass ended, the first step after it on LastDigit's position
// leaves on screen exactly what the unit lights.
TEST_F(IndicatorDriveTest, TheFirstStepAfterAPassShowsWhatTheUnitShows)
{
    struct Case {
        const char* name;
        std::function<void()> endPass;
    };
    const Case cases[] = {
        {"stopped on position 5",
         [&] {
             screen.onPump = [&] {
                 if (screen.pumps == 4 * 8 + 3) drive.RequestStop();
             };
         }},
        // The screen shows the step whose write was lost; the unit never lit it.
        {"link lost on position 5",
         [&] { monitor.silentAfterByteWrites = static_cast<int>(monitor.byteWrites.size()) + 46; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.Activate();
        drive.Step(kF1 + 1);
        c.endPass();
        drive.AutomaticPass();
        screen.onPump = nullptr;
        monitor.silent = false;
        monitor.silentAfterByteWrites = -1;

        drive.Step(kF1 + 1);
        std::array<uint8_t, 12> lit{};
        lit[1] = 0x02;
        EXPECT_EQ(Device().Lit(), lit);
        EXPECT_EQ(screen.lit, lit);
    }
}

TEST_F(IndicatorDriveTest, KeysOtherThanF1ToF12AndKeysDuringThePassDoNothing)
{
    drive.Activate();
    EXPECT_TRUE(drive.Step(0x79));  // F10 is used up
    EXPECT_FALSE(drive.Step(0x70));
    EXPECT_FALSE(drive.Step(0x7B));
    const int before = monitor.handshakes;
    for (int key : {0x6F, 0x7C, 0x41, 0x0D}) EXPECT_FALSE(drive.Step(key));
    EXPECT_EQ(monitor.handshakes, before);

    const size_t writes = monitor.byteWrites.size();
    std::vector<Write> passWrites;
    screen.onPump = [&] {
        EXPECT_FALSE(drive.Step(kF1 + 4));
        EXPECT_FALSE(drive.Step(0x79));
        drive.RequestStop();
    };
    drive.AutomaticPass();
    EXPECT_EQ(monitor.handshakes, before + 1);
    EXPECT_EQ(drive.SegState(5), 0);
    // Only the pass's own writes: blank, selects, segment A, blank.
    EXPECT_EQ(WritesFrom(writes),
              (std::vector<Write>{{0x8000, 0xFF}, {0xC000, 0x00}, {0xA000, 0x01}, {0x8000, 0xFE}, {0x8000, 0xFF}}));
}

TEST_F(IndicatorDriveTest, AFailedStepShowsOneMessageAndKeepsTheAdvancedState)
{
    drive.Activate();
    drive.Step(kF1 + 5);
    monitor.silent = true;
    const uint64_t slept = clock.Slept();
    drive.Step(kF1 + 6);
    EXPECT_EQ(screen.messages, 1);
    EXPECT_EQ(drive.SegState(7), 0x01);
    EXPECT_EQ(screen.lit[6], 0x01);
    EXPECT_EQ(screen.lit[5], 0x00);
    EXPECT_EQ(drive.LastDigit(), 6);
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(clock.Slept(), slept);  // no 50 ms wait (nor the handshake's pause)
}

}  // namespace
