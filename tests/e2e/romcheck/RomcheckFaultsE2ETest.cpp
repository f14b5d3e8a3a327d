// End to end: line faults in the middle of a comparison, and the next run.
// The main window runs offscreen over the real serial layer against kkmsim's
// ROM rig, which the test drives through its control input. Each fault comes
// once the run has compared a few blocks; the run must end with its verdict
// within the link's time-outs, and once the unit is back the next "Сравнить"
// in the same window, on the port the window keeps, must compare equal again.
//
// The rig is of version 1.0.1, read at 9600 baud: even in fast mode the rig's
// emulated processor waits out every byte's time on the wire, so its 240
// blocks cost half of what a 4800-baud version's 256 do. (The start-up check,
// made at 4800 baud whatever the version, finds no answer from it.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"
#include "romcheck/shell/VCMainUnit.h"
#include "tests/support/EventTrigger.h"
#include "tests/support/KkmsimProcess.h"
#include "tests/support/ScratchDir.h"

using namespace romcheck;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Served as this COM number; the window's own setting is COM 1, which the
// test's port opener maps here.
constexpr int kCom = 120;
// A dead link costs a block five reads of five tries, each at most 150 ms for
// the 01h and 600 ms for the block; well past that the run has hung.
constexpr auto kRunBound = std::chrono::milliseconds(5 * 5 * (150 + 600) + 10000);
// Blocks compared before the fault comes (and before a slow unit recovers).
constexpr int kFaultAtBlock = 8, kLaterAtBlock = 14;

constexpr const char* kEqual = "Данные сравнились";
constexpr const char* kLinkError = "Ошибка интерфейса с микроконтроллером";

struct Cell {
    const char* name;
    std::vector<std::string> fault;  // at kFaultAtBlock
    std::vector<std::string> later;  // at kLaterAtBlock
    const char* verdict;
    std::vector<std::string> heal;  // the unit comes back
    // A unit that answered late still has answers on their way after the
    // run: the next run is made once they have come and gone.
    int settleMs = 0;
};

class RomcheckFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference = (dir / "Z7K_101.prg").string();
        sim = std::make_unique<testkit::KkmsimProcess>(
            KKMSIM_PATH,
            testkit::KkmsimProcess::ServingCom(kCom, {"--rig", "rom", "--rom-version", "1.0.1", "--xdata-seed", "5",
                                                      "--write-xdata", reference, "--fast", "--control"}));
        ASSERT_TRUE(sim->Serving()) << sim->FirstLine() << sim->Errors();

        form = std::make_unique<TVCMainForm>(
            [](int, std::unique_ptr<platform::SerialPort>& port) { return platform::OpenComPort(kCom, port); },
            platform::SystemClock(), dir / "");
        ASSERT_TRUE(form->Settings().StorePort(1));
        ASSERT_TRUE(form->Settings().StoreVersion(1, reference));
        // The window opens its port and checks the link once it is on screen.
        form->show();
        const auto deadline = Clock::now() + kRunBound;
        while (!form->StartUpDone() && Clock::now() < deadline) QApplication::processEvents();
        ASSERT_TRUE(form->StartUpDone());
    }
    void TearDown() override
    {
        form.reset();
        sim.reset();
    }

    // "Сравнить", as the menu gives it; the time it took.
    Clock::duration Compare()
    {
        const auto start = Clock::now();
        form->CompareMM->trigger();
        return Clock::now() - start;
    }
    // An action once the run has compared this many blocks.
    std::unique_ptr<testkit::EventTrigger> AtBlock(int blocks, std::vector<std::string> commands)
    {
        if (commands.empty()) return nullptr;
        return std::make_unique<testkit::EventTrigger>(
            [this, blocks](const QEvent&) { return form->Gauge->isVisible() && form->Gauge->Position() >= blocks; },
            [this, commands] {
                for (const auto& c : commands) EXPECT_TRUE(sim->Send(c)) << c;
            });
    }
    void ExpectVerdict(const char* verdict)
    {
        EXPECT_EQ(form->ReportLabel->text().toStdString(), verdict);
        EXPECT_EQ(form->ReportLines().Lines().back(), verdict);
        // The run is over: its controls hidden, the commands back.
        EXPECT_FALSE(form->Gauge->isVisible());
        EXPECT_TRUE(form->CompareMM->isEnabled());
    }

    testkit::ScratchDir scratch{"romcheck-faults"};
    fs::path dir = scratch.Path();
    std::string reference;
    std::unique_ptr<testkit::KkmsimProcess> sim;
    std::unique_ptr<TVCMainForm> form;
};

TEST_F(RomcheckFaults, EachFaultEndsTheRunAndTheNextRunComparesEqual)
{
    const Cell cells[] = {
        {"silent", {"silent"}, {}, kLinkError, {"healthy"}},
        // The 01h never comes through: every try fails on its first byte.
        {"garbage", {"garbage"}, {}, kLinkError, {"healthy"}},
        // The unit's line at 4800 while the reads run at 9600: it does not understand them.
        {"wrong speed", {"speed 4800"}, {}, kLinkError, {"healthy"}},
        // 60 ms late is within the 150 ms allowed for the 01h, with room for a busy machine.
        {"slow within the time-outs", {"slow 60"}, {"slow 0"}, kEqual, {"healthy"}},
        // Later than the 01h's 150 ms but within a block's tries: a later try takes an earlier
        // try's answer (the same block), and the answers still owed are let go before the next
        // block, so none is compared as another block.
        {"late past the 01h time-out", {"slow 400"}, {"slow 0"}, kEqual, {"healthy"}},
        // Later than every try of a block (5 reads of 5 tries of 150 ms): nothing arrives in time.
        {"slower than the time-outs", {"slow 6000"}, {}, kLinkError, {"healthy"}, 6000},
        {"unplugged", {"unplug"}, {}, kLinkError, {"plug"}},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        {
            const auto fault = AtBlock(kFaultAtBlock, cell.fault);
            const auto later = AtBlock(kLaterAtBlock, cell.later);
            const auto took = Compare();
            EXPECT_TRUE(fault->Fired()) << "the run ended before the fault came";
            EXPECT_LT(took, kRunBound);
            ExpectVerdict(cell.verdict);
        }
        for (const auto& c : cell.heal) ASSERT_TRUE(sim->Send(c)) << c;
        if (cell.settleMs) std::this_thread::sleep_for(std::chrono::milliseconds(cell.settleMs));

        const auto took = Compare();
        EXPECT_LT(took, kRunBound);
        ExpectVerdict(kEqual);
        EXPECT_EQ(form->ReportLines().Count(), 5u) << "differences listed for a unit that is back";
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
