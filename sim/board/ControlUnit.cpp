/*
 * Assembles the control unit from a scenario. The members start in declaration order: the scenario
 * copy, then Device, then the Board, which reads time from the device, then the Monitor. This way
 * the board and monitor refer to this object's own scenario and an already built device. With
 * tracing on, a start event records speed, crystal and ROM checksum.
 */
#include "sim/board/ControlUnit.h"

namespace sim {

MonitorSettings ControlUnit::Settings(const Scenario& scenario)
{
    MonitorSettings m;
    m.giveUpSeconds = scenario.giveUpSeconds;
    m.silentAfter = scenario.silentAfter;
    m.silentAtRomPage = scenario.silentAtRomPage;
    MonitorSettings::BuiltIns builtIns;
    // Each RAM test result is copied into the monitor's built-in answers.
    for (const auto& r : scenario.ramTestResults) builtIns.ramResults.push_back({r.start, r.end, r.bytes});
    builtIns.journalResult = scenario.journalResult;
    builtIns.journalSeconds = scenario.journalSeconds;
    m.builtIns = builtIns;
    return m;
}

ControlUnit::ControlUnit(const Scenario& scenario, std::ostream* trace)
    : scenario_(scenario), device_(scenario_.CyclesPerSecond(), scenario_.speed, trace),
      board_(
          scenario_, [this] { return device_.Now(); }, device_.GetTrace()),
      monitor_(device_, board_, Settings(scenario_))
{
    if (device_.GetTrace().On())
        device_.GetTrace()(0, "start")
            .Num("speed", scenario_.speed)
            .Num("crystal", scenario_.crystalHz)
            .Hex("rom-checksum", RomChecksum(board_.Code()), 4);
}

}  // namespace sim
