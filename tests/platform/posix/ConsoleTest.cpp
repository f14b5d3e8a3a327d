// The stop handler of the command-line modes, in a child process: the first
// request is only recorded, the second ends the process at once with the
// status it was given; a closed reader no longer ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/console/Console.h"

namespace {

// The exit status of body run in a child; -1 when a signal ended it.
int InChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopHandler, TheFirstRequestIsRecordedTheSecondEndsWithTheGivenStatus)
{
    struct Case {
        int secondStatus;
        int signal;
        int expected;
    } cases[] = {
        {4, SIGINT, 4},
        {4, SIGTERM, 4},
        {platform::kExitWithRequestNumber, SIGINT, 130},
        {platform::kExitWithRequestNumber, SIGTERM, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EQ(InChild([&] {
                      platform::InstallStopHandler(c.secondStatus);
                      if (platform::PendingStop() != 0) return 10;
                      raise(c.signal);
                      if (platform::PendingStop() != c.signal) return 11;  // recorded, still running
                      raise(c.signal);
                      return 12;  // never reached
                  }),
                  c.expected);
    }
}

TEST(BrokenPipe, AWriteToAClosedReaderIsAFailedWriteNotTheEnd)
{
    EXPECT_EQ(InChild([] {
                  platform::IgnoreBrokenPipe();
                  int fds[2];
                  if (pipe(fds) != 0) return 10;
                  close(fds[0]);
                  return write(fds[1], "x", 1) < 0 ? 0 : 11;
              }),
              0);
}

}  // namespace
