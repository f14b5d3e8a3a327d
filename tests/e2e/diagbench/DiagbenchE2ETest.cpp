// End to end: the diagnosis run and the checksum procedure over the real
// serial layer, "COM n" mapped to a kkmsim process that plays the register.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "diagbench/shell/ChecksumProcedure.h"
#include "diagbench/shell/DiagRunner.h"
#include "diagbench/shell/DiagWindow.h"
#include "platform/serial/SerialPort.h"
#include "tests/diagbench/shell/common/RecorderWindow.h"
#include "tests/e2e/diagbench/KkmsimUnit.h"
#include "tests/support/ScratchDir.h"

using namespace diagbench;
using namespace testkit;

namespace {

// Opens COM number through the platform layer and puts the result's reason into error. The port
// comes back empty when the open fails, so callers check it before use.
std::unique_ptr<platform::SerialPort> OpenCom(int number, std::string& error)
{
    std::unique_ptr<platform::SerialPort> port;
    error = platform::OpenComPort(number, port).reason();
    return port;
}

constexpr const char* kHealthyRomChecksum = "4B4A";  // kkmsim's generated image

// The kkmsim base supplies link, settings, process and Serve. Each test starts its own kkmsim on
// its own COM number, so no two tests share a served port.
class Bench : public ::testing::Test, protected KkmsimUnit {
protected:
    void Start(int com, std::vector<std::string> options)
    {
        ASSERT_TRUE(Serve(com, std::move(options))) << process->FirstLine();
    }

    RecorderWindow window;
    // The runner is declared after window, and the base class is built before both. That lets it
    // take the base's link and settings and a window that already exists.
    DiagRunner runner{link, settings, window, platform::SystemClock()};
};

// Lists the verdict of each recorded row, in the order the rows were added.
std::vector<std::string> Results(const RecorderWindow& window)
{
    std::vector<std::string> r;
    for (const auto& row : window.rows) r.push_back(row.result);
    return r;
}

// These are std::string copies of the verdict constants, so comparing them with row results
// compares text.
const std::string kOk = kVerdictOk, kFault = kVerdictFault, kNoLink = kVerdictNoLink;

TEST_F(Bench, RunAllOnAHealthyUnitGivesEightGreenOks)
{
    Start(51, {"--fast", "--journal-time", "1"});
    // Without this checksum the ROM test would have nothing to match kkmsim's generated image
    // against.
    settings.crc = kHealthyRomChecksum;
    runner.GoAll();
    ASSERT_EQ(window.rows.size(), 8u);
    const std::vector<std::string> captions = {"Тест RS232 ...",
                                               "Тест ОЗУ ...",
                                               "Тест ПЗУ ...",
                                               "Тест ЭЖ (DD3) ...",
                                               "Тест микросхемы таймера (DD4) ...",
                                               "Тест связи с БФП ...",
                                               "Тест индикатора ...",
                                               "Тест звукового сигнала ..."};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(window.rows[i].caption, captions[i]);
        EXPECT_EQ(window.rows[i].result, kOk);
        EXPECT_EQ(window.rows[i].colour, kOkColour);
        // The RAM and journal gauges count result bytes as they arrive; at
        // full speed they may all be there at the first look.
        if (i != 1 && i != 3) {
            EXPECT_EQ(window.rows[i].progress, window.rows[i].maximum);
        }
    }
    // Every run here must leave the port closed and the link at its default 9600 baud.
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.BaudRate, 9600);
}

// Each fault of the unit shows as "Неисправность" in its own test's row.
struct FaultCase {
    // The model defaults to kModelK. The board-variant case names it anyway, and the loop writes
    // it into settings for every case.
    const char* name;
    std::vector<std::string> options;
    TestId test;
    int model = kModelK;
};

TEST_F(Bench, EachFaultShowsInItsRow)
{
    const std::vector<FaultCase> cases = {
        {"RAM cell stuck", {"--ram-stuck", "4567:10:1"}, TestId::Ram},
        {"RAM answering below 4000h", {"--ram-alias", "40:00"}, TestId::Ram},
        {"wrong ROM", {"--rom", ""}, TestId::Rom},
        {"journal chip", {"--journal-result", "02 02 02 01"}, TestId::Em},
        {"clock chip stopped", {"--clock", "stopped"}, TestId::Timer},
        {"clock chip on the other board variant", {"--board", "f17"}, TestId::Timer, kModelK},
        {"fiscal memory absent", {"--fiscal", "absent"}, TestId::Bfp},
        {"fiscal memory bus held low", {"--fiscal", "sda-low"}, TestId::Bfp},
    };
    // A ROM image whose checksum differs from the healthy one by one byte.
    const ScratchDir dir("diagbench-e2e");
    // This is a 57344-byte zero image with byte 100 set to 1. The empty "--rom" value of the
    // "wrong ROM" case is replaced by this file's path.
    std::vector<uint8_t> image(57344, 0);
    image[100] = 1;
    const auto rom = dir.Write("rom.bin", image);
    // The counter is pre-incremented, so the eight cases serve COM 61 to 68, each from a fresh
    // kkmsim.
    int com = 60;
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& o : c.options)
            if (o.empty()) o = rom.string();
        c.options.insert(c.options.begin(), {"--fast", "--journal-time", "0.5"});
        Start(++com, c.options);
        settings.crc = kHealthyRomChecksum;
        settings.model = c.model;
        // Clearing the rows puts each case's single row at rows[0].
        window.rows.clear();
        runner.SingleTest(c.test);
        ASSERT_EQ(window.rows.size(), 1u);
        EXPECT_EQ(window.rows[0].result, kFault);
        EXPECT_EQ(window.rows[0].colour, kFaultColour);
        EXPECT_FALSE(link.IsOpen());
        // Ends this case's kkmsim before the next Start serves another port.
        process.reset();
    }
}

