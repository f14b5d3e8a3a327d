#include "platform/console/Console.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> g_stop{0};
std::atomic<int> g_secondStatus{130};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    int request = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: request = 2; break;
    // The console window closed, or the user logs off: a termination request.
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: request = 15; break;
    default: return FALSE;
    }
    int none = 0;
    if (!g_stop.compare_exchange_strong(none, request)) {
        // The person asked twice: end now, without waiting for the run.
        const int status = g_secondStatus.load();
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status >= 0 ? status : 128 + request));
    }
    return TRUE;
}

}  // namespace

void InstallStopHandler(int secondExitStatus)
{
    g_secondStatus = secondExitStatus;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // The programs write UTF-8; a console shows it as such only when told so.
    if (GetConsoleWindow() != nullptr) SetConsoleOutputCP(CP_UTF8);
}

int PendingStop()
{
    return g_stop.load();
}

void IgnoreBrokenPipe()
{
    // A write to a pipe whose reader has gone fails with an error on Windows;
    // there is no signal to ignore.
}

bool IsTerminal(Stream stream)
{
    // A console, not merely a character device (NUL is one too).
    HANDLE h = GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

}  // namespace platform
