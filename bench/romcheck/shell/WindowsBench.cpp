// Romcheck's windows on the offscreen platform: how long from the start of
// the process until the main window is painted, how long a worst-case report
// (every byte differs: 32,003 lines) takes to build and to show, and the
// peak memory meanwhile.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ReportUnit.h"
#include "common/widgets/Look.h"
#include "romcheck/shell/NastrUnit.h"
#include "romcheck/shell/VCMainUnit.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;
using Clock = std::chrono::steady_clock;

namespace {

// The default argument is evaluated at each call, so Ms(t0) gives the milliseconds since t0 as a
// double.
double Ms(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CLOCK_MONOTONIC is shared by the whole system, so a value taken before execv can be compared
// with one taken in the new image.
long long NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Sees the first paint of a widget.
struct PaintWatch : QObject {
    // Set by the filter and read by ProcessUntil through a reference.
    bool painted = false;
    // Returning false lets the paint reach the widget; the filter only notes it.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// The flag is read by reference on every pass, so the filter's change during processEvents ends
// the loop; each pass handles events for up to 10 ms, and the loop gives up after 5000 ms.
void ProcessUntil(const bool& flag)
{
    QElapsedTimer limit;
    limit.start();
    while (!flag && limit.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Measured from the exec: the process starts itself anew with the time.
    if (!std::getenv("ROMCHECK_BENCH_T0")) {
        // On the first pass the variable is absent: the time and the platform are put into the
        // environment, then execv starts the same binary with the same arguments, and the second
        // pass finds the variable and skips this block. execv returns only on failure, which ends
        // the bench with 1.
        setenv("ROMCHECK_BENCH_T0", std::to_string(NowNs()).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv("/proc/self/exe", argv);
        std::perror("exec");
        return 1;
    }
    // Reads back the nanoseconds written before the exec.
    const long long t0 = std::atoll(std::getenv("ROMCHECK_BENCH_T0"));
    const auto dir = std::filesystem::temp_directory_path() / ("bench-romcheck-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    testkit::VirtualClock clock;
    testkit::ScriptedLine line(clock);
    testkit::FakeRomRig rig;
    rig.Attach(line);

    // The windows as the program's main routine composes them.
    QApplication app(argc, argv);
    QApplication::setFont(common::WindowFont());
    QApplication::setWindowIcon(RomcheckIcon());
    // The opener captures line by reference, so line must outlive main; dir / "" gives the folder
    // with a trailing separator.
    TVCMainForm main([&](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock, dir / "");
    auto* nastr = new TNastrForm(main.Settings(), &main);
    auto* report = new common::TReportForm(main.ReportLines(), &main);
    auto* about = new common::TAboutBox({}, &main);
    // The three windows are children of main, so Qt deletes them with it.
    main.SetWindows(nastr, report, about);
    main.show();
    // qWaitForWindowExposed returns false when the window is not exposed within its timeout; the
    // bench then stops with 1.
    if (!QTest::qWaitForWindowExposed(&main)) return 1;
    // Handles events still pending after exposure, such as the first paint, before the clock is
    // read.
    QApplication::processEvents();
    // For example, t0 = 1,000,000,000 ns and a reading of 1,250,000,000 ns give 250.0 ms.
    const double shownMs = static_cast<double>(NowNs() - t0) / 1e6;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is in kilobytes on Linux; dividing by 1024 gives megabytes.
    const double startMb = static_cast<double>(ru.ru_maxrss) / 1024.0;

    // The same run with an equal image first: what the worst case costs
    // beyond it is the building of its report.
    std::ofstream(dir / "Z7K_100.prg", std::ios::binary)
        .write(reinterpret_cast<const char*>(rig.memory.data()), static_cast<std::streamsize>(rig.memory.size()));
    // PortSteps runs only while StartUpDone reports false, so the timed Run starts from a finished
    // start-up.
    if (!main.StartUpDone()) main.PortSteps();
    // Zeroed before each timed run so that no pause of that setting enters the measured time.
    main.Runner().pauseAfterMs = 0;
    const auto equal0 = Clock::now();
    main.Runner().Run();
    const double equalMs = Ms(equal0);

    // Every byte differs.
    auto file = rig.memory;
    // Inverting every bit makes each byte differ from the rig's memory, the worst case for the
    // report.
    for (auto& b : file) b = static_cast<uint8_t>(~b);
    std::ofstream(dir / "Z7K_100.prg", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!main.StartUpDone()) main.PortSteps();
    main.Runner().pauseAfterMs = 0;
    const auto run0 = Clock::now();
    main.Runner().Run();
    const double runMs = Ms(run0);
    // The last report line is taken as the verdict; an empty report gives an empty string.
    const std::string verdict = main.ReportLines().Lines().empty() ? "" : main.ReportLines().Lines().back();

    PaintWatch reportPaint;
    // A list view paints its rows on its viewport, so the filter goes there rather than on the
    // view.
    report->ReportMemo->viewport()->installEventFilter(&reportPaint);
    const auto show0 = Clock::now();
    report->show();
    ProcessUntil(reportPaint.painted);
    const double showMs = Ms(show0);

    // Reading the usage again refreshes ru; ru_maxrss is a peak, so this figure is never below
    // startMb.
    getrusage(RUSAGE_SELF, &ru);
    std::printf("start-up from exec to the main window on screen (offscreen): %.1f ms (target < 300 ms)\n", shownMs);
    std::printf("peak memory after start-up: %.1f MB\n", startMb);
    std::printf("worst-case report: %zu lines; the run builds it against the scripted rig in %.1f ms (program and "
                "stand-in line together)\n",
                main.ReportLines().Count(), runMs);
    std::printf("  its verdict: %s; the same run with an equal image: %.1f ms, so the report costs %.1f ms to build\n",
                verdict.c_str(), equalMs, runMs - equalMs);
    std::printf("worst-case report shown in one go: %.1f ms; built and shown: %.1f ms (target <= 100 ms)\n", showMs,
                runMs - equalMs + showMs);
    std::printf("peak memory after the worst-case report is shown: %.1f MB (target < 80 MB)\n",
                static_cast<double>(ru.ru_maxrss) / 1024.0);
    std::filesystem::remove_all(dir);
    // Returns 0 whatever the figures; the targets are only printed.
    return 0;
}
