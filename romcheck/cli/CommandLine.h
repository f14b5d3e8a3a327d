// Romcheck without windows, for production lines that check unit after unit
// from a script:
//   Romcheck --compare [--port N] [--version 1.0.0|1.0.1|1.1.0] [--file PATH] [--report PATH]
// runs the comparison of the main window's "Сравнить" (settings not given
// come from Romtool.ini, which is never written), draws a progress bar when
// standard error is a terminal, prints the report on standard output as the
// run writes it (the verdict last), writes the report file when asked, and
// exits with a status that tells the outcome.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/ExitStatus.h"
#include "romcheck/link/LibUnit.h"
#include "romcheck/run/RomtoolSettings.h"

namespace romcheck {

// Exit statuses: common::cli::ExitStatus.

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

// Runs --compare with the given link and settings file. stopRequested is
// asked at every block boundary and by the block read's waits: a stop ends
// the run at once with kExitInterrupted, a silent line or not.
int RunCompare(const CommandLine& line, RomLink& link, const RomtoolSettings& settings, Terminal terminal,
               const std::function<bool()>& stopRequested);

// The whole command-line mode on the real ports, Romtool.ini beside the
// program, Ctrl-C or a termination request as the interruption.
int CommandLineMain(const std::vector<std::string>& args);

}  // namespace romcheck
