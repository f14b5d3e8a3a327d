// End to end: the comparison over the real serial layer, "COM n" mapped to
// kkmsim playing the ROM rig, and the Romcheck program's command-line mode
// with its exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/AppDir.h"
#include "romcheck/run/CompareRun.h"
#include "tests/romcheck/common/RecordingView.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KkmsimProcess.h"
#include "tests/support/ScratchDir.h"

using namespace romcheck;

namespace {

struct FixedSettings : RunSettings {
    int port = 1, mode = 2;
    std::string path;
    int Port() const override { return port; }
    int Mode() const override { return mode; }
    std::string ReferencePath(int) const override { return path; }
};

class Rig : public ::testing::Test {
protected:
    void SetUp() override { reference = (dir / "Z7K_110.prg").string(); }
    void TearDown() override { sim.reset(); }

    // kkmsim as the 1.1.0 rig on COM com with a generated image, which it
    // also writes as the reference file; more options after.
    void Start(int com, std::vector<std::string> more)
    {
        std::vector<std::string> options = {"--rig",        "rom", "--rom-version", "1.1.0",
                                            "--xdata-seed", "5",   "--write-xdata", reference};
        options.insert(options.end(), more.begin(), more.end());
        sim = std::make_unique<testkit::KkmsimProcess>(KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(com, options));
        ASSERT_TRUE(sim->Serving()) << sim->FirstLine() << sim->Errors();
        settings.port = com;
        settings.path = reference;
    }

    Outcome Compare()
    {
        link.CloseComPort();
        link.OpenComPort(settings.port);
        CompareRunner runner(link, settings, report, view);
        runner.pauseAfterMs = 0;
        const Outcome outcome = runner.Run();
        link.CloseComPort();
        return outcome;
    }

    // Runs the program with args; interruptAfterMs > 0 sends SIGINT after so
    // long, as Ctrl-C. closedOutput: standard output is a pipe whose reader
    // has gone, as "| head -1" leaves it.
    testkit::Finished Program(const std::vector<std::string>& args, int interruptAfterMs = 0, bool closedOutput = false)
    {
        testkit::RunOptions options;
        options.separateErrors = true;
        options.interruptAfterMs = interruptAfterMs;
        options.closedOutput = closedOutput;
        return testkit::RunChild(ROMCHECK_PATH, args, options);
    }
    static std::string LastLine(std::string text)
    {
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }

    testkit::ScratchDir dir{"romcheck-e2e"};
    std::string reference;
    std::unique_ptr<testkit::KkmsimProcess> sim;
    FixedSettings settings;
    RomLink link;
    common::Report report;
    testkit::RecordingView view;
};

TEST_F(Rig, AnEqualUnitComparesEqual)
{
    Start(3, {"--fast"});
    const Outcome outcome = Compare();
    EXPECT_EQ(outcome.result, CompareResult::Equal) << outcome.verdict;
    EXPECT_EQ(report.Count(), 5u);
    EXPECT_EQ(view.advances, 256);
}

TEST_F(Rig, AFewDifferingBytesAreListed)
{
    Start(4, {"--fast", "--xdata-differ", "0000:A5,1A2B:00,FFFF:5A"});
    const std::string image = testkit::ScratchDir::Read(reference);
    ASSERT_EQ(image.size(), 0x10000u);
    auto at = [&](unsigned a) { return static_cast<uint8_t>(image[a]); };
    // Where the rig's byte happens to equal the file's, there is nothing to list.
    std::vector<std::string> expected;
    for (const auto& [address, value] : {std::pair<unsigned, uint8_t>{0x0000, 0xA5}, {0x1A2B, 0x00}, {0xFFFF, 0x5A}})
        if (at(address) != value) expected.push_back(DifferenceLine(address, value, at(address)));
    ASSERT_FALSE(expected.empty());

    const Outcome outcome = Compare();
    EXPECT_EQ(outcome.result, CompareResult::Different) << outcome.verdict;
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 3u + 2u + expected.size() + 2u);
    EXPECT_EQ(lines[3], kHeaderLine);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end() - 2), expected);
}

