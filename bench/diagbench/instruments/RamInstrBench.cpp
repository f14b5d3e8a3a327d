// The RAM instrument's test 1 in its window against kkmsim at wire speed:
// its wall time beside the time the bytes on the wire and the unit's own work
// imply, once with a healthy RAM and once with a dead one whose every cell
// fails three patterns of four (24,576 rows in the list). The list must not
// slow the run: the dead run may take under 5 % longer than the healthy one.
#include <unistd.h>

#include <QApplication>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "bench/diagbench/WireMeter.h"
#include "diagbench/instruments/RamInstrUnit.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/support/KkmsimProcess.h"

using namespace diagbench;

namespace {

// The COM number kkmsim is told to serve and the form's settings open; both runs use it in turn,
// since each run's simulator is gone before RunTest1 returns.
constexpr int kCom = 58;
// Ten bit times per byte at 9600 baud: 960 bytes crossing in either direction count as one second
// on the wire.
constexpr double kByteSeconds = 10.0 / 9600.0;

// ok stays false unless the run got through without a message box; a run whose kkmsim never served
// keeps every field at zero.
struct Figures {
    bool ok = false;
    int rows = 0;
    double wall = 0, implied = 0, cpu = 0;
};

// Starts kkmsim with its own trace file plus the given options, routes the opened port through
// CountingPort so out and in count the bytes, times test 1 alone, then reads the unit's work from
// the trace once the simulator has exited.
Figures RunTest1(const std::vector<std::string>& options, const char* name)
{
    Figures f;
    // The process id in the name keeps two bench processes running at once from sharing a trace
    // file.
    const auto trace =
        std::filesystem::temp_directory_path() / ("bench-raminstr-" + std::to_string(getpid()) + ".jsonl");
    std::vector<std::string> args = {"--trace", trace.string()};
    args.insert(args.end(), options.begin(), options.end());
    auto sim = std::make_unique<testkit::KkmsimProcess>(KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(kCom, args));
    if (!sim->Serving()) {
        std::fprintf(stderr, "kkmsim did not start: %s %s\n", sim->FirstLine().c_str(), sim->Errors().c_str());
        return f;
    }
    // The opener lambda and CountingPort hold references to these counters, so they are declared
    // before link and outlive it.
    uint64_t out = 0, in = 0;
    TMicroController link(
        [&](int n, std::unique_ptr<platform::SerialPort>& port) {
            std::unique_ptr<platform::SerialPort> real;
            auto opened = platform::OpenComPort(n, real);
            // Only a port that opened is wrapped; a failed open leaves port as OpenComPort left
            // it.
            if (opened) port = std::make_unique<benchkit::CountingPort>(std::move(real), out, in);
            return opened;
        },
        platform::SystemClock());
    testkit::FixedSettings settings;
    settings.port = kCom;
    TRamInstrForm form(link, settings, platform::SystemClock());
    bool noLink = false;
    // Any message the form raises marks the run as lost; f.ok is then false and main fails.
    form.message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString&) { noLink = true; };
    form.show();
    // Letting the events from show() run now keeps them out of the timed span.
    QCoreApplication::processEvents();

    const double cpu0 = benchkit::ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    form.Test1ButtonClick();
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.cpu = benchkit::ProcessCpuSeconds() - cpu0;
    // Read after the run: main expects 0 rows healthy and 24,576 with the dead chip.
    f.rows = form.ListView->model()->rowCount();
    sim.reset();  // flushes the trace
    // Must follow the reset, or the trace may still be partly unwritten.
    const double unit = benchkit::ReadUnitWorkSeconds(trace);
    std::filesystem::remove(trace);
    // For example, 4,800 bytes out and 4,800 in give 9,600 × 10 / 9600 = 10 s.
    const double wire = static_cast<double>(out + in) * kByteSeconds;
    f.implied = wire + unit;
    f.ok = !noLink;
    std::printf("%-10s %7d rows  wall %8.3f s  implied %8.3f s (wire %.3f s, %llu + %llu bytes; unit %.3f s)  "
                "ratio %.4f  CPU %.3f s\n",
                name, f.rows, f.wall, f.implied, wire, static_cast<unsigned long long>(out),
                static_cast<unsigned long long>(in), unit, f.wall / f.implied, f.cpu);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen only when the caller has not chosen a platform already.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A dead chip: every cell of 4000h ... 5FFFh reads FFh.
    const auto scenario =
        std::filesystem::temp_directory_path() / ("bench-raminstr-dead-" + std::to_string(getpid()) + ".txt");
    {
        // Writes 8,192 lines, one per address from 4000h to 5FFFh, each formatted as "ram-stuck =
        // 4000:FF:1" with the address in four hex digits.
        std::ofstream s(scenario);
        for (int a = 0x4000; a < 0x6000; ++a) {
            char line[40];
            std::snprintf(line, sizeof line, "ram-stuck = %04X:FF:1\n", a);
            s << line;
        }
    }
    std::printf("RAM instrument, test 1 (128 page steps) against kkmsim at 9600 baud\n");
    const Figures healthy = RunTest1({}, "healthy");
    const Figures dead = RunTest1({"--scenario", scenario.string()}, "dead chip");
    std::filesystem::remove(scenario);
    // A lost link fails the bench before any ratio is judged.
    if (!healthy.ok || !dead.ok) {
        std::printf("a run lost the link\n");
        return 1;
    }
    std::printf("%-40s %9.4f   (target at most 1.05)\n", "wall / implied, healthy", healthy.wall / healthy.implied);
    std::printf("%-40s %9.4f   (target at most 1.05)\n", "wall / implied, dead chip", dead.wall / dead.implied);
    std::printf("%-40s %8.2f %%   (target under 5 %%)\n", "dead chip's run longer than healthy by",
                100.0 * (dead.wall / healthy.wall - 1.0));
    // Five conditions: both wall/implied ratios at most 1.05, the dead run under 1.05 × the
    // healthy wall (healthy 40 s allows under 42 s), no rows healthy, and exactly 3 × 8,192 rows
    // dead.
    const bool met = healthy.wall / healthy.implied <= 1.05 && dead.wall / dead.implied <= 1.05 &&
                     dead.wall / healthy.wall < 1.05 && healthy.rows == 0 && dead.rows == 3 * 8192;
    return met ? 0 : 1;
}
