// Capture, dump and the comparison run on the virtual clock: a scripted line
// plays the rig, a recorder plays the main window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/CompareRun.h"
#include "tests/mcucheck/Recorder.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace mcucheck;
using namespace testkit;
using testkit::LineEvent;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kByteMs = 10000.0 / 9600;  // one byte on the wire at 9600 baud

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

Bytes Stream(const Bytes& image, size_t n, size_t phase = 0)
{
    Bytes s(n);
    for (size_t i = 0; i < n; ++i) s[i] = image[(i + phase) % image.size()];
    return s;
}

class Rig : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile("Z7_PV20.051", pv);
        WriteFile("Z7_MV10K.051", mv);
        ASSERT_TRUE(link.OpenComPort(5));
    }
    void WriteFile(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The main processor: answers AAh with its image, at the given speed only.
    void MainProcessor(const Bytes& answer, int speed = 9600, double perByteMs = kByteMs)
    {
        line.onWrite = [=](testkit::ScriptedLine& l, const Bytes& written) {
            if (written == Bytes{0xAA} && l.baud == speed) l.Deliver(answer, 2, perByteMs);
        };
    }
    std::vector<std::string> Opening(const char* title, const char* file) const
    {
        return {title, std::string("файлом ") + file, ""};
    }

    Bytes pv = RandomBytes(4096 + 100, 1);  // later bytes of a reference file are ignored
    Bytes mv = RandomBytes(4096, 2);
    testkit::ScratchDir scratch{"mcucheck"};
    fs::path folder = scratch.Path();
    testkit::VirtualClock clock{1000};
    testkit::ScriptedLine line{clock};
    TProcessorLink link{[this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};
    RecordedReport report;
    RecorderWindow window;
    CompareRunner runner{link, report, window, folder};
};

const char* const kPvTitle = "Сравнение периферийного процессора PV 2.0 с";
const char* const kMvTitle = "Сравнение основного процессора MV 1.0K с";

TEST_F(Rig, PeripheralStreamAfterPurgeCompares)
{
    EXPECT_EQ(line.inputBufferSize, 32768u);  // a whole capture fits the input queue
    line.Deliver(Bytes(300, 0x55));           // left on the line before the run
    line.Deliver(Stream(Bytes(pv.begin(), pv.begin() + 4096), 20000), 2000, kByteMs);
    const auto outcome = runner.Run(0);

    EXPECT_EQ(outcome.result, CompareResult::Equal);
    auto expected = Opening(kPvTitle, "Z7_PV20.051");
    expected.insert(expected.end(), {"", "Данные сравнились"});
    EXPECT_EQ(report.lines, expected);
    EXPECT_EQ(window.label, "Данные сравнились");
    EXPECT_EQ(window.labelColour, kGreen);
    EXPECT_EQ(window.progressTexts, (std::vector<std::string>{kWaitingText, kComparingText}));
    EXPECT_EQ(window.gaugeMaximum, 16384);
    EXPECT_GE(window.gaugePosition, 16384);
    EXPECT_FALSE(window.progressVisible || window.gaugeVisible || window.cancelVisible);
    EXPECT_TRUE(window.everDisabled && window.commandsEnabled);
    // The junk was purged: the capture begins with the stream's first byte.
    EXPECT_TRUE(std::equal(pv.begin(), pv.begin() + 4096, link.CaptureBuffer().begin()));
    // The first byte came 2 s after the start; 16384 bytes take about 17 s more.
    EXPECT_NEAR(static_cast<double>(clock.Now()), 1000 + 2000 + 16384 * kByteMs + 50, 10);
}

TEST_F(Rig, CancelWhileAwaitingTheFirstByte)
{
    uint64_t pressed = 0;
    window.onEvents = [&] {
        if (!pressed && clock.Now() >= 60000) {
            pressed = clock.Now();
            window.cancel = true;
        }
    };
    const auto outcome = runner.Run(0);
    EXPECT_EQ(outcome.result, CompareResult::Cancelled);
    EXPECT_LE(clock.Now() - pressed, 5u);  // one 5 ms look at the line, then out
    EXPECT_EQ(report.lines, Opening(kPvTitle, "Z7_PV20.051"));
    EXPECT_FALSE(window.labelVisible || window.progressVisible || window.gaugeVisible || window.cancelVisible);
    EXPECT_TRUE(window.commandsEnabled);
    // It looked and pumped about every 5 ms the whole minute.
    EXPECT_NEAR(window.pumps, 59000 / 5, 100);
}

TEST_F(Rig, StreamStoppingShortIsALinkErrorAfter25Seconds)
{
    line.Deliver(Stream(pv, 16383), 100, kByteMs);
    const auto outcome = runner.Run(0);
    EXPECT_EQ(outcome.result, CompareResult::LinkError);
    EXPECT_EQ(report.lines.back(), "Ошибка интерфейса с микроконтроллером");
    EXPECT_EQ(window.labelColour, kRed);
    EXPECT_NEAR(static_cast<double>(clock.Now()), 1000 + 100 + 25000 + 50, 10);
}

TEST_F(Rig, StreamGoingOnEndsTheWaitAtTheFirstCountOf16384)
{
    // In bursts of 100 bytes: the count goes from 16300 straight to 16400.
    const Bytes stream = Stream(pv, 20000);
    for (size_t at = 0; at < stream.size(); at += 100)
        line.Deliver(Bytes(stream.begin() + at, stream.begin() + at + 100), 10 + at);
    bool told = false;
    const auto capture = link.CaptureStream(window, [&] { told = true; });
    EXPECT_TRUE(told);
    EXPECT_EQ(capture.outcome, LinkOutcome::Done);
    EXPECT_EQ(capture.bytes, 16400);
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 16400, link.CaptureBuffer().begin()));
    EXPECT_EQ(clock.Now(), 1000u + 10 + 16300);
}

