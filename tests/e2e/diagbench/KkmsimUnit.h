// kkmsim playing the unit on "COM n", the settings that point Diagbench there
// and the program's connection: what the end-to-end tests of Diagbench's runs
// and instrument windows start from. KKMSIM_PATH names the simulator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/support/KkmsimProcess.h"

namespace testkit {

struct KkmsimUnit {
    // Starts kkmsim on COM com (each test serves its own number, so runs
    // never meet on one port) and points the settings there. True when it
    // serves; else process->FirstLine() says why.
    bool Serve(int com, std::vector<std::string> options)
    {
        settings.port = com;
        process = std::make_unique<KkmsimProcess>(KKMSIM_PATH, KkmsimProcess::ServingCom(com, std::move(options)));
        return process->Serving();
    }

    std::unique_ptr<KkmsimProcess> process;
    FixedSettings settings;
    diagbench::TMicroController link;
};

}  // namespace testkit
