// The exit statuses of the programs' command-line modes, one table for all
// three. 64 and 74 follow the BSD sysexits convention (EX_USAGE, EX_IOERR).
#pragma once

namespace common::cli {

enum ExitStatus : int {
    kExitOk = 0,                 // every test "Ok" (Diagbench), data equal (comparers)
    kExitFault = 1,              // a fault (Diagbench), data differ (comparers)
    kExitLinkError = 2,          // no link at the start, or the link was lost
    kExitFileProblem = 3,        // comparers: reference file missing or unusable
    kExitInterrupted = 4,        // comparers: Ctrl-C or a termination request
    kExitUsage = 64,             // bad command line, or a report that would destroy an input
    kExitReportNotWritten = 74,  // the run ended, but its report file could not be written
};

// Diagbench ends an interrupted run with 128 + the request's number (130 for
// Ctrl-C, 143 for a termination request), as a shell reports a program that a
// signal ended.
constexpr int kExitSignalBase = 128;

}  // namespace common::cli
