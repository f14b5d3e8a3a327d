// A control unit on a scripted line, as the run and command-line tests use it:
// the virtual clock, the line, the fake monitor on it, and the program's
// connection, which records every port number it opens.
#pragma once

#include <string>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

namespace testkit {

struct ScriptedUnit {
    ScriptedUnit() { monitor.Attach(line); }
    VirtualClock clock;
    ScriptedLine line{clock};
    FakeMonitor monitor;
    std::vector<int> openedPorts;
    diagbench::TMicroController link{[this](int n, std::unique_ptr<platform::SerialPort>& p) {
                                         openedPorts.push_back(n);
                                         return line.Open(n, p);
                                     },
                                     clock};
};

}  // namespace testkit
