// The timer instrument's logic on a virtual clock and a scripted monitor:
// the characters of the registers, the read command by board variant, the
// speed fallback and what a fruitless search leaves, repainting only what changed, Stop and the two failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagbench/instruments/ClockWatch.h"
#include "tests/diagbench/instruments/InstrumentMonitor.h"

using namespace diagbench;
using namespace testkit;

namespace {

struct RecordingScreen : RecordingControls<ClockScreen> {
    std::array<uint8_t, kMatrices> shown{};
    std::vector<int> shows;  // matrix numbers, in the order they were set
    struct Box {
        QString title, text;
    };
    std::vector<Box> messages;

    uint8_t Shown(int matrix) const override { return shown[matrix - 1]; }
    void Show(int matrix, uint8_t sym) override
    {
        shown[matrix - 1] = sym;
        shows.push_back(matrix);
    }
    void Message(const QString& title, const QString& text) override
    {
        messages.push_back({title, text});
        if (onMessage) onMessage();
    }
    std::string Text() const { return {shown.begin(), shown.end()}; }
};

class ClockWatchTest : public ::testing::Test, protected MonitorBench {
protected:
    ClockWatchTest() { settings.port = 4; }
    // Stops the loop after the given number of reads.
    void StopAfter(int reads)
    {
        screen.onPump = [this, reads] {
            if (screen.pumps == reads) watch.RequestStop();
        };
    }

    RecordingScreen screen;
    ClockWatch watch{link, settings, screen};
};

TEST(ClockCharacters, DateMonthHoursMinutesSecondsNibbleByNibble)
{
    const std::array<uint8_t, 8> regs = {0x59, 0x7A, 0x23, 0x06, 0x31, 0x12, 0x99, 0xFF};
    const auto text = ClockCharacters(regs);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("3112237:59"));
    const std::array<uint8_t, 8> raw = {0xFF, 0, 0, 0, 0xA0, 0, 0, 0};
    const auto high = ClockCharacters(raw);
    EXPECT_EQ(high[0], 0x3A);
    EXPECT_EQ(high[8], 0x3F);
    EXPECT_EQ(high[9], 0x3F);
}

TEST_F(ClockWatchTest, ActivationShowsZeros)
{
    watch.Activate();
    EXPECT_EQ(screen.Text(), "0000000000");
}

TEST_F(ClockWatchTest, ReadsWithTheCommandOfTheBoardVariant)
{
    // Ф v.17 reads with its clock line on P3.2 (bit address B2h); the others,
    // and a variant that is not one, on P1.6 (96h).
    const std::pair<int, uint8_t> cases[] = {{kModelF17, 0xB2}, {kModelF18, 0x96}, {kModelK, 0x96}, {7, 0x96}};
    for (auto [model, clockLine] : cases) {
        SCOPED_TRACE(model);
        settings.model = model;
        monitor.clockReads.clear();
        StopAfter(screen.pumps + 1);
        watch.Run();
        ASSERT_EQ(monitor.clockReads.size(), 1u);
        const auto& packet = monitor.clockReads[0];
        const uint8_t other = clockLine == 0xB2 ? 0x96 : 0xB2;
        EXPECT_NE(std::find(packet.begin(), packet.end(), clockLine), packet.end());
        EXPECT_EQ(std::find(packet.begin(), packet.end(), other), packet.end());
    }
    EXPECT_EQ(link.PortNumber, 4);
}

