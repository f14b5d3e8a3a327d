// The keyboard instrument's scan on a virtual clock against the fake board.
#include <gtest/gtest.h>

#include <algorithm>

#include "diagbench/instruments/KeyboardLayout.h"
#include "diagbench/instruments/KeyboardScan.h"
#include "tests/diagbench/instruments/InstrumentBench.h"

using namespace diagbench;
using namespace testkit;

namespace {

// Records each requested tone as a (hz, ms) pair, in order.
struct RecordingSound : platform::Sound {
    std::vector<std::pair<int, int>> tones;
    void Tone(int hz, int ms) override { tones.emplace_back(hz, ms); }
};

// Records what the scan shows. It keeps the set of keys currently shown pressed, each press and
// unpress by name, and each LED call in order. ProcessEvents runs onEvents with the number of
// earlier ProcessEvents calls.
struct RecordingKeyboard : KeyboardView {
    bool enabled = true;
    std::set<std::string> pressed;  // as shown
    std::vector<std::string> presses, unpresses;
    std::vector<std::pair<int, bool>> leds;
    int columnsSeen = 0, messages = 0, unpressAll = 0;
    std::function<void(int columns)> onEvents;
    void AllControlsEnabled(bool v) override { enabled = v; }
    void PressKey(std::string_view name) override
    {
        presses.emplace_back(name);
        pressed.emplace(name);
    }
    void UnPressKey(std::string_view name) override
    {
        unpresses.emplace_back(name);
        // Erasing a name that is not shown does nothing, so a repeated release is harmless.
        pressed.erase(std::string(name));
    }
    void UnPressKeys() override
    {
        ++unpressAll;
        pressed.clear();
    }
    void SetLed(int led, bool lit) override { leds.emplace_back(led, lit); }
    void ProcessEvents() override
    {
        // onEvents sees the count before it is incremented, so the first call passes 0.
        if (onEvents) onEvents(columnsSeen);
        ++columnsSeen;
    }
    void ShowNoLink() override { ++messages; }
};

struct ScanBench : InstrumentBench {
    RecordingSound sound;
    RecordingKeyboard view;
    // Members are built in declaration order, so sound and view exist before scan takes the
    // address of sound.
    KeyboardScan scan{link, settings, &sound};
    // Stops once `columns` columns have been scanned (the first ProcessEvents comes before any).
    KeyboardScan::Outcome RunColumns(int columns)
    {
        view.onEvents = [this, columns](int seen) {
            if (seen == columns) scan.RequestStop();
        };
        return scan.Run(view);
    }
};

TEST(KeyboardScanTest, DrivesEachColumnReadsItsReturnsAndShowsHeldKeysWithOneToneEachPerPass)
{
    ScanBench b;
    b.board.keys = {{1, 5}, {5, 7}};  // "5" and "^"
    b.board.column5Noise = 0x7F;      // bits 0..6 of column 5 are no keys
    EXPECT_EQ(b.RunColumns(10), KeyboardScan::Outcome::Stopped);

    const std::vector<std::string> pass = {"W A000=1E", "R 0000",    "W A000=1D", "R 0000",    "W A000=1B",
                                           "R 0000",    "W A000=17", "R 0000",    "W A000=0F", "R 0000"};
    // Expected log: one initial write to 8000, a pass of five column write/read pairs, an LED
    // write, then the second pass, which stops before its LED write.
    std::vector<std::string> expected = {"W 8000=FF"};
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back("W E000=FE");
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(b.board.log, expected);  // Stop after the tenth column: no LED write after it

    // Both held keys end shown pressed, by their panel names.
    EXPECT_EQ(b.view.pressed, (std::set<std::string>{"b5", "bProgon"}));
    // b5 is pressed once per pass, so two passes give 2; the two held keys give 4 presses in all.
    EXPECT_EQ(std::count(b.view.presses.begin(), b.view.presses.end(), "b5"), 2);
    EXPECT_EQ(b.view.presses.size(), 4u);
    // Every key of the table is told its state each pass; nothing else is.
    EXPECT_EQ(b.view.presses.size() + b.view.unpresses.size(), 2 * kKeys.size());
    // Four tones of 1000 Hz for 100 ms each: one per held key per pass.
    EXPECT_EQ(b.sound.tones, (std::vector<std::pair<int, int>>(4, {1000, 100})));
    EXPECT_EQ(b.view.unpressAll, 1);
    EXPECT_TRUE(b.view.enabled);
    EXPECT_FALSE(b.link.IsOpen());
    EXPECT_EQ(b.link.PortNumber, 3);
}

TEST(KeyboardScanTest, ColumnFullOfKeysPressesAllEightAndReleasedKeysComeBack)
{
    ScanBench b;
    for (int bit = 0; bit < 8; ++bit) b.board.keys.insert({4, bit});
    b.view.onEvents = [&](int seen) {
        // At seen == 5 the first five-column pass is done, so the keys are released before the
        // second pass reads them.
        if (seen == 5) b.board.keys.clear();  // released during the second pass
        if (seen == 10) b.scan.RequestStop();
    };
    b.scan.Run(b.view);
    // The eight presses all come from the first pass; none repeats because the keys are gone by
    // the second.
    EXPECT_EQ(b.view.presses, (std::vector<std::string>{"bFC", "bKN", "bKR", "bKL", "bKCH", "bKZ", "bNL", "bVV"}));
    EXPECT_EQ(b.sound.tones.size(), 8u);
    // The second pass unpresses every key it no longer reads, so nothing stays shown.
    EXPECT_TRUE(b.view.pressed.empty());
}

TEST(KeyboardScanTest, OneLedWalksAlongTheSixAfterEveryFullPassAndWrapsToTheFirst)
{
    ScanBench b;
    // 5 × 7 + 1 = 36 columns make seven full passes and one column of the eighth. That gives seven
    // LED writes: six steps along the LEDs, then the wrap to the first.
    b.RunColumns(5 * 7 + 1);
    std::vector<std::string> writes = b.board.Only("W E000");
    EXPECT_EQ(writes, (std::vector<std::string>{"W E000=FE", "W E000=FD", "W E000=FB", "W E000=F7", "W E000=EF",
                                                "W E000=DF", "W E000=FE"}));
    std::vector<std::pair<int, bool>> leds;
    for (int led = 1; led <= 6; ++led) leds.emplace_back(led, false);  // all dark at the start
    for (int led : {1, 2, 3, 4, 5, 6, 1}) {
        // Each step darkens the previously lit LED and lights the next; LED 1 darkens LED 6,
        // including on the very first step.
        leds.emplace_back(led == 1 ? 6 : led - 1, false);
        leds.emplace_back(led, true);
    }
    EXPECT_EQ(b.view.leds, leds);
}

TEST(KeyboardScanTest, FailedExchangeEndsTheScanWithTheMessageAndAClosedPort)
{
    for (int answered : {0, 1, 6}) {  // the first write, the first column write, a read mid-pass
        SCOPED_TRACE(answered);
        ScanBench b;
        b.board.answers = answered + 1;  // Open's handshake is answered first
        // Whatever exchange fails, the scan shows one message, turns the controls back on, closes
        // the port and is no longer running.
        EXPECT_EQ(b.scan.Run(b.view), KeyboardScan::Outcome::NoLink);
        EXPECT_EQ(b.view.messages, 1);
        EXPECT_TRUE(b.view.enabled);
        EXPECT_FALSE(b.link.IsOpen());
        EXPECT_FALSE(b.scan.Running());
    }
}

}  // namespace
