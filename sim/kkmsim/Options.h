// kkmsim's command line. It serves one rig: the control unit (the default)
// or a test rig. Every setting of that rig is also an option (--key VALUE or
// --key=VALUE); options override the scenario file.
#pragma once

#include <string>
#include <vector>

#include "sim/board/Scenario.h"
#include "sim/rig/McuRig.h"
#include "sim/rig/RomRig.h"

namespace kkmsim {

enum class Rig { Unit, Rom, Mcu };

struct Options {
    int com = 1;
    std::string portDir;  // empty: no link
    bool fast = false;
    bool control = false;  // read control lines from standard input
    std::string trace;
    bool disasm = false;
    std::string scenarioFile;
    bool help = false;
    Rig rig = Rig::Unit;
    sim::Scenario scenario;      // --rig unit
    sim::RomRigScenario romRig;  // --rig rom
    sim::McuRigScenario mcuRig;  // --rig mcu
};

// Fills options from the command line; a failure names the problem.
platform::Result ParseOptions(const std::vector<std::string>& args, Options& options);

std::string HelpText();

}  // namespace kkmsim
