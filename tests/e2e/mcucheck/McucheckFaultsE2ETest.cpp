// End to end: line faults in the middle of a processor comparison, and the
// next run. The main window runs offscreen over the real serial layer against
// kkmsim's processor rig, which the test drives through its control input:
// the peripheral processor's stream (at full speed) meets every fault as soon
// as its first byte has been seen, the main processor's dump (at wire speed)
// meets silence and a pulled adapter while it arrives. Each run must end
// with its verdict within the link's time-outs, and once the rig is back the
// next "Сравнить" in the same window, on the port the window keeps, must
// compare equal again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mcucheck/run/McuSettings.h"
#include "mcucheck/shell/CPUMainUnit.h"
#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"
#include "tests/support/EventTrigger.h"
#include "tests/support/KkmsimProcess.h"
#include "tests/support/ScratchDir.h"

using namespace mcucheck;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

enum class Cpu { Peripheral, Main };

// The rig of each processor is served as its own COM number; the window's
// setting stays COM 1, which the test's port opener maps there.
constexpr int kPeripheralCom = 121, kMainCom = 122;
// The stream must be complete 25 s after its first byte; the dump gets 5 s
// at each of two speeds. Well past that the run has hung.
constexpr auto kPeripheralBound = std::chrono::seconds(25 + 10);
constexpr auto kMainBound = std::chrono::seconds(2 * 5 + 10);
// Dump bytes received before the fault comes.
constexpr int kDumpBytesBeforeFault = 1000;

struct Cell {
    const char* name;
    Cpu cpu;
    std::vector<std::string> fault;
    // The verdicts the run may end with. A stream garbled from some point on
    // holds a few good bytes before it: with no copy's beginning among them
    // the image is not found ("не сравнились"); with one, no second copy
    // agrees with it (the link error).
    std::vector<const char*> verdicts;
    std::vector<std::string> heal;  // the rig comes back
    // The processor goes on with what it was doing when the line failed: the
    // next run is made once it is done.
    int settleMs = 0;
};

class McucheckFaults : public ::testing::Test {
protected:
    void TearDown() override
    {
        form.reset();
        sim.reset();
    }

    // kkmsim as the rig of that processor, and a fresh window set to it.
    void Start(Cpu which)
    {
        form.reset();
        sim.reset();
        cpu = which;
        const bool peripheral = which == Cpu::Peripheral;
        const int com = peripheral ? kPeripheralCom : kMainCom;
        const auto reference = folder / (peripheral ? "Z7_PV20.051" : "Z7_MV10K.051");
        std::vector<std::string> args = {"--rig",        "mcu", "--cpu",         peripheral ? "pv" : "mv",
                                         "--image-seed", "7",   "--write-image", reference.string(),
                                         "--control"};
        // The stream goes as fast as it is taken; the dump keeps wire pace, so
        // that there is a middle of it for a fault to come in.
        if (peripheral) args.push_back("--fast");
        sim = std::make_unique<testkit::KkmsimProcess>(KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(com, args));
        ASSERT_TRUE(sim->Serving()) << sim->FirstLine() << sim->Errors();

        const auto ini = folder / "Mcucheck.ini";
        ASSERT_TRUE(McuSettings(ini).SetPort(1));
        ASSERT_TRUE(McuSettings(ini).SetMode(peripheral ? 0 : 1));
        form = std::make_unique<TVCMainForm>(
            [com](int, std::unique_ptr<platform::SerialPort>& port) { return platform::OpenComPort(com, port); },
            platform::SystemClock(), ini, folder);
        form->show();
        ASSERT_EQ(form->PortPanel->text(), QStringLiteral("Порт COM 1 инициализирован"));
    }

