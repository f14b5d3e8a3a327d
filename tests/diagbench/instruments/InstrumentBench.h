// A virtual clock, a scripted line with the fake board on it, the program's
// connection over that line and settings in memory: what every instrument's
// logic runs on in these tests.
#pragma once

#include "diagbench/link/MKClassUnit.h"
#include "tests/diagbench/instruments/FakeBoard.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/support/VirtualClock.h"

namespace testkit {

struct InstrumentBench {
    InstrumentBench()
    {
        board.Attach(line);
        settings.port = 3;
    }
    VirtualClock clock;
    ScriptedLine line{clock};
    FakeBoard board;
    diagbench::TMicroController link{
        [this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};
    FixedSettings settings;
};

}  // namespace testkit
