// kkmsim's command line. Every scenario setting is also an option
// (--key VALUE or --key=VALUE); options override the scenario file.
#pragma once

#include <string>
#include <vector>

#include "sim/board/Scenario.h"

namespace kkmsim {

struct Options {
    int com = 1;
    std::string portDir;  // empty: no link
    bool fast = false;
    std::string trace;
    bool disasm = false;
    std::string scenarioFile;
    bool help = false;
    sim::Scenario scenario;
};

// Returns an error text naming the problem, or empty.
std::string ParseOptions(const std::vector<std::string>& args, Options& options);

std::string HelpText();

}  // namespace kkmsim
