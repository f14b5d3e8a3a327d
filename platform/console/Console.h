// The terminal side of a command-line run: how a person stops it, and what
// becomes of output nobody reads any more.
#pragma once

namespace platform {

// The first Ctrl-C (or a polite termination request) is only recorded, so the
// run can stop at its next step, close the port and write its report; a
// second one ends the process at once with `secondExitStatus`, or, when that
// is kExitWithRequestNumber, with 128 + the second request's number (as a
// shell reports a program that the signal ended). On Windows the console is
// also switched to UTF-8, the programs' output.
constexpr int kExitWithRequestNumber = -1;
void InstallStopHandler(int secondExitStatus);

// 0 while nobody asked to stop; else the number of the request: 2 for Ctrl-C,
// 15 for a termination request (the C runtime's SIGINT and SIGTERM, the same
// numbers on every system we build for).
int PendingStop();

// Output piped into a reader that quits early (| head) must not end the
// program: terminal output is a courtesy, a failed write to it is lost output.
void IgnoreBrokenPipe();

enum class Stream { Out, Err };
bool IsTerminal(Stream stream);

}  // namespace platform