// The unit goes quiet when the ROM read reaches page 80. The gauge counts pages from 0x20, so it
// stops at 0x80 - 0x20 = 96 of 0x100 - 0x20 = 224. The run then ends in that row, with no later
// rows.
TEST_F(Bench, DeviceFallingSilentAtRomPage80StopsTheRunThere)
{
    Start(52, {"--fast", "--silent-at-rom-page", "80"});
    settings.crc = kHealthyRomChecksum;
    runner.GoAll();
    ASSERT_EQ(window.rows.size(), 3u);
    EXPECT_EQ(Results(window), (std::vector<std::string>{kOk, kOk, kNoLink}));
    EXPECT_EQ(window.rows[2].colour, kFaultColour);
    EXPECT_EQ(window.rows[2].progress, 0x80 - 0x20);
    EXPECT_EQ(window.rows[2].maximum, 224);
    EXPECT_FALSE(link.IsOpen());
}

// The link test finds the unit at 10416 baud and keeps that speed on the link. The following BFP
// test then passes with no link test of its own.
TEST_F(Bench, UnitAt10416BaudPassesTheLinkTestAndLaterTestsKeepThatSpeed)
{
    Start(53, {"--speed", "10416"});
    settings.crc = kHealthyRomChecksum;
    runner.SingleTest(TestId::RS);
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].result, kOk);
    EXPECT_EQ(link.BaudRate, 10416);
    runner.SingleTest(TestId::Bfp);
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.rows[1].result, kOk);
}

TEST_F(Bench, NoDeviceOnThePort)
{
    // The link exists but nobody answers: the run ends in the link test's row.
    Start(54, {"--silent-after", "0"});
    runner.GoAll();
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].result, kFault);
    EXPECT_FALSE(link.IsOpen());
    // A single test on a port that does not open at all.
    process.reset();
    settings.port = 99;
    runner.SingleTest(TestId::Ram);
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.rows[1].result, kNoLink);
}

TEST_F(Bench, TheLinkRowSaysWhyThereIsNoLink)
{
    // A port held by another program: the verdict of broken hardware, with
    // the reason beside it.
    Start(56, {"--fast"});
    std::string error;
    // Holding COM 56 open here makes the runner's own open fail while kkmsim still serves the
    // port.
    auto holder = OpenCom(56, error);
    ASSERT_TRUE(holder) << error;
    runner.RSTestButton();
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].result, kFault);
    EXPECT_NE(window.rows[0].reason.find("занят другой программой"), std::string::npos) << window.rows[0].reason;
    // Once it is let go, the same port links.
    holder.reset();
    runner.RSTestButton();
    EXPECT_EQ(window.rows[1].result, kOk);
    EXPECT_EQ(window.rows[1].reason, "");

    // No such device: the path tried is named.
    settings.port = 98;
    runner.RSTestButton();
    EXPECT_EQ(window.rows[2].result, kFault);
    EXPECT_NE(window.rows[2].reason.find("нет такого устройства: " + platform::ComPortPath(98).string()),
              std::string::npos)
        << window.rows[2].reason;
}

// Records the checksum text, each button caption and whether "no link" was shown. The busy state
// and event processing are ignored.
class RecordingChecksumView : public ChecksumView {
public:
    std::string crc;
    std::vector<std::string> captions;
    bool noLink = false;
    void SetBusy(bool) override {}
    void SetCrcText(const std::string& text) override { crc = text; }
    void SetButtonCaption(const std::string& text, bool) override { captions.push_back(text); }
    void ProcessEvents() override {}
    void ShowNoLink() override { noLink = true; }
};

TEST_F(Bench, ChecksumProcedureDeterminesTheUnitsRomChecksum)
{
    Start(55, {"--fast"});
    RecordingChecksumView view;
    // The procedure reads the unit's ROM over port 55 and must report the checksum of kkmsim's
    // image. The callback returns false every time. Along the way the caption "KC = 4B4A" must
    // appear, and the link must be closed at the end.
    EXPECT_EQ(DefineRomChecksum(link, 55, view, platform::SystemClock(), [] { return false; }),
              ChecksumOutcome::Determined);
    EXPECT_EQ(view.crc, kHealthyRomChecksum);
    EXPECT_FALSE(view.noLink);
    EXPECT_NE(std::find(view.captions.begin(), view.captions.end(), std::string("KC = ") + kHealthyRomChecksum),
              view.captions.end());
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
