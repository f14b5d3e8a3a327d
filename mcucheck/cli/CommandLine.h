// Mcucheck without windows: one comparison run from a terminal or a script,
//   Mcucheck --compare [--port N] [--type pv|mv] [--report PATH]
// with progress on standard error, the report on standard output (the
// verdict last) and the outcome in the exit status.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/cli/ExitStatus.h"
#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/McuSettings.h"

namespace mcucheck {

// Exit statuses: common::cli::ExitStatus.

struct CommandLineContext {
    TProcessorLink& link;
    McuSettings& settings;
    std::filesystem::path referenceFolder;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // progress redraws one line in place
    // True once a person asked to stop (Ctrl+C, a termination request).
    std::function<bool()> stopRequested;
};

// True when the arguments hold one of the command-line mode's options; the
// window starts otherwise, and the window library keeps its own (-style,
// -platform ...).
bool WantsCommandLine(const std::vector<std::string>& args);

// args: the arguments after the program name.
int RunCommandLine(const std::vector<std::string>& args, CommandLineContext& context);

// The whole command-line mode on the real ports, Mcucheck.ini beside the
// program, the reference files in the working folder.
int CommandLineMain(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace mcucheck
