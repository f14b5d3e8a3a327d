// A run-all against kkmsim at real wire speed: the wall time it takes beside
// the time its pauses, the bytes on the wire and the unit's own work imply,
// and the CPU time the program used meanwhile. What is left over is the
// turnaround of the link, the operating system and the simulator.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/diagbench/WireMeter.h"
#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "diagbench/shell/DiagRunner.h"
#include "diagbench/shell/DiagWindow.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/diagbench/shell/common/RecorderWindow.h"
#include "tests/support/KkmsimProcess.h"

using namespace diagbench;
using namespace testkit;

namespace {

constexpr int kCom = 57;
constexpr double kBaud = 9600.0;
// At 9600 baud, ten bit times per byte make 960 bytes one second.
constexpr double kByteSeconds = 10.0 / kBaud;

// The machine's clock, adding up the pauses.
class PauseCountingClock : public platform::Clock {
public:
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    // Adds the requested milliseconds, not the time actually slept, so the tally is the sum of
    // pauses asked for.
    void Sleep(uint32_t ms) override
    {
        paused += ms;
        platform::SystemClock().Sleep(ms);
    }
    uint64_t paused = 0;
};

}  // namespace

int main()
{
    const auto trace = std::filesystem::temp_directory_path() / ("bench-runall-" + std::to_string(getpid()) + ".jsonl");
    auto sim = std::make_unique<testkit::KkmsimProcess>(
        KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(kCom, {"--trace", trace.string()}));
    if (!sim->Serving()) {
        std::fprintf(stderr, "kkmsim did not start: %s\n", sim->FirstLine().c_str());
        return 1;
    }
    uint64_t out = 0, in = 0;
    // Handed to both link and runner, so every pause either of them takes is counted.
    PauseCountingClock clock;
    TMicroController link(
        [&](int n, std::unique_ptr<platform::SerialPort>& port) {
            std::unique_ptr<platform::SerialPort> real;
            auto opened = platform::OpenComPort(n, real);
            if (opened) port = std::make_unique<benchkit::CountingPort>(std::move(real), out, in);
            return opened;
        },
        clock);
    FixedSettings settings;
    settings.port = kCom;
    settings.crc = "4B4A";  // kkmsim's generated image
    RecorderWindow window;
    DiagRunner runner(link, settings, window, clock);

    const double cpu0 = benchkit::ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    // Wall and CPU are measured around this call alone.
    runner.GoAll();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = benchkit::ProcessCpuSeconds() - cpu0;

    int passed = 0;
    // Counts only rows whose result is kVerdictOk.
    for (const auto& row : window.rows) passed += row.result == kVerdictOk;
    sim.reset();  // flushes the trace
    const double unit = benchkit::ReadUnitWorkSeconds(trace);
    std::filesystem::remove(trace);
    const double wire = static_cast<double>(out + in) * kByteSeconds;
    // For example, 30,000 ms of pauses, 4,800 bytes (5 s of wire) and 2 s of unit work imply 37 s.
    const double implied = static_cast<double>(clock.paused) / 1000.0 + wire + unit;

    std::printf("run-all against kkmsim at 9600 baud: %d of %zu tests Ok\n", passed, window.rows.size());
    std::printf("  pauses %.3f s, wire %.3f s (%llu bytes out, %llu in), unit's own work %.3f s (kkmsim's work-us)\n",
                static_cast<double>(clock.paused) / 1000.0, wire, static_cast<unsigned long long>(out),
                static_cast<unsigned long long>(in), unit);
    std::printf("%-28s %12s %12s %9s\n", "", "measured", "implied", "ratio");
    std::printf("%-28s %10.3f s %10.3f s %9.4f   (target within 2 %%)\n", "wall time", wall, implied, wall / implied);
    // CPU is set against the measured wall time, not the implied one.
    std::printf("%-28s %10.3f s %10.3f s %8.2f%%   (target under 5 %%)\n", "CPU time of the program", cpu, wall,
                100.0 * cpu / wall);
    // Success needs exactly 8 rows Ok; the timing targets are printed but not checked.
    return passed == 8 ? 0 : 1;
}
