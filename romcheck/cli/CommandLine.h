// Romcheck without windows, for production lines that check unit after unit
// from a script:
//   Romcheck --compare [--port N] [--version 1.0.0|1.0.1|1.1.0] [--file PATH] [--report PATH]
// runs the comparison of the main window's "Сравнить" (settings not given
// come from Romtool.ini, which is never written), draws a progress bar when
// standard error is a terminal, prints the verdict as the last line of
// standard output, writes the report when asked, and exits with a status
// that tells the outcome.
#pragma once

#include <atomic>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "romcheck/link/LibUnit.h"
#include "romcheck/run/RomtoolSettings.h"

namespace romcheck {

enum ExitStatus : int {
    kExitEqual = 0,
    kExitDifferent = 1,
    kExitLinkError = 2,
    kExitFileProblem = 3,  // reference file missing or unusable
    kExitInterrupted = 4,  // SIGINT, at the next block boundary
    kExitUsage = 64,
    kExitReportNotWritten = 74,
};

struct CommandLine {
    bool compare = false;
    bool help = false;
    std::optional<int> port;
    std::optional<int> mode;  // index of the version
    std::optional<std::string> file;
    std::optional<std::string> report;
};

// True when the arguments ask for the command-line mode (any of its options);
// anything else starts the windows.
bool WantsCommandLine(const std::vector<std::string>& args);

// args without the program name. False with a reason on bad usage.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

std::string UsageText();

struct Terminal {
    std::ostream& out;
    std::ostream& err;
    bool progressBar = false;  // standard error is a terminal
};

// Runs --compare with the given link and settings file; interrupted is
// polled at every block boundary.
int RunCompare(const CommandLine& line, RomLink& link, const RomtoolSettings& settings, Terminal terminal,
               const std::atomic<bool>& interrupted);

// The whole command-line mode on the real ports, Romtool.ini beside the
// program, SIGINT as the interruption.
int CommandLineMain(const std::vector<std::string>& args);

}  // namespace romcheck
