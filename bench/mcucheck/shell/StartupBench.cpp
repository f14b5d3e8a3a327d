// Start-up of Mcucheck's windows, from the exec of the process to the main
// window on screen (offscreen platform), and the peak memory after start-up
// and after a peripheral run on a scripted rig. The program's windows are
// composed here as its main routine composes them.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/comparer/ReportUnit.h"
#include "common/widgets/Look.h"
#include "mcucheck/shell/CPUMainUnit.h"
#include "mcucheck/shell/NastrUnit.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

namespace {

long long NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

double PeakMegabytes()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Measured from the exec: the process starts itself anew with the time.
    if (!std::getenv("MCUCHECK_BENCH_T0")) {
        setenv("MCUCHECK_BENCH_T0", std::to_string(NowNs()).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv("/proc/self/exe", argv);
        std::perror("exec");
        return 1;
    }
    const long long t0 = std::atoll(std::getenv("MCUCHECK_BENCH_T0"));

    // The program's windows, over a scripted line so that no device is needed.
    testkit::VirtualClock clock;
    testkit::ScriptedLine line(clock);
    const auto folder = std::filesystem::temp_directory_path() / ("mcucheck-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mcucheck"));
    QApplication::setFont(common::WindowFont());
    QApplication::setWindowIcon(mcucheck::McucheckIcon());
    mcucheck::TVCMainForm main([&](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock,
                               folder / "Mcucheck.ini", folder);
    auto* nastr = new mcucheck::TNastrForm(main.Settings(), &main);
    auto* report = new common::TReportForm(main.ReportLines(), &main);
    auto* about = mcucheck::NewAboutBox(&main);
    main.SetWindows(nastr, report, about);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main)) return 1;
    QApplication::processEvents();
    const double startMs = static_cast<double>(NowNs() - t0) / 1e6;
    const double startMb = PeakMegabytes();

    // A peripheral run: 20000 bytes of a right image, through the window.
    std::vector<uint8_t> image(4096);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + i / 9);
    {
        std::FILE* f = std::fopen((folder / "Z7_PV20.051").c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        std::FILE* ini = std::fopen((folder / "Mcucheck.ini").c_str(), "wb");
        std::fputs("[\xD4\xE0\xE9\xEB\xFB]\r\n\xD0\xE5\xE6\xE8\xEC=0\r\n", ini);  // [Файлы] Режим=0
        std::fclose(ini);
    }
    std::vector<uint8_t> stream(20000);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = image[i % 4096];
    line.Deliver(stream, 100, 1.0);
    main.CompareMMClick();
    const bool equal = main.ReportLabel->text() == QStringLiteral("Данные сравнились");
    const double runMb = PeakMegabytes();
    std::filesystem::remove_all(folder);

    std::printf("start-up to the main window on screen: %8.1f ms   (target under 300 ms)\n", startMs);
    std::printf("peak memory after start-up:            %8.1f MB   (target under 80 MB)\n", startMb);
    std::printf("peak memory after a peripheral run:    %8.1f MB   (%s)\n", runMb,
                equal ? "Данные сравнились" : "RUN FAILED");
    return startMs < 300 && runMb < 80 && equal ? 0 : 1;
}
