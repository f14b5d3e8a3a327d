// What the simulated control unit is like: board variant, memory contents,
// injected faults and the monitor's built-in test results. Read from a
// scenario file of `key = value` lines and/or command-line options.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/Settings.h"

namespace sim {

enum class BoardVariant { K, F17, F18 };

// A two-wire chip on its bus. Stopped applies to the clock chip only.
enum class ChipState { Present, Absent, Stopped, SdaLow, SclLow };

struct StuckBits {
    uint16_t address;
    uint8_t mask;  // the stuck bits
    bool level;    // they read as 1 (true) or 0
};

// External page `page` decodes onto the cells of RAM page `ramPage`.
struct PageAlias {
    uint8_t ramPage;
    uint8_t page;
};

struct RamTestResult {
    uint16_t start, end;
    std::array<uint8_t, 6> bytes;
};

struct KeySpan {
    std::string name;
    uint8_t column, bit;
    double from, to;  // seconds since start
};

struct Scenario {
    BoardVariant board = BoardVariant::K;
    std::string rom;  // empty: the generated default image
    int speed = 9600;
    uint32_t crystalHz = 11059200;
    std::vector<StuckBits> ramStuck;
    std::vector<PageAlias> ramAlias;
    ChipState clock = ChipState::Present;
    ChipState fiscal = ChipState::Present;
    std::vector<RamTestResult> ramTestResults;
    std::array<uint8_t, 4> journalResult = {2, 2, 2, 2};
    double journalSeconds = 4.0;
    std::vector<KeySpan> keys;
    std::optional<uint64_t> silentAfter;
    std::optional<uint8_t> silentAtRomPage;
    double giveUpSeconds = 2.0;

    uint64_t CyclesPerSecond() const { return crystalHz / 12; }
};

// Every setting with its value form and meaning, in the order --help lists them.
extern const std::vector<SettingHelp>& ScenarioSettings();

// Applies one setting; a failure names the problem.
platform::Result ApplySetting(Scenario& scenario, std::string_view key, std::string_view value);

// Applies a scenario file's text; a failure says "line N: ..." of the first bad line.
platform::Result ApplyScenarioText(Scenario& scenario, std::string_view text);

}  // namespace sim