TEST_F(Rig, MainProcessorDumps)
{
    Bytes allWrong = mv;
    for (auto& b : allWrong) b = static_cast<uint8_t>(~b);
    Bytes surplus = {1, 2, 3, 4};
    surplus.insert(surplus.end(), mv.begin(), mv.end());
    Bytes trailing = mv;
    trailing.insert(trailing.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    struct Case {
        const char* name;
        Bytes answer;
        double perByteMs;
        CompareResult result;
        size_t differenceLines;
    } cases[] = {
        {"equal", mv, kByteMs, CompareResult::Equal, 0},
        // All 4100 bytes counted at the end of the wait: the first 4 are not the image.
        {"surplus dropped from the front", surplus, 0, CompareResult::Equal, 0},
        // Bytes that follow the image on the wire come after the count is complete.
        {"bytes after the image", trailing, kByteMs, CompareResult::Equal, 0},
        {"every byte differs", allWrong, kByteMs, CompareResult::Different, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainProcessor(c.answer, 9600, c.perByteMs);
        const auto outcome = runner.Run(1);
        EXPECT_EQ(outcome.result, c.result);
        const size_t extra = c.differenceLines ? c.differenceLines + 2 : 0;
        ASSERT_EQ(report.lines.size(), 3 + extra + 2);
        if (c.differenceLines) {
            EXPECT_EQ(report.lines[3], "Адрес    Процессор  Файл");
            EXPECT_EQ(report.lines[4], "------------------------");
            char first[32];
            std::snprintf(first, sizeof first, "0000H    %02XH        %02XH", allWrong[0], mv[0]);
            EXPECT_EQ(report.lines[5], first);
        }
        EXPECT_EQ(report.lines.back(), outcome.text);
        EXPECT_EQ(line.Writes().back(), Bytes{0xAA});
    }
}

TEST_F(Rig, MainProcessorAnsweringOnlyAt10416)
{
    MainProcessor(mv, 10416);
    const auto outcome = runner.Run(1);
    EXPECT_EQ(outcome.result, CompareResult::Equal);
    EXPECT_EQ(window.speeds, (std::vector<std::pair<int, int>>{{9600, 9600}, {10416, 10416}}));
    std::vector<uint64_t> writes;
    for (const auto& e : line.events)
        if (e.kind == LineEvent::Write) writes.push_back(e.at);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_NEAR(static_cast<double>(writes[1] - writes[0]), 5000, 2);  // one wasted wait at 9600
    EXPECT_EQ(link.LineSpeed(), 10416);                                // and the line stays there

    // A processor that never answers: two waits, then the link error.
    line.onWrite = nullptr;
    const uint64_t start = clock.Now();
    EXPECT_EQ(runner.Run(1).result, CompareResult::LinkError);
    EXPECT_NEAR(static_cast<double>(clock.Now() - start), 10000 + 50, 5);
    EXPECT_EQ(link.LineSpeed(), 10416);
}

TEST_F(Rig, ReferenceFileProblemsStopTheRunBeforeAnyTraffic)
{
    const size_t eventsBefore = line.events.size();
    struct Case {
        const char* name;
        int mode;
        std::function<void()> prepare;
        CompareResult result;
        std::vector<std::string> report;  // the whole report, when given
        const char* said = "";            // part of the verdict
    };
    // The reference file replaced by a link to what lies at target.
    const auto linkTo = [&](const char* target) {
        return [this, target] {
            fs::remove_all(folder / "Z7_MV10K.051");
            fs::create_symlink(target, folder / "Z7_MV10K.051");
        };
    };
    std::vector<Case> cases = {
        {"no type selected", 2, [] {}, CompareResult::FileMissing, {"", "Не найден файл "}},
        {"file missing",
         0,
         [&] { fs::remove(folder / "Z7_PV20.051"); },
         CompareResult::FileMissing,
         {kPvTitle, "файлом Z7_PV20.051", "", "", "Не найден файл Z7_PV20.051"}},
        {"file too short",
         1,
         [&] { WriteFile("Z7_MV10K.051", Bytes(1000, 7)); },
         CompareResult::FileUnusable,
         {kMvTitle, "файлом Z7_MV10K.051", "", "", "Файл Z7_MV10K.051 короче образа: 1000 байт вместо 4096"}},
        // A folder is no file: the run says the file is not there.
        {"a folder of that name",
         1,
         [&] {
             fs::remove(folder / "Z7_MV10K.051");
             fs::create_directory(folder / "Z7_MV10K.051");
         },
         CompareResult::FileMissing,
         {kMvTitle, "файлом Z7_MV10K.051", "", "", "Не найден файл Z7_MV10K.051"}},
        {"empty",
         1,
         [&] {
             fs::remove_all(folder / "Z7_MV10K.051");
             WriteFile("Z7_MV10K.051", {});
         },
         CompareResult::FileUnusable,
         {kMvTitle, "файлом Z7_MV10K.051", "", "", "Файл Z7_MV10K.051 короче образа: 0 байт вместо 4096"}},
        // Device nodes are never read: /dev/zero would never end.
        {"/dev/zero", 1, linkTo("/dev/zero"), CompareResult::FileUnusable, {}, "не обычный файл"},
        {"/dev/null", 1, linkTo("/dev/null"), CompareResult::FileUnusable, {}, "не обычный файл"},
    };
    if (::geteuid() != 0)  // the superuser reads whatever the mode says
        cases.push_back({"unreadable",
                         1,
                         [&] {
                             fs::remove_all(folder / "Z7_MV10K.051");
                             WriteFile("Z7_MV10K.051", Bytes(4096, 1));
                             fs::permissions(folder / "Z7_MV10K.051", fs::perms::none);
                         },
                         CompareResult::FileUnusable,
                         {},
                         "нет прав доступа"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        window = RecorderWindow{};
        const auto outcome = runner.Run(c.mode);
        EXPECT_EQ(outcome.result, c.result);
        if (!c.report.empty()) {
            EXPECT_EQ(report.lines, c.report);
        }
        EXPECT_NE(outcome.text.find(c.said), std::string::npos) << outcome.text;
        EXPECT_EQ(report.lines.back(), outcome.text);
        EXPECT_EQ(window.label, outcome.text);
        EXPECT_EQ(window.labelColour, kRed);
        EXPECT_NE(window.hint.find(folder.string()), std::string::npos) << window.hint;  // where it looked
        EXPECT_FALSE(window.everDisabled);
    }
    EXPECT_EQ(line.events.size(), eventsBefore);  // not a byte, not a purge
}

// Only the image is read from the reference file, however large the file.
TEST_F(Rig, AHugeReferenceFileIsComparedByItsFirst4096Bytes)
{
    fs::resize_file(folder / "Z7_MV10K.051", uint64_t{5} << 30);  // sparse: no disk used
    MainProcessor(mv);
    EXPECT_EQ(runner.Run(1).result, CompareResult::Equal);
}

// A copy is only believed when all of it arrived in this run.
TEST_F(Rig, StaleBytesOfAnEarlierRunCannotCompleteACopy)
{
    const Bytes image(pv.begin(), pv.begin() + 4096);
    line.Deliver(Stream(image, 20000, 1000), 10, 1);
    ASSERT_EQ(runner.Run(0).result, CompareResult::Equal);

    // Noise, and at its end the start of a copy that the first run's bytes
    // beyond this capture would complete.
    Bytes noise = RandomBytes(16384, 3);
    std::copy(image.begin(), image.begin() + 1000, noise.begin() + 15384);
    line.Deliver(noise, 10, 1);
    const auto outcome = runner.Run(0);
    EXPECT_EQ(outcome.result, CompareResult::Different);
    EXPECT_EQ(report.lines.back(), "Данные не сравнились");
}

TEST_F(Rig, ClosingTheWindowEndsTheRunAtOnce)
{
    // While collecting: the port closes, the wait ends without its 25 s.
    line.Deliver(Stream(pv, 5000), 100, kByteMs);
    window.onEvents = [&] {
        if (clock.Now() >= 3000 && !link.Aborted()) link.Abort();
    };
    EXPECT_EQ(runner.Run(0).result, CompareResult::Interrupted);
    EXPECT_LT(clock.Now(), 3100u);
    EXPECT_FALSE(line.open);
    EXPECT_FALSE(link.IsOpen());

    // While awaiting the first byte, and during a dump request.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(link.OpenComPort(5));
        const uint64_t closeAt = clock.Now() + 700;
        window.onEvents = [&] {
            if (clock.Now() >= closeAt && !link.Aborted()) link.Abort();
        };
        EXPECT_EQ(runner.Run(mode).result, CompareResult::Interrupted);
        EXPECT_LT(clock.Now(), closeAt + 10);
        EXPECT_TRUE(window.commandsEnabled);
    }
}

}  // namespace
