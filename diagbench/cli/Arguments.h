// The command line of Diagbench. Without arguments (or with only the window
// library's own single-dash options) it is the windowed program; "--run-all"
// runs the diagnosis on the terminal for a bench without a person at the screen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace diagbench::cli {

// Exit statuses of the terminal run: common::cli::ExitStatus (0, 1, 2, 64,
// 74); an interrupted run exits with common::cli::kExitSignalBase + the
// request's number (130 for Ctrl-C, 143 for a termination request).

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
