// Mcucheck without windows: one comparison run from a terminal or a script,
//   Mcucheck --compare [--port N] [--type pv|mv] [--report PATH]
// with progress on standard error, the report on standard output (the
// verdict last) and the outcome in the exit status.
#pragma once

#include <csignal>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "mcucheck/LibUnit.h"
#include "mcucheck/McuSettings.h"

namespace mcucheck {

enum ExitStatus {
    kExitEqual = 0,
    kExitDifferent = 1,
    kExitLinkError = 2,
    kExitFileProblem = 3,  // reference file missing or unusable
    kExitInterrupted = 4,  // SIGINT
    kExitUsage = 64,
    kExitReportNotSaved = 74,
};

struct CommandLineContext {
    TProcessorLink& link;
    McuSettings& settings;
    std::filesystem::path referenceFolder;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // progress redraws one line in place
    // Set by the SIGINT handler.
    const volatile std::sig_atomic_t* interrupted = nullptr;
};

// args: the arguments after the program name.
int RunCommandLine(const std::vector<std::string>& args, CommandLineContext& context);

std::string UsageText();

}  // namespace mcucheck
