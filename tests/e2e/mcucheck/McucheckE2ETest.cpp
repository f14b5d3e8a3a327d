// End to end: both processor types against kkmsim's processor rig on a
// pseudo-terminal, through the real serial layer, in process and through
// Mcucheck's command line. kkmsim writes the reference file of the image it
// plays, so a right processor compares equal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/CompareRun.h"
#include "tests/mcucheck/Recorder.h"
#include "tests/support/KkmsimProcess.h"

using namespace mcucheck;
using namespace mcucheck::testing;
namespace fs = std::filesystem;

namespace {

class Rig : public ::testing::Test {
protected:
    static fs::path NewFolder()
    {
        const auto folder =
            fs::temp_directory_path() / ("mcucheck-e2e-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }
    void TearDown() override { fs::remove_all(folder); }

    // kkmsim as the rig with the processor type, serving "COM com".
    void Start(int com, const char* cpu, std::vector<std::string> more)
    {
        this->com = com;
        const auto reference = folder / (std::string(cpu) == "pv" ? "Z7_PV20.051" : "Z7_MV10K.051");
        std::vector<std::string> args = {"--rig",        "mcu", "--cpu",         cpu,
                                         "--image-seed", "7",   "--write-image", reference.string()};
        args.insert(args.end(), more.begin(), more.end());
        sim = std::make_unique<testsupport::KkmsimProcess>(KKMSIM_PATH,
                                                           testsupport::KkmsimProcess::ServingCom(com, args));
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

    fs::path folder = NewFolder();
    int com = 0;
    int speed = 0;  // the line's speed at the end of the last run
    std::unique_ptr<testsupport::KkmsimProcess> sim;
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

// The program itself, run from a folder that holds the reference file.
struct Child {
    pid_t pid = -1;
    fs::path out;
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output() const
    {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// closedOutput: standard output is a pipe whose reader has gone, as "| head -1" leaves it.
Child Launch(const fs::path& folder, std::vector<std::string> args, bool closedOutput = false)
{
    Child c;
    c.out = folder / "output.txt";
    args.insert(args.begin(), MCUCHECK_PATH);
    c.pid = fork();
    if (c.pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int fd = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        int fds[2];
        if (closedOutput && pipe(fds) == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return c;
}

TEST_F(Rig, CommandLine)
{
    Start(1, "mv", {"--fast"});
    auto equal = Launch(folder, {"--compare", "--port", "1", "--type", "mv", "--report", "report.txt"});
    EXPECT_EQ(equal.Wait(), 0) << equal.Output();
    EXPECT_NE(equal.Output().find("Данные сравнились"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "report.txt"));

    Start(2, "pv", {"--fast", "--image-differ", "200:01"});
    auto different = Launch(folder, {"--compare", "--port", "2", "--type", "pv"});
    EXPECT_EQ(different.Wait(), 1) << different.Output();

    // Ctrl+C while the peripheral processor's first byte is awaited.
    Start(3, "pv", {"--fast", "--start-delay-ms", "600000"});
    auto waiting = Launch(folder, {"--compare", "--port", "3", "--type", "pv"});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(waiting.pid, SIGINT);
    EXPECT_EQ(waiting.Wait(), 4) << waiting.Output();
    EXPECT_NE(waiting.Output().find("Сравнение прервано"), std::string::npos);

    // Nobody reads standard output any more: the report and the status stay.
    Start(4, "mv", {"--fast"});
    auto unread = Launch(folder, {"--compare", "--port", "4", "--type", "mv", "--report", "unread.txt"}, true);
    EXPECT_EQ(unread.Wait(), 0) << unread.Output();
    EXPECT_TRUE(fs::exists(folder / "unread.txt"));

    fs::remove(folder / "Z7_MV10K.051");
    auto missing = Launch(folder, {"--compare", "--port", "1", "--type", "mv"});
    EXPECT_EQ(missing.Wait(), 3) << missing.Output();
}

}  // namespace
