#include "platform/console/Console.h"

#include <unistd.h>

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_secondStatus = 130;

extern "C" void OnStop(int signal)
{
    if (g_stop != 0) {
        // async-signal-safe; the person asked twice
        _exit(g_secondStatus >= 0 ? g_secondStatus : 128 + signal);
    }
    g_stop = signal;
}

}  // namespace

void InstallStopHandler(int secondExitStatus)
{
    g_secondStatus = secondExitStatus;
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a read or wait in progress carries on; the run notices the
    // request at its next step.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int PendingStop()
{
    return static_cast<int>(g_stop);
}

void IgnoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(Stream stream)
{
    return isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace platform
