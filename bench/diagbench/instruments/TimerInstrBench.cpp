// The timer instrument watching kkmsim's clock at 9600 baud: how many reads a
// second, how many characters are repainted per read, and the CPU time
// Diagbench uses meanwhile. As a reference the same run is repeated with every
// character repainted after every read, as a loop that redraws all would.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/diagbench/WireMeter.h"
#include "diagbench/controls/Matrix.h"
#include "diagbench/instruments/TimerInstrUnit.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/support/KkmsimProcess.h"

using namespace diagbench;

namespace {

constexpr int kCom = 75;
constexpr auto kRunTime = std::chrono::seconds(6);

// Counts the paint events of the matrices.
class PaintCounter : public QObject {
public:
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Figures {
    long reads = 0, paints = 0;
    double wall = 0, cpu = 0;
};

// Runs the window's loop for kRunTime; with repaintAll, every matrix is asked
// to repaint after every read.
Figures Run(TTimerInstrForm& form, bool repaintAll)
{
    PaintCounter counter;
    for (int m = 1; m <= 10; ++m) form.Matrix(m)->installEventFilter(&counter);
    Figures f;
    QTimer pump;  // fires once at every pass of the loop's event handling
    std::chrono::steady_clock::time_point t0;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        ++f.reads;
        if (repaintAll)
            for (int m = 1; m <= 10; ++m) form.Matrix(m)->update();
        if (std::chrono::steady_clock::now() - t0 >= kRunTime)
            form.findChild<QToolButton*>(QStringLiteral("StopButton"))->click();
    });
    QCoreApplication::processEvents();
    counter.paints = 0;
    const double cpu0 = benchkit::ProcessCpuSeconds();
    t0 = std::chrono::steady_clock::now();
    pump.start(0);
    form.findChild<QToolButton*>(QStringLiteral("StartButton"))->click();
    pump.stop();
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.cpu = benchkit::ProcessCpuSeconds() - cpu0;
    f.paints = counter.paints;
    for (int m = 1; m <= 10; ++m) form.Matrix(m)->removeEventFilter(&counter);
    return f;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto sim = std::make_unique<testkit::KkmsimProcess>(KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(kCom));
    if (!sim->Serving()) {
        std::fprintf(stderr, "kkmsim did not start: %s\n", sim->FirstLine().c_str());
        return 1;
    }
    testkit::FixedSettings settings;
    settings.port = kCom;
    TMicroController link;
    TTimerInstrForm form(link, settings, platform::SystemClock());
    bool failed = false;
    form.message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        failed = true;
    };
    form.show();

    const Figures changed = Run(form, false);
    const Figures all = Run(form, true);
    if (failed) return 1;

    std::printf("timer instrument against kkmsim at 9600 baud, %lld s each\n",
                static_cast<long long>(kRunTime.count()));
    std::printf("%-32s %10s %14s %12s %12s\n", "", "reads/s", "repaints/read", "CPU time", "CPU share");
    for (const auto& [name, f] : {std::pair{"changed characters only", changed}, std::pair{"reference: all ten", all}})
        std::printf("%-32s %10.1f %14.2f %10.3f s %11.2f%%\n", name, static_cast<double>(f.reads) / f.wall,
                    f.reads ? static_cast<double>(f.paints) / static_cast<double>(f.reads) : 0.0, f.cpu,
                    100.0 * f.cpu / f.wall);
    return 0;
}
