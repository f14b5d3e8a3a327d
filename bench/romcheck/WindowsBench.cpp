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
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "romcheck/report/AboutUnit.h"
#include "romcheck/report/ReportUnit.h"
#include "romcheck/shell/NastrUnit.h"
#include "romcheck/shell/VCMainUnit.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;
using Clock = std::chrono::steady_clock;

namespace {

// The default argument is evaluated at each call, so Ms(t0) gives the milliseconds elapsed since
// t0, with fractions kept as a double.
double Ms(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Wall time of running the real program with --help: loading it and its libraries.
double ProgramLoadMs()
{
    // Starting at 1e9 lets the first run replace it; keeping the least of five runs takes the one
    // least disturbed by the rest of the system.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        // The child sends its standard output to /dev/null so the help text does not mix with the
        // bench's own printout; if execl fails it leaves with _exit(127), without flushing the
        // stdio buffers it copied from the parent.
        const pid_t pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            execl(ROMCHECK_PATH, ROMCHECK_PATH, "--help", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        // The parent waits for the child before reading the clock, so the time covers the whole
        // run; status is not examined, so a failed exec still yields a time.
        waitpid(pid, &status, 0);
        best = std::min(best, Ms(t0));
    }
    return best;
}

// Sees the first paint of a widget.
struct PaintWatch : QObject {
    // Set by the filter and read by ProcessUntil through a reference.
    bool painted = false;
    // Returning false lets the paint event still reach the widget; the filter only records that
    // one came.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// The flag is taken by reference and read on every pass, so a change made by the event filter
// during processEvents ends the loop; each pass handles events for up to 10 ms, and after 5000 ms
// the loop stops even without the flag.
void ProcessUntil(const bool& flag)
{
    QElapsedTimer limit;
    limit.start();
    while (!flag && limit.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Taken before QApplication and the windows are built, so shownMs covers their construction
    // but not the loading of the program, which ProgramLoadMs measures apart and the printout
    // adds.
    const auto start = Clock::now();
    // Set before QApplication is constructed, since the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto dir = std::filesystem::temp_directory_path() / ("bench-romcheck-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    testsupport::VirtualClock clock;
    testsupport::ScriptedLine line(clock);
    romtest::FakeRomRig rig;
    rig.Attach(line);

    QApplication app(argc, argv);
    // The opener captures line by reference, so line must live as long as main; dir / "" gives the
    // folder with a trailing separator.
    TVCMainForm main([&](int n, std::string& e) { return line.Open(n, e); }, clock, dir / "");
    auto* nastr = new TNastrForm(main.Settings(), &main);
    auto* report = new TReportForm(main.ReportLines(), &main);
    auto* about = new TAboutBox({}, &main);
    // The three windows are children of main, so Qt deletes them together with it.
    main.SetWindows(nastr, report, about);
    PaintWatch mainPaint;
    main.installEventFilter(&mainPaint);
    main.show();
    ProcessUntil(mainPaint.painted);
    const double shownMs = Ms(start);
    const double loadMs = ProgramLoadMs();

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
    // Inverting every bit makes each byte of the file differ from the rig's memory, the worst case
    // for the report.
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
    // A list view paints its rows on its viewport, not on the view itself, so the filter goes on
    // the viewport.
    report->ReportMemo->viewport()->installEventFilter(&reportPaint);
    const auto show0 = Clock::now();
    report->show();
    ProcessUntil(reportPaint.painted);
    const double showMs = Ms(show0);

    // ru_maxrss is in kilobytes on Linux; dividing by 1024 gives megabytes.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("start-up to main window painted (in process, offscreen): %.1f ms; loading the program (--help): "
                "%.1f ms; sum %.1f ms (target < 300 ms)\n",
                shownMs, loadMs, shownMs + loadMs);
    // Subtracting the equal run's time from this one leaves what building the report adds.
    std::printf("worst-case report: %zu lines; the run builds it against the scripted rig in %.1f ms (program and "
                "stand-in line together)\n",
                main.ReportLines().Count(), runMs);
    std::printf("  its verdict: %s; the same run with an equal image: %.1f ms, so the report costs %.1f ms to build\n",
                verdict.c_str(), equalMs, runMs - equalMs);
    std::printf("worst-case report shown in one go: %.1f ms; built and shown: %.1f ms (target <= 100 ms)\n", showMs,
                runMs - equalMs + showMs);
    std::printf("peak memory: %.1f MB (target < 80 MB)\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
    std::filesystem::remove_all(dir);
    // Returns 0 whatever the figures; the targets are only printed beside them.
    return 0;
}
