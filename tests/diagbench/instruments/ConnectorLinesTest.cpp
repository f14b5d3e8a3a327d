// The connector instrument's steps on a virtual clock against the fake board.
#include <gtest/gtest.h>

#include <map>

#include "diagbench/instruments/ConnectorLines.h"
#include "tests/diagbench/instruments/InstrumentBench.h"

using namespace diagbench;
using namespace testkit;

namespace {

// Fake view that records what ConnectorLines tells it: the last colour of each mark, which marks
// were repainted at once, whether the controls are enabled, the line running automatically, the
// count of no-link messages and the event pumps. onEvents lets a test act in the middle of an
// automatic loop, for example to call RequestStop.
struct RecordingConnectors : ConnectorView {
    std::map<std::string, bool> red;  // marks as last shown
    std::vector<std::string> repaintedNow;
    bool enabled = true;
    // runningLine is -1 while no automatic mode runs; otherwise it holds the Line value cast to
    // int.
    int runningLine = -1, messages = 0, events = 0;
    std::function<void(int events)> onEvents;
    void SetMark(std::string_view mark, bool r, bool now) override
    {
        red[std::string(mark)] = r;
        // Only repaints asked for at once are logged, as "name red" or "name white", so a test can
        // check their order.
        if (now) repaintedNow.push_back(std::string(mark) + (r ? " red" : " white"));
    }
    void AllControlsEnabled(bool v) override { enabled = v; }
    void SetAutoRunning(Line line, bool running) override { runningLine = running ? static_cast<int>(line) : -1; }
    void ProcessEvents() override
    {
        ++events;
        // The hook gets the running pump count, so events == 1 is the first pump of a loop.
        if (onEvents) onEvents(events);
    }
    void ShowNoLink() override { ++messages; }
};

// ConnectorLines is built over the bench's link, settings and virtual clock, so every step reaches
// the fake board through the scripted line.
struct LinesBench : InstrumentBench {
    RecordingConnectors view;
    ConnectorLines lines{link, settings, clock};
};

TEST(ConnectorLinesTest, StepperWalksItsFourPhasesFromActivation)
{
    LinesBench b;
    b.lines.Activate();
    // Five steps walk the four phases and wrap, so the fifth write repeats the first byte, C0.
    for (int i = 0; i < 5; ++i) b.lines.ManualStep(Line::M1M4, b.view);
    EXPECT_EQ(b.board.log, (std::vector<std::string>{"W C000=C0", "W C000=60", "W C000=30", "W C000=90", "W C000=C0"}));
    // Phase 0Ch was written last: lines 3 and 4 driven (white), 1 and 2 red.
    EXPECT_EQ(b.view.red,
              (std::map<std::string, bool>{{"M1_Led", true}, {"M2_Led", true}, {"M3_Led", false}, {"M4_Led", false}}));
    // Manual steps do not keep the port: five steps give five opens, and the port ends closed.
    EXPECT_EQ(b.line.opens, 5);  // each manual step opens and closes the port
    EXPECT_FALSE(b.link.IsOpen());
}

TEST(ConnectorLinesTest, SupplyAndDrawerStepsWriteWholeBytesOfTheModeLatch)
{
    LinesBench b;
    b.lines.Activate();
    b.lines.ManualStep(Line::TPU12v, b.view);
    b.lines.ManualStep(Line::Case, b.view);
    // Both lines write whole bytes to the same latch, E000: first FF for the supply, then 7F for
    // the drawer. Stepping both again ends at 3F.
    EXPECT_EQ(b.board.log, (std::vector<std::string>{"W E000=FF", "W E000=7F"}));
    for (const char* mark : {"TPU12v_x55_Led", "TPU12v_x56_Led", "TPU12v_x61_Led", "TPU12v_x62_Led", "TPU12v_x613_Led",
                             "TPU12v_x615_Led", "TPU12v_x616_Led", "Case_Led"})
        EXPECT_TRUE(b.view.red.at(mark)) << mark;
    b.lines.ManualStep(Line::TPU12v, b.view);
    b.lines.ManualStep(Line::Case, b.view);
    EXPECT_EQ(b.board.Only("W E000").back(), "W E000=3F");
    EXPECT_FALSE(b.view.red.at("TPU12v_x55_Led"));
    EXPECT_FALSE(b.view.red.at("Case_Led"));
    // Activation starts the three bytes again and leaves the marks.
    b.lines.Activate();
    EXPECT_EQ(b.lines.StepPhase(), 0x0C);
    EXPECT_EQ(b.lines.SupplyByte(), 0xFF);
    EXPECT_EQ(b.lines.DrawerByte(), 0x7F);
    EXPECT_FALSE(b.view.red.at("Case_Led"));
}

TEST(ConnectorLinesTest, PinLinesToggleWhatTheyReadAndTheMarkShowsTheNewLevel)
{
    struct Case {
        Line line;
        int port, bit;
        const char* mark;
    };
    for (const Case c : {Case{Line::BPrn, 3, 3, "BPrn_Led"}, Case{Line::WrPrn, 1, 2, "WrPrn_Led"},
                         Case{Line::CLPrn, 1, 1, "CLPrn_Led"}, Case{Line::DPrn, 1, 0, "DPrn_Led"},
                         Case{Line::SdaBfp, 1, 5, "SdaBfp_Led"}, Case{Line::SclBfp, 1, 4, "SclBfp_Led"}}) {
        SCOPED_TRACE(c.mark);
        LinesBench b;
        const std::string pin = std::to_string(c.port) + "." + std::to_string(c.bit);
        // The pin is cleared first so the first read returns 0. The toggle then sets it, and the
        // mark turns red for the high level.
        b.board.ports[c.port] = static_cast<uint8_t>(b.board.ports[c.port] & ~(1u << c.bit));  // reads 0
        b.lines.ManualStep(c.line, b.view);
        EXPECT_TRUE(b.board.Pin(c.port, c.bit));
        EXPECT_TRUE(b.view.red.at(c.mark));
        b.lines.ManualStep(c.line, b.view);
        EXPECT_FALSE(b.board.Pin(c.port, c.bit));
        EXPECT_FALSE(b.view.red.at(c.mark));
        // Each toggle reads the pin and then writes the opposite level, which gives two log
        // entries per step.
        EXPECT_EQ(b.board.log, (std::vector<std::string>{"PIN " + pin, "SETB " + pin, "PIN " + pin, "CLR " + pin}));
    }
}

TEST(ConnectorLinesTest, PulseRaisesPrnImpForATenthOfASecondAndShowsItAtOnce)
{
    LinesBench b;
    uint64_t raised = 0;
    // The time is taken when SETB 1.3 is logged, so the link's handshake pauses before it are left
    // out of the measured span.
    b.board.onCommand = [&](const std::string& command) {
        if (command == "SETB 1.3") raised = b.clock.Slept();
    };
    b.lines.ManualStep(Line::PrnImp, b.view);
    EXPECT_EQ(b.board.log, (std::vector<std::string>{"SETB 1.3", "CLR 1.3"}));
    // Both repaints happen at once, in order: white while the line is raised, red after CLR.
    EXPECT_EQ(b.view.repaintedNow, (std::vector<std::string>{"PrnImp_Led white", "PrnImp_Led red"}));
    EXPECT_EQ(b.clock.Slept() - raised, 200u);  // the link's own pauses come before
}

TEST(ConnectorLinesTest, AutomaticStepsAtTheLinesPeriodAndRunsOneMoreStepAfterStop)
{
    struct Case {
        Line line;
        uint32_t period;
    };
    for (const Case c : {Case{Line::M1M4, 50}, Case{Line::DPrn, 100}}) {
        SCOPED_TRACE(c.period);
        LinesBench b;
        uint64_t firstEvents = 0;
        // At every pump the line must show as running and the controls as disabled. Stop comes
        // during the third pump.
        b.view.onEvents = [&](int events) {
            if (events == 1) firstEvents = b.clock.Slept();
            EXPECT_EQ(b.view.runningLine, static_cast<int>(c.line));
            EXPECT_FALSE(b.view.enabled);
            if (events == 3) b.lines.RequestStop();  // Stop clicked while the third step's events are handled
        };
        b.lines.Automatic(c.line, b.view);
        // A stepper step is one write; a toggle is a read plus a write. Stop during the third pump
        // still lets a fourth step run, so M1M4 logs 4 entries and DPrn 8.
        const size_t commands = c.line == Line::M1M4 ? 1 : 2;  // a toggle reads, then writes
        EXPECT_EQ(b.board.log.size(), 4 * commands);
        // Three periods pass after the first pump: 150 for M1M4 and 300 for DPrn.
        EXPECT_EQ(b.clock.Slept() - firstEvents, 3 * c.period);
        EXPECT_EQ(b.line.opens, 1);
        EXPECT_FALSE(b.link.IsOpen());
        EXPECT_TRUE(b.view.enabled);
        EXPECT_EQ(b.view.runningLine, -1);
        EXPECT_FALSE(b.lines.Running());
    }
}

TEST(ConnectorLinesTest, ManualStepsAreIgnoredWhileAnAutomaticModeHoldsThePort)
{
    LinesBench b;
    // Manual steps made from inside the loop must log no PIN read. Stop at the second pump gives
    // two steps plus one more, so three writes.
    b.view.onEvents = [&](int events) {
        b.lines.ManualStep(Line::BPrn, b.view);  // F3 pressed meanwhile
        if (events == 2) b.lines.RequestStop();
    };
    b.lines.Automatic(Line::M1M4, b.view);
    EXPECT_TRUE(b.board.Only("PIN").empty());
    EXPECT_EQ(b.line.opens, 1);
    EXPECT_EQ(b.board.log.size(), 3u);
    // Once the loop has ended the key steps again.
    b.lines.ManualStep(Line::BPrn, b.view);
    EXPECT_EQ(b.board.Only("PIN").size(), 1u);
}

TEST(ConnectorLinesTest, FailedCommandEndsAStepOrAnAutomaticModeWithTheMessage)
{
    LinesBench b;
    // Only the handshake and the PIN read are answered, so the write fails. The message is shown
    // and the mark is left unset.
    b.board.answers = 2;  // the handshake and one PIN read
    b.lines.ManualStep(Line::WrPrn, b.view);
    EXPECT_EQ(b.view.messages, 1);
    EXPECT_TRUE(b.view.red.empty());  // the mark is not touched
    EXPECT_FALSE(b.link.IsOpen());

    b.board.answers = 4;  // the handshake and three stepper writes
    b.lines.Automatic(Line::M1M4, b.view);
    EXPECT_EQ(b.view.messages, 2);
    // The phase goes 0Ch, 06h, 03h, 09h over three good writes. The failed fourth write leaves it
    // at 09h.
    EXPECT_EQ(b.lines.StepPhase(), 0x09);  // three phases on from 0Ch; the failed write left it
    EXPECT_TRUE(b.view.enabled);
    EXPECT_EQ(b.view.runningLine, -1);
    EXPECT_FALSE(b.link.IsOpen());
}

}  // namespace
