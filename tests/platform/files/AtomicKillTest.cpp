// A writer killed at any moment leaves the file whole: the old contents or the
// new, never a mixture or a stump. The writer is a child process killed with
// SIGKILL after a pseudo-random delay, hundreds of times.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(char fill, size_t size)
{
    std::string s(size, fill);
    s.back() = '\n';
    return s;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicFileKill, AWriterKilledAtRandomMomentsLeavesTheOldOrTheNewFileWhole)
{
    const testkit::ScratchDir dir("atomic-kill");
    const fs::path target = dir / "Report.txt";
    // Two versions of different lengths, so that a torn write shows either way.
    const std::string small = Contents('a', 700), large = Contents('b', 200 * 1024);
    ASSERT_TRUE(platform::WriteFileAtomically(target, small));

    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int killedMidWrite = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) (void)platform::WriteFileAtomically(target, i % 2 ? small : large);
        }
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string now = Read(target);
        ASSERT_TRUE(now == small || now == large) << "round " << round << ": " << now.size() << " bytes";
        // A temporary file left by the killed writer is the only trace of the kill.
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            if (entry.path() == target) continue;
            ++killedMidWrite;
            fs::remove(entry.path());
        }
    }
    EXPECT_GT(killedMidWrite, 0) << "no kill landed inside a write: the test proved nothing";
}

}  // namespace
