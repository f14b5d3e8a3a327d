// A peripheral capture against kkmsim's processor rig at real wire speed,
// through the program's main window (offscreen): the rig powers up 10 s after
// the run starts (10 s unless told), then streams its image at 9600 baud. Measured: the program's
// CPU while it waits for the first byte, the wall time from the first byte to
// the verdict beside the wire time of 16384 bytes, and the program's CPU meanwhile.
// Beside the first of these: Diagbench's wait (bench/link) on the same kind of
// port, a pseudo-terminal, while nothing comes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/link/ByteWait.h"
#include "common/widgets/Look.h"
#include "mcucheck/shell/CPUMainUnit.h"
#include "tests/support/KkmsimProcess.h"

namespace {

constexpr int kCom = 8;  // the program knows COM 1 to COM 8
constexpr double kWireSeconds = 16384 * 10.0 / 9600;

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU of Diagbench's wait for a reply through two seconds of silence on a
// pseudo-terminal, in percent of the wall time; -1 when no port could be made.
double DiagbenchWaitCpuPercent()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    std::unique_ptr<platform::SerialPort> port;
    if (!platform::OpenSerialDevice(ptsname(master), port)) {
        close(master);
        return -1;
    }
    const double t0 = Now(), cpu0 = CpuSeconds();
    (void)common::WaitForBytes(port.get(), platform::SystemClock(), 1, 2000);
    const double percent = 100 * (CpuSeconds() - cpu0) / (Now() - t0);
    port->Close();
    close(master);
    return percent;
}

// Notes the moment the window first shows "Идет сравнение ...": the first byte has come.
class FirstByteWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (at < 0 && event->type() == QEvent::Paint &&
            static_cast<QLabel*>(watched)->text() == QStringLiteral("Идет сравнение ...")) {
            at = Now();
            cpu = CpuSeconds();
        }
        return false;
    }
    double at = -1, cpu = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    // The rig's power comes on this long after the run starts (first argument, ms).
    const int kStartDelayMs = argc > 1 ? std::atoi(argv[1]) : 10000;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto folder = std::filesystem::temp_directory_path() / ("mcucheck-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto sim = std::make_unique<testkit::KkmsimProcess>(
        KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(kCom, {"--rig", "mcu", "--cpu", "pv", "--image-seed", "7",
                                                               "--write-image", (folder / "Z7_PV20.051").string(),
                                                               "--start-delay-ms", std::to_string(kStartDelayMs)}));
    if (!sim->Serving()) {
        std::fprintf(stderr, "kkmsim did not start: %s %s\n", sim->FirstLine().c_str(), sim->Errors().c_str());
        return 1;
    }
    // [Порты] COM=8, [Файлы] Режим=0, in Windows-1251.
    std::ofstream(folder / "Mcucheck.ini", std::ios::binary)
        << "[\xCF\xEE\xF0\xF2\xFB]\r\nCOM=" << kCom << "\r\n[\xD4\xE0\xE9\xEB\xFB]\r\n\xD0\xE5\xE6\xE8\xEC=0\r\n";

    QApplication app(argc, argv);
    QApplication::setFont(common::WindowFont());
    mcucheck::TVCMainForm main(platform::OpenComPort, platform::SystemClock(), folder / "Mcucheck.ini", folder);
    if (!main.Link().IsOpen()) {
        std::fprintf(stderr, "COM %d did not open: %s\n", kCom, main.Link().LastOpenError().c_str());
        return 1;
    }
    FirstByteWatch watch;
    main.ProgressLabel->installEventFilter(&watch);
    main.show();
    QApplication::processEvents();

    // One second into the wait, once the run has set up its window: from
    // then on the wait alone is measured.
    double t1 = -1, cpu1 = 0;
    QTimer::singleShot(1000, [&] {
        t1 = Now();
        cpu1 = CpuSeconds();
    });
    const double t0 = Now(), cpu0 = CpuSeconds();
    main.CompareMMClick();
    const double t2 = Now(), cpu2 = CpuSeconds();
    const std::string verdict = main.ReportLabel->text().toStdString();
    sim.reset();
    std::filesystem::remove_all(folder);
    const double diagbenchWait = DiagbenchWaitCpuPercent();
    if (watch.at < 0) {
        std::fprintf(stderr, "the first byte never came; verdict: %s\n", verdict.c_str());
        return 1;
    }
    const double waitWall = watch.at - t0, waitCpu = watch.cpu - cpu0;
    const double runWall = t2 - watch.at, runCpu = cpu2 - watch.cpu;
    std::printf("peripheral capture against kkmsim at 9600 baud: %s\n", verdict.c_str());
    const double steadyWall = watch.at - t1, steadyCpu = watch.cpu - cpu1;
    std::printf("  waiting for the first byte: %6.3f s wall, CPU %.3f s = %5.2f %% (with the run's start)\n", waitWall,
                waitCpu, 100 * waitCpu / waitWall);
    std::printf("    after its first second:   %6.3f s wall, CPU %.3f s = %5.2f %%   (target under 1 %%)\n", steadyWall,
                steadyCpu, 100 * steadyCpu / steadyWall);
    std::printf("    Diagbench's wait, 2 s of silence on a pseudo-terminal:       %5.2f %%\n", diagbenchWait);
    std::printf("  first byte to verdict:      %6.3f s wall, wire time of 16384 bytes %.3f s, ratio %.4f   (target "
                "at most 1.02)\n",
                runWall, kWireSeconds, runWall / kWireSeconds);
    std::printf("  CPU meanwhile:              %6.3f s = %5.2f %% of wall   (target under 2 %%)\n", runCpu,
                100 * runCpu / runWall);
    std::printf("  whole run:                  %6.3f s wall, CPU %5.2f %%\n", t2 - t0, 100 * (cpu2 - cpu0) / (t2 - t0));
    const bool ok = verdict == "Данные сравнились" && t1 > 0 && steadyCpu / steadyWall < 0.01 &&
                    runWall / kWireSeconds <= 1.02 && runCpu / runWall < 0.02;
    return ok ? 0 : 1;
}