TEST_F(Rig, ASilentRigIsALinkErrorAndNoDeviceToo)
{
    Start(5, {"--fast", "--silent-after-blocks", "10"});
    EXPECT_EQ(Compare().result, CompareResult::LinkError);
    EXPECT_EQ(report.Lines().back(), "Ошибка интерфейса с микроконтроллером");
    sim.reset();

    // Nothing serves COM 5 any more.
    EXPECT_EQ(Compare().result, CompareResult::LinkError);

    // A rig that acknowledges with 11h: every try fails although the block follows.
    Start(5, {"--fast", "--wrong-ack", "11"});
    EXPECT_EQ(Compare().result, CompareResult::LinkError);
    EXPECT_EQ(view.advances, 0);
}

TEST_F(Rig, TheCommandLineTellsTheOutcomeByItsExitStatus)
{
    Start(6, {"--fast"});
    const std::string port = "6";
    testkit::Finished f = Program({"--compare", "--port", port, "--version", "1.1.0", "--file", reference});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(LastLine(f.out), "Данные сравнились");

    const auto report = (dir / "report.txt").string();
    sim.reset();
    Start(6, {"--fast", "--xdata-differ", "2000:00"});
    f = Program({"--compare", "--port", port, "--version", "1.1.0", "--file", reference, "--report", report});
    // A generated byte may happen to be 00h; then the unit is equal after all.
    EXPECT_TRUE(f.status == 1 || f.status == 0) << f.err;
    EXPECT_TRUE(std::filesystem::exists(report));

    f = Program({"--compare", "--port", port, "--version", "1.1.0", "--file", (dir / "none.prg").string()});
    EXPECT_EQ(f.status, 3);
    EXPECT_EQ(LastLine(f.out), "Не найден файл " + (dir / "none.prg").string());

    f = Program({"--compare", "--port", "9"});
    EXPECT_EQ(f.status, 64);
    EXPECT_TRUE(f.out.empty());

    sim.reset();
    Start(6, {"--fast", "--silent-after-blocks", "2"});
    f = Program({"--compare", "--port", port, "--version", "1.1.0", "--file", reference});
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(LastLine(f.out), "Ошибка интерфейса с микроконтроллером");

    sim.reset();
    Start(6, {});  // at wire speed: the run lasts long enough to be interrupted
    f = Program({"--compare", "--port", port, "--version", "1.1.0", "--file", reference}, 1500);
    EXPECT_EQ(f.status, 4) << f.err;
    EXPECT_EQ(LastLine(f.out), "Сравнение прервано");
}

TEST_F(Rig, AClosedStandardOutputLosesNeitherTheReportNorTheStatus)
{
    Start(7, {"--fast"});
    const auto report = dir / "report.txt";
    const testkit::Finished f = Program(
        {"--compare", "--port", "7", "--version", "1.1.0", "--file", reference, "--report", report.string()}, 0, true);
    EXPECT_EQ(f.status, 0) << f.err;
    std::ifstream in(report, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(saved.find("\r\n\r\n"), std::string::npos);  // the blank line before the verdict
}

TEST_F(Rig, CtrlCOnASilentLineEndsTheRunAsInterrupted)
{
    // Two blocks, then silence: each further read would try for seconds and
    // end as a link error.
    Start(7, {"--fast", "--silent-after-blocks", "2"});
    const auto report = dir / "report.txt";
    const testkit::Finished f = Program(
        {"--compare", "--port", "7", "--version", "1.1.0", "--file", reference, "--report", report.string()}, 1000);
    EXPECT_EQ(f.status, 4) << f.err;
    EXPECT_EQ(LastLine(f.out), "Сравнение прервано");
    EXPECT_TRUE(std::filesystem::exists(report));
}

}  // namespace
