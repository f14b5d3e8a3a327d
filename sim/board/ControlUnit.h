// The register's control unit: its board with the processor and monitor, on
// the unit's clock and line, as a scenario describes it.
#pragma once

#include <ostream>

#include "sim/board/Board.h"
#include "sim/board/Device.h"
#include "sim/board/Monitor.h"
#include "sim/board/Scenario.h"

namespace sim {

class ControlUnit {
public:
    // trace: JSON-lines output, or null. Throws std::runtime_error when the ROM image fails to load.
    explicit ControlUnit(const Scenario& scenario, std::ostream* trace = nullptr);
    ControlUnit(const ControlUnit&) = delete;
    ControlUnit& operator=(const ControlUnit&) = delete;

    Device& GetDevice() { return device_; }
    Board& GetBoard() { return board_; }
    Monitor& GetMonitor() { return monitor_; }
    Mcs51& Cpu() { return monitor_.Cpu(); }

private:
    static MonitorSettings Settings(const Scenario& scenario);

    Scenario scenario_;
    Device device_;
    Board board_;
    Monitor monitor_;
};

}  // namespace sim