TEST_F(ClockWatchTest, ShowsTheTimeAndRepaintsOnlyTheCharactersThatChanged)
{
    watch.Activate();
    screen.shows.clear();
    int reads = 0;
    monitor.beforeClockRead = [&] {
        // 15.03, 10:30:58, :59, then 10:31:00, then twice the same.
        static const uint8_t seconds[] = {0x58, 0x59, 0x00, 0x00, 0x00};
        monitor.clock[0] = seconds[reads];
        if (reads >= 2) monitor.clock[1] = 0x31;
        ++reads;
    };
    std::vector<std::vector<int>> showsPerRead;
    screen.onPump = [&] {
        showsPerRead.push_back(screen.shows);
        screen.shows.clear();
        if (screen.pumps == 5) watch.RequestStop();
    };
    watch.Run();
    EXPECT_EQ(screen.Text(), "1503103100");
    ASSERT_EQ(showsPerRead.size(), 5u);
    // From "0000000000": 1, 3, 5, 7, 9 and 10 differ ("1503103058").
    EXPECT_EQ(showsPerRead[0], (std::vector<int>{1, 2, 4, 5, 7, 9, 10}));
    EXPECT_EQ(showsPerRead[1], (std::vector<int>{10}));
    EXPECT_EQ(showsPerRead[2], (std::vector<int>{8, 9, 10}));
    EXPECT_TRUE(showsPerRead[3].empty());
    EXPECT_TRUE(showsPerRead[4].empty());
    // The loop does not pause between reads; Stop ends it after the read it
    // came during, with the port closed and the buttons back.
    EXPECT_EQ(monitor.clockReads.size(), 5u);
    EXPECT_EQ(clock.Slept(), 20u);  // only the handshake's settling pause
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(screen.enabledHistory, (std::vector<bool>{false, true}));
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_FALSE(watch.Running());
}

TEST_F(ClockWatchTest, FallsBackTo10416BaudAndKeepsIt)
{
    monitor.baud = 10416;
    link.BaudRate = 4800;  // whatever was set before
    StopAfter(3);
    watch.Run();
    EXPECT_EQ(monitor.clockReads.size(), 3u);
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(link.BaudRate, 10416);
    EXPECT_EQ(monitor.handshakes, 1);
    std::vector<int> speeds;
    for (const auto& e : line.events)
        if (e.kind == testkit::LineEvent::SetBaud) speeds.push_back(e.baud);
    EXPECT_EQ(speeds, (std::vector<int>{9600, 10416}));

    // A unit at 9600 is opened once, and the speed goes back to 9600.
    monitor.baud = 9600;
    line.events.clear();
    screen.pumps = 0;
    watch.Run();
    EXPECT_EQ(link.BaudRate, 9600);
    EXPECT_EQ(monitor.handshakes, 2);
}

// A search that finds no unit must not leave a speed behind that a later
// instrument would then fail with on a healthy unit.
TEST_F(ClockWatchTest, ASearchThatFindsNoUnitRestoresTheSpeedInForceBefore)
{
    for (const int before : {9600, 10416}) {
        SCOPED_TRACE(before);
        link.BaudRate = before;
        monitor.silent = true;
        screen.messages.clear();
        watch.Run();
        ASSERT_EQ(screen.messages.size(), 1u);
        EXPECT_EQ(screen.messages[0].text, QStringLiteral("Нет связи с микроконтроллером"));
        EXPECT_EQ(link.BaudRate, before);

        // The unit is back at that speed: the next user of the connection reaches it.
        monitor.silent = false;
        monitor.baud = before;
        EXPECT_TRUE(link.Open());
        link.Close();
    }
}

TEST_F(ClockWatchTest, NoMonitorOrNoClockChipEndsTheLoopWithItsMessage)
{
    struct Case {
        const char* name;
        bool silent;
        uint8_t status;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"monitor silent", true, 0x11, "Информация", "Нет связи с микроконтроллером"},
        {"clock chip silent", false, 0x00, "Неисправность", "Нет связи с микросхемой таймера"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One good read first: the matrices keep it.
        monitor.silent = false;
        monitor.clockReadStatus = 0x11;
        screen.messages.clear();
        screen.onPump = [&] {
            monitor.silent = c.silent;
            monitor.clockReadStatus = c.status;
        };
        bool openAtMessage = false;
        screen.onMessage = [&] { openAtMessage = link.IsOpen(); };
        screen.pumps = 0;
        watch.Run();
        ASSERT_EQ(screen.messages.size(), 1u);
        EXPECT_EQ(screen.messages[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(screen.messages[0].text, QString::fromUtf8(c.text));
        EXPECT_TRUE(openAtMessage);  // the message comes first, then the port is closed
        EXPECT_EQ(screen.pumps, 1);
        EXPECT_EQ(screen.Text(), "1503103000");
        EXPECT_FALSE(link.IsOpen());
        EXPECT_TRUE(screen.enabled);
        EXPECT_FALSE(watch.Running());
    }
}

}  // namespace
