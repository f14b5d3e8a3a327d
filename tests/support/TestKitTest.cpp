// The test kit itself: a scratch folder goes whatever the test did inside it,
// and a child process gives back its output, its exit status and its end.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

TEST(ScratchDir, IsFreshPerObjectAndGoesEvenWhenATestLockedItsInside)
{
    fs::path kept;
    {
        const ScratchDir a("kit"), b("kit");
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_TRUE(fs::is_empty(a.Path()));
        const auto file = a.Write("bytes.bin", std::vector<uint8_t>{0x00, 0xFF, 0x0D, 0x0A});
        EXPECT_EQ(ScratchDir::Read(file), std::string("\x00\xFF\r\n", 4));
        // A folder without any permission, with a file in it, as a test of refusals leaves it.
        fs::create_directories(a / "locked/deeper");
        a.Write("locked/deeper/file", "x");
        fs::permissions(a / "locked/deeper", fs::perms::none);
        fs::permissions(a / "locked", fs::perms::none);
        kept = a.Path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(ChildProcess, GivesOutputLinesAndExitStatus)
{
    const ScratchDir dir("kit");
    RunOptions options;
    options.workDir = dir.Path();
    options.separateErrors = true;
    std::vector<std::string> seen;
    options.onLine = [&](const std::string& line) { seen.push_back(line); };
    const auto done = RunChild("/bin/sh", {"-c", "pwd; echo second; echo oops >&2; printf tail; exit 3"}, options);
    EXPECT_EQ(done.status, 3);
    EXPECT_EQ(done.lines, (std::vector<std::string>{dir.Path().string(), "second", "tail"}));
    EXPECT_EQ(seen, done.lines) << "each line once, the unfinished last one too";
    EXPECT_EQ(done.err, "oops\n");

    EXPECT_EQ(RunChild("/nonexistent/program", {}).status, 127);
}

TEST(ChildProcess, InterruptsKillsAndTalks)
{
    RunOptions interrupt;
    interrupt.interruptAfterMs = 50;
    EXPECT_EQ(RunChild("/bin/sh", {"-c", "trap 'exit 4' INT; while :; do sleep 0.01; done"}, interrupt).status, 4);

    RunOptions limit;
    limit.limitMs = 50;
    EXPECT_EQ(RunChild("/bin/sh", {"-c", "exec sleep 60"}, limit).status, ChildProcess::kKilled);

    ChildOptions piped;
    piped.input = true;
    ChildProcess cat("/bin/cat", {}, piped);
    ASSERT_TRUE(cat.Write("one\ntwo\n"));
    EXPECT_EQ(cat.OutputLine(5000), "one");
    EXPECT_EQ(cat.OutputLine(5000), "two");
    cat.Signal(SIGTERM);
    EXPECT_EQ(cat.Wait(), ChildProcess::kAbnormal);
    EXPECT_FALSE(cat.Write("gone\n")) << "a child that has gone fails the write, not the test";
}

}  // namespace
}  // namespace testkit
