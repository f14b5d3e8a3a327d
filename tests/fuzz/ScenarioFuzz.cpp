// Any scenario file: kkmsim either takes it or names the bad line in one short
// printable message (a terminal never sees raw bytes or a line of megabytes).
#include <cstdlib>
#include <string>

#include "sim/board/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sim::Scenario scenario;
    const std::string error = sim::ApplyScenarioText(scenario, {reinterpret_cast<const char*>(data), size}).reason();
    if (error.size() > 400) std::abort();
    for (unsigned char c : error)
        if (c < 0x20 || c == 0x7F) std::abort();
    return 0;
}
