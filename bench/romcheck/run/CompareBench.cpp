// A whole comparison of firmware 1.1.0 against kkmsim's ROM rig at 4800 baud,
// real wire time: the wall time beside the time the bytes on the wire and the
// rig's own work imply (256 blocks of 31 + 1 + 256 bytes), and the CPU time
// the program used meanwhile.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "romcheck/run/CompareRun.h"
#include "tests/romcheck/common/RecordingView.h"
#include "tests/support/KkmsimProcess.h"

using namespace romcheck;

namespace {

constexpr int kCom = 8;
constexpr double kByteSeconds = 10.0 / 4800.0;
constexpr double kBytesPerBlock = 31 + 1 + 256;

// The rig's own work, from its trace: every "done" line gives the time from
// taking the packet to done that its reply bytes did not spend on the wire.
double RigWorkSeconds(const std::filesystem::path& trace)
{
    std::ifstream in(trace);
    double work = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"ev\":\"done\"") == std::string::npos) continue;
        const auto at = line.find("\"work-us\":");
        if (at != std::string::npos) work += std::strtod(line.c_str() + at + 10, nullptr) / 1e6;
    }
    return work;
}

double ProcessCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct FixedSettings : RunSettings {
    std::string path;
    int Port() const override { return kCom; }
    int Mode() const override { return 2; }
    std::string ReferencePath(int) const override { return path; }
};

}  // namespace

int main()
{
    const auto tmp = std::filesystem::temp_directory_path();
    const auto trace = tmp / ("bench-romcheck-" + std::to_string(getpid()) + ".jsonl");
    FixedSettings settings;
    settings.path = (tmp / ("bench-romcheck-" + std::to_string(getpid()) + ".prg")).string();
    auto sim = std::make_unique<testkit::KkmsimProcess>(
        KKMSIM_PATH,
        testkit::KkmsimProcess::ServingCom(kCom, {"--rig", "rom", "--rom-version", "1.1.0", "--xdata-seed", "3",
                                                  "--write-xdata", settings.path, "--trace", trace.string()}));
    if (!sim->Serving()) {
        std::fprintf(stderr, "kkmsim did not start: %s %s\n", sim->FirstLine().c_str(), sim->Errors().c_str());
        return 1;
    }
    RomLink link;
    if (!link.OpenComPort(kCom)) {
        std::fprintf(stderr, "COM %d: %s\n", kCom, link.LastOpenError().c_str());
        return 1;
    }
    common::Report report;
    testkit::RecordingView view;
    CompareRunner runner(link, settings, report, view);
    runner.pauseAfterMs = 0;

    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome outcome = runner.Run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    link.CloseComPort();

    sim.reset();  // flushes the trace
    const double rig = RigWorkSeconds(trace);
    std::filesystem::remove(trace);
    std::filesystem::remove(settings.path);
    const double wire = 256 * kBytesPerBlock * kByteSeconds;
    const double implied = wire + rig;

    std::printf("comparison of firmware 1.1.0 against kkmsim at 4800 baud: %s (%zu report lines)\n",
                outcome.verdict.c_str(), report.Count());
    std::printf(
        "  wall %.2f s; implied %.2f s (wire %.2f s + rig's work %.2f s); wall / implied %.4f (target <= 1.02)\n", wall,
        implied, wire, rig, wall / implied);
    std::printf("  program CPU %.3f s = %.2f %% of wall (target < 2 %%)\n", cpu, 100.0 * cpu / wall);
    return outcome.result == CompareResult::Equal ? 0 : 1;
}