    // "Сравнить", as the menu gives it; the time it took.
    Clock::duration Compare()
    {
        const auto start = Clock::now();
        form->CompareMM->trigger();
        return Clock::now() - start;
    }
    // The fault, once the run is under way: the stream's first byte seen, or
    // part of the dump received.
    std::unique_ptr<testkit::EventTrigger> Midway(std::vector<std::string> commands)
    {
        auto when = [this](const QEvent&) {
            if (cpu == Cpu::Peripheral)
                return form->ProgressLabel->isVisible() &&
                       form->ProgressLabel->text() == QString::fromUtf8(kComparingText);
            return form->Gauge->isVisible() && form->Gauge->Position() >= kDumpBytesBeforeFault;
        };
        return std::make_unique<testkit::EventTrigger>(when, [this, commands] {
            for (const auto& c : commands) EXPECT_TRUE(sim->Send(c)) << c;
        });
    }
    std::string Verdict() const { return form->ReportLabel->text().toStdString(); }
    void ExpectEnded()
    {
        EXPECT_EQ(form->ReportLines().Lines().back(), Verdict());
        EXPECT_FALSE(form->Gauge->isVisible());
        EXPECT_TRUE(form->CompareMM->isEnabled());
    }

    testkit::ScratchDir scratch{"mcucheck-faults"};
    fs::path folder = scratch.Path();
    Cpu cpu = Cpu::Peripheral;
    std::unique_ptr<testkit::KkmsimProcess> sim;
    std::unique_ptr<TVCMainForm> form;
};

TEST_F(McucheckFaults, EachFaultEndsTheRunAndTheNextRunComparesEqual)
{
    const Cell cells[] = {
        // Fewer than 16384 bytes when the 25 s are up.
        {"stream: silent", Cpu::Peripheral, {"silent"}, {kLinkErrorText}, {"healthy"}},
        {"stream: garbage", Cpu::Peripheral, {"garbage"}, {kDifferentText, kLinkErrorText}, {"healthy"}},
        // The rig's line at 4800 while the program listens at 9600: garbage too.
        {"stream: wrong speed", Cpu::Peripheral, {"speed 4800"}, {kDifferentText, kLinkErrorText}, {"healthy"}},
        // Half a second late: the stream still completes well within the 25 s.
        {"stream: slow within the time-outs", Cpu::Peripheral, {"slow 500"}, {kEqualText}, {"healthy"}},
        // Nothing more within the 25 s. The 28 s of stream held back is let go as the rig
        // comes back (silent drops it), so the next run hears the stream as it is now.
        {"stream: slower than the time-outs", Cpu::Peripheral, {"slow 28000"}, {kLinkErrorText}, {"silent", "healthy"}},
        {"stream: unplugged", Cpu::Peripheral, {"unplug"}, {kLinkErrorText}, {"plug"}},
        // The rest of the dump never comes, nor an answer at 10416 baud.
        {"dump: silent", Cpu::Main, {"silent"}, {kLinkErrorText}, {"healthy"}},
        // Plugged in again, the processor is still sending the rest of its
        // dump, and a request meanwhile goes unheard.
        {"dump: unplugged", Cpu::Main, {"unplug"}, {kLinkErrorText}, {"plug"}, 4500},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        if (!form || cell.cpu != cpu) {
            Start(cell.cpu);
            if (HasFatalFailure()) return;
        }
        const auto bound = cell.cpu == Cpu::Peripheral ? Clock::duration(kPeripheralBound) : kMainBound;
        {
            const auto fault = Midway(cell.fault);
            const auto took = Compare();
            EXPECT_TRUE(fault->Fired()) << "the run ended before the fault came";
            EXPECT_LT(took, bound);
            EXPECT_NE(
                std::find_if(cell.verdicts.begin(), cell.verdicts.end(), [&](const char* v) { return Verdict() == v; }),
                cell.verdicts.end())
                << Verdict();
            ExpectEnded();
        }
        for (const auto& c : cell.heal) ASSERT_TRUE(sim->Send(c)) << c;
        if (cell.settleMs) std::this_thread::sleep_for(std::chrono::milliseconds(cell.settleMs));

        const auto took = Compare();
        EXPECT_LT(took, bound);
        EXPECT_EQ(Verdict(), kEqualText);
        ExpectEnded();
        EXPECT_EQ(form->PortPanel->text(), QStringLiteral("Порт COM 1 инициализирован"));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
