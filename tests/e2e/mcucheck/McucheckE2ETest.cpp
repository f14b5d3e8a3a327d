// End to end: both processor types against kkmsim's processor rig on a
// pseudo-terminal, through the real serial layer, in process and through
// Mcucheck's command line. kkmsim writes the reference file of the image it
// plays, so a right processor compares equal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/CompareRun.h"
#include "tests/mcucheck/Recorder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KkmsimProcess.h"
#include "tests/support/ScratchDir.h"

using namespace mcucheck;
using namespace testkit;
namespace fs = std::filesystem;

namespace {

class Rig : public ::testing::Test {
protected:
    // kkmsim as the rig with the processor type, serving "COM com".
    void Start(int com, const char* cpu, std::vector<std::string> more)
    {
        this->com = com;
        const auto reference = folder / (std::string(cpu) == "pv" ? "Z7_PV20.051" : "Z7_MV10K.051");
        std::vector<std::string> args = {"--rig",        "mcu", "--cpu",         cpu,
                                         "--image-seed", "7",   "--write-image", reference.string()};
        args.insert(args.end(), more.begin(), more.end());
        sim = std::make_unique<testkit::KkmsimProcess>(KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(com, args));
        ASSERT_TRUE(sim->Serving()) << sim->FirstLine() << sim->Errors();
        ASSERT_TRUE(fs::exists(reference));
    }
    // A run on the port just opened, as the command line makes it.
    RunOutcome Run(int mode)
    {
        const auto outcome = runner.Run(mode, [&] {
            const bool open = link.OpenComPort(com);
            EXPECT_TRUE(open) << link.LastOpenError();
            return open;
        });
        speed = link.LineSpeed();
        link.CloseComPort();
        return outcome;
    }
    std::vector<int> DifferenceOffsets() const
    {
        std::vector<int> offsets;
        for (const auto& line : report.lines)
            if (line.size() == 23 && line[4] == 'H') offsets.push_back(std::stoi(line.substr(0, 4), nullptr, 16));
        return offsets;
    }

    ScratchDir scratch{"mcucheck-e2e"};
    fs::path folder = scratch.Path();
    int com = 0;
    int speed = 0;  // the line's speed at the end of the last run
    std::unique_ptr<testkit::KkmsimProcess> sim;
    TProcessorLink link;
    RecordedReport report;
    RecorderWindow window;
    CompareRunner runner{link, report, window, folder};
};

TEST_F(Rig, PeripheralProcessor)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        CompareResult result;
        std::vector<int> offsets;
    } cases[] = {
        {"right image", {}, CompareResult::Equal, {}},
        {"three bytes differ",
         {"--image-differ", "100:FF,A37:00,FFF:5A"},
         CompareResult::Different,
         {0x100, 0xA37, 0xFFF}},
        {"copy 1 short of 100 bytes", {"--drop-bytes", "100"}, CompareResult::Equal, {}},
        // Each copy with one byte inverted at a place of its own: no two agree.
        {"every copy garbled",
         {"--corrupt-copies", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"},
         CompareResult::LinkError,
         {}},
    };
    int port = 0;  // programs know COM 1 to COM 8
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"--fast", "--start-delay-ms", "300"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Start(++port, "pv", options);
        const auto outcome = Run(0);
        EXPECT_EQ(outcome.result, c.result) << outcome.text;
        if (c.result == CompareResult::Different) {
            // The offsets the rig changed, unless a change fell on a byte that already held the value.
            for (int offset : DifferenceOffsets())
                EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), offset), c.offsets.end()) << offset;
            EXPECT_FALSE(DifferenceOffsets().empty());
        }
        EXPECT_EQ(window.progressTexts.front(), kWaitingText);
        EXPECT_EQ(window.progressTexts.back(), kComparingText);
    }
}

TEST_F(Rig, MainProcessor)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        CompareResult result;
        int speed;  // the line's speed after the run
    } cases[] = {
        {"right image", {}, CompareResult::Equal, 9600},
        {"answers only at 10416 baud", {"--mv-speed", "10416"}, CompareResult::Equal, 10416},
        {"one byte differs", {"--image-differ", "123:00"}, CompareResult::Different, 9600},
    };
    int port = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"--fast"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Start(++port, "mv", options);
        const auto outcome = Run(1);
        EXPECT_EQ(outcome.result, c.result) << outcome.text;
        EXPECT_EQ(speed, c.speed);
    }
}

// The program itself, run from a folder that holds the reference file;
// interruptAfterMs > 0 sends SIGINT after so long, as Ctrl-C; closedOutput:
// standard output is a pipe whose reader has gone, as "| head -1" leaves it.
Finished Launch(const fs::path& folder, std::vector<std::string> args, int interruptAfterMs = 0,
                bool closedOutput = false)
{
    RunOptions options;
    options.workDir = folder;
    options.interruptAfterMs = interruptAfterMs;
    options.closedOutput = closedOutput;
    return RunChild(MCUCHECK_PATH, std::move(args), options);
}

TEST_F(Rig, CommandLine)
{
    Start(1, "mv", {"--fast"});
    const auto equal = Launch(folder, {"--compare", "--port", "1", "--type", "mv", "--report", "report.txt"});
    EXPECT_EQ(equal.status, 0) << equal.out;
    EXPECT_NE(equal.out.find("Данные сравнились"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "report.txt"));

    Start(2, "pv", {"--fast", "--image-differ", "200:01"});
    const auto different = Launch(folder, {"--compare", "--port", "2", "--type", "pv"});
    EXPECT_EQ(different.status, 1) << different.out;

    // Ctrl+C while the peripheral processor's first byte is awaited.
    Start(3, "pv", {"--fast", "--start-delay-ms", "600000"});
    const auto waiting = Launch(folder, {"--compare", "--port", "3", "--type", "pv"}, 700);
    EXPECT_EQ(waiting.status, 4) << waiting.out;
    EXPECT_NE(waiting.out.find("Сравнение прервано"), std::string::npos);

    // Nobody reads standard output any more: the report and the status stay.
    Start(4, "mv", {"--fast"});
    const auto unread = Launch(folder, {"--compare", "--port", "4", "--type", "mv", "--report", "unread.txt"}, 0, true);
    EXPECT_EQ(unread.status, 0) << unread.out;
    EXPECT_TRUE(fs::exists(folder / "unread.txt"));

    fs::remove(folder / "Z7_MV10K.051");
    const auto missing = Launch(folder, {"--compare", "--port", "1", "--type", "mv"});
    EXPECT_EQ(missing.status, 3) << missing.out;
}

}  // namespace
