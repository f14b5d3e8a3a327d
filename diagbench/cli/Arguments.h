// The command line of Diagbench. Without arguments (or with only the window
// library's own single-dash options) it is the windowed program; "--run-all"
// runs the diagnosis on the terminal for a bench without a person at the screen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace diagbench::cli {

// Exit statuses of the terminal run. 64 and 74 follow the BSD sysexits
// convention (EX_USAGE, EX_IOERR); an interrupted run exits 128 + the signal
// number, as a shell reports a program killed by it.
enum ExitStatus : int {
    kExitAllOk = 0,          // every test said "Ok"
    kExitFault = 1,          // every test ran, at least one said "Неисправность"
    kExitNoLink = 2,         // no link at the start, or the link was lost: not every test ran
    kExitUsage = 64,         // bad command line
    kExitReportFailed = 74,  // the diagnosis ran, but the report file could not be written
    kExitInterrupted = 130,  // Ctrl-C (SIGINT); SIGTERM gives 143
};

constexpr int kLowestCom = 1, kHighestCom = 255;

struct Options {
    bool help = false;
    bool runAll = false;
    std::optional<int> port;   // COM n for this run only
    std::optional<int> model;  // ModelIndex for this run only
    std::optional<std::filesystem::path> report;
};

struct ParsedArguments {
    Options options;
    std::string error;  // one line for the terminal; empty when the arguments are good
};

// True when the arguments ask for the terminal (any "--" option or -h); the
// windowed program is started otherwise, so the window library keeps its own
// options (-platform, -style ...).
bool WantsTerminal(const std::vector<std::string>& args);

// args without the program name. Accepts "--name VALUE" and "--name=VALUE".
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();

}  // namespace diagbench::cli
