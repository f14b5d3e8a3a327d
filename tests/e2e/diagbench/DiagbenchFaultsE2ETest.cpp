// End to end: the line or the unit fails in the middle of a diagnosis run,
// then comes back. kkmsim (--control) plays the unit and takes the fault when
// the run's own progress says traffic is under way. Each cell checks the
// verdict the run ends with, that it ends in bounded time, and that the next
// run of the same runner and connection, with nothing reopened by the test,
// is healthy again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/shell/DiagRunner.h"
#include "diagbench/shell/DiagWindow.h"
#include "tests/diagbench/shell/common/RecorderWindow.h"
#include "tests/e2e/diagbench/ChildProgram.h"
#include "tests/e2e/diagbench/KkmsimUnit.h"

using namespace diagbench;
using namespace testkit;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kHealthyRomChecksum = "4B4A";  // kkmsim's generated image
const std::string kOk = kVerdictOk, kFault = kVerdictFault, kNoLink = kVerdictNoLink;
const char* const kRomCaption = "Тест ПЗУ ...";
const char* const kJournalCaption = "Тест ЭЖ (DD3) ...";
const char* const kSoundCaption = "Тест звукового сигнала ...";

// A ROM page read: five tries of an acknowledgement within 250 ms and 256
// bytes within 350 ms.
constexpr int kRomPageWorstMs = 5 * (250 + 350);
// What a hang check allows beyond the time-outs: process start, a loaded machine.
constexpr int kSlackMs = 10000;

// Where the fault comes: when the row with this caption reaches this progress.
struct Trigger {
    const char* caption;
    int progress;
};

enum class Via {
    Runner,       // DiagRunner with a recording window, in this process
    CommandLine,  // "Diagbench --run-all" as a child process
};

// The fault run: the run-all, or one test alone where a run-all would not
// stop early (its timer and indicator tests alone take half a minute).
enum class FaultRun { All, Rom, Journal, Sound };

struct Cell {
    const char* name;
    std::vector<std::string> fault;  // control commands sent at the trigger
    Trigger at;
    FaultRun run;
    std::vector<std::string> verdicts;  // of the fault run's rows, in order
    int boundMs;                        // from the fault to the end of the run
    std::vector<std::string> recover;   // control commands before the next run
    int nextBaud = 9600;                // the speed the next run links at
    // Non-empty: a link test between the fault run and the recovery still
    // finds the fault, and its row's reason says so.
    std::string meanwhileReason = {};
    // How long after the fault the unit is still busy with a test of its own
    // and hears nothing: the next run waits that out, as the person at the
    // bench would have to.
    int busyMs = 0;
    // kkmsim's wire time: --fast gives the unit's own waits no wall time.
    bool fast = true;
    std::vector<std::string> simOptions = {};
    Via via = Via::Runner;
    int exitStatus = 0;  // of the child (Via::CommandLine)
    // Non-empty: the unit recovers within the run, at this trigger.
    std::vector<std::string> heal = {};
    Trigger healAt = {nullptr, 0};
};

const std::vector<std::string> kLostInRom = {kOk, kOk, kNoLink};

const std::vector<Cell> kCells = {
    {"Silent", {"silent"}, {kRomCaption, 16}, FaultRun::All, kLostInRom, kRomPageWorstMs + kSlackMs, {"healthy"}},
    {"Garbage", {"garbage"}, {kRomCaption, 16}, FaultRun::All, kLostInRom, kRomPageWorstMs + kSlackMs, {"healthy"}},
    {"WrongSpeed4800",
     {"speed 4800"},
     {kRomCaption, 16},
     FaultRun::All,
     kLostInRom,
     kRomPageWorstMs + kSlackMs,
     {"healthy"}},
    // A unit that moves to 10416 baud is lost mid-run; the next run's link
    // test finds it there without any help, and later tests keep that speed.
    {"UnitMovesTo10416",
     {"speed 10416"},
     {kRomCaption, 16},
     FaultRun::All,
     kLostInRom,
     kRomPageWorstMs + kSlackMs,
     {},
     10416},
    // Late by 150 ms: within the 250 ms acknowledgement time-out of every
    // command, so the last seven beeps are still acknowledged.
    {"SlowWithinTimeOuts",
     {"slow 150"},
     {kSoundCaption, 4},
     FaultRun::Sound,
     {kOk},
     7 * (250 + 250) + 250 + kSlackMs,
     {"healthy"}},
    // Later than all five tries of a page together: no acknowledgement ever
    // comes in time.
    {"SlowBeyondTimeOuts",
     {"slow 1500"},
     {kRomCaption, 16},
     FaultRun::All,
     kLostInRom,
     kRomPageWorstMs + kSlackMs,
     {"healthy"}},
    // Later than the 250 ms for the acknowledgement but within a page's
    // tries: a later try takes an earlier try's answer (the same page), and
    // the answers still owed are let go before the next page, so none is
    // taken for another page and the checksum comes out right.
    {"LateBeyondTheAcknowledgement",
     {"slow 400"},
     {kRomCaption, 16},
     FaultRun::Rom,
     {kOk},
     8 * kRomPageWorstMs + kSlackMs,
     {"healthy"},
     9600,
     "",
     0,
     true,
     {},
     Via::Runner,
     0,
     {"slow 0"},
     {kRomCaption, 24}},
    {"Unplugged",
     {"unplug"},
     {kRomCaption, 16},
     FaultRun::All,
     kLostInRom,
     kRomPageWorstMs + kSlackMs,
     {"plug"},
     9600,
     "нет такого устройства"},
    // Pulled out while the journal chip's test waits up to 40 s for its
    // result (at wire pace, so that its result bytes come every half second):
    // the wait ends with the line, not with the time-out. The unit finishes
    // its test meanwhile (at most 1.5 s after its first result byte).
    {"UnpluggedDuringJournalWait",
     {"unplug"},
     {kJournalCaption, 1},
     FaultRun::Journal,
     {kNoLink},
     40000 + kSlackMs,
     {"plug"},
     9600,
     "",
     2000,
     false,
     {"--journal-time", "2"}},
    {"CommandLineUnplugged",
     {"unplug"},
     {kRomCaption, 25},  // percent: the child prints its rows at each quarter
     FaultRun::All,
     kLostInRom,
     kRomPageWorstMs + kSlackMs,
     {"plug"},
     9600,
     "",
     0,
     true,
     {},
     Via::CommandLine,
     2},
};

void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << cell.name;
}

// A recording window that also reports every change of the current row's
// progress, including those a device command makes while it waits.
class FaultWindow : public RecorderWindow {
public:
    std::function<void(const RecordedRow&)> onProgress;
    void SetGaugeProgress(int value) override
    {
        RecorderWindow::SetGaugeProgress(value);
        if (onProgress) onProgress(Current());
    }
};

std::vector<std::string> Results(const RecorderWindow& window)
{
    std::vector<std::string> r;
    for (const auto& row : window.rows) r.push_back(row.result);
    return r;
}

int MsSince(SteadyClock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

class LineFault : public ::testing::TestWithParam<Cell>, protected KkmsimUnit {
protected:
    static int ComOf(const Cell& cell)
    {
        // COM 110 ... 119: one port per cell, so no two cells ever meet on one.
        for (size_t i = 0; i < kCells.size(); ++i)
            if (std::string(kCells[i].name) == cell.name) return 110 + static_cast<int>(i);
        return 0;
    }

    void Start(const Cell& cell)
    {
        std::vector<std::string> options = {"--control"};
        if (cell.fast) options.insert(options.begin(), "--fast");
        options.insert(options.end(), cell.simOptions.begin(), cell.simOptions.end());
        const int com = ComOf(cell);
        ASSERT_TRUE(com >= 110 && com <= 119) << "the table has outgrown its ten ports";
        ASSERT_TRUE(Serve(com, options)) << process->FirstLine();
        settings.crc = kHealthyRomChecksum;
    }

    void SendAll(const std::vector<std::string>& commands)
    {
        for (const auto& c : commands) ASSERT_TRUE(process->Send(c)) << c << ": " << process->Errors();
    }

    void WindowCell(const Cell& cell);
    void CommandLineCell(const Cell& cell);

    FaultWindow window;
    DiagRunner runner{link, settings, window, platform::SystemClock()};
};

void LineFault::WindowCell(const Cell& cell)
{
    // The fault run, the fault coming from its own progress.
    std::optional<SteadyClock::time_point> faultAt;
    bool healed = false;
    window.onProgress = [&](const RecordedRow& row) {
        if (faultAt && !healed && !cell.heal.empty() && row.caption == cell.healAt.caption &&
            row.progress >= cell.healAt.progress) {
            healed = true;
            for (const auto& c : cell.heal) EXPECT_TRUE(process->Send(c)) << c;
        }
        if (faultAt || row.caption != cell.at.caption || row.progress < cell.at.progress) return;
        faultAt = SteadyClock::now();
        for (const auto& c : cell.fault) EXPECT_TRUE(process->Send(c)) << c;
    };
    switch (cell.run) {
    case FaultRun::All: runner.GoAll(); break;
    case FaultRun::Rom: runner.SingleTest(TestId::Rom); break;
    case FaultRun::Journal: runner.SingleTest(TestId::Em); break;
    case FaultRun::Sound: runner.SingleTest(TestId::Sound); break;
    }
    window.onProgress = nullptr;
    ASSERT_TRUE(faultAt) << "the run never reached the trigger";
    EXPECT_TRUE(cell.heal.empty() || healed) << "the run ended before the unit recovered";
    const int tookMs = MsSince(*faultAt);
    EXPECT_LE(tookMs, cell.boundMs) << "the run did not end in time after the fault";
    EXPECT_EQ(Results(window), cell.verdicts);
    ASSERT_FALSE(window.rows.empty());
    EXPECT_EQ(window.rows.back().colour, cell.verdicts.back() == kOk ? kOkColour : kFaultColour);
    // The failing row stands where the fault found the run.
    if (cell.verdicts.back() == kNoLink) {
        EXPECT_EQ(window.rows.back().caption, cell.at.caption);
        EXPECT_GE(window.rows.back().progress, cell.at.progress);
        EXPECT_LT(window.rows.back().progress, window.rows.back().maximum);
    }
    EXPECT_TRUE(window.controlsEnabled);
    EXPECT_FALSE(link.IsOpen());

    if (!cell.meanwhileReason.empty()) {
        runner.RSTestButton();
        EXPECT_EQ(window.rows.back().result, kFault);
        EXPECT_NE(window.rows.back().reason.find(cell.meanwhileReason), std::string::npos) << window.rows.back().reason;
        EXPECT_FALSE(link.IsOpen());
    }

    // The unit comes back; the same runner and connection link and test again.
    SendAll(cell.recover);
    std::this_thread::sleep_until(*faultAt + std::chrono::milliseconds(cell.busyMs));
    const size_t before = window.rows.size();
    runner.RSTestButton();
    runner.SingleTest(TestId::Ram);
    ASSERT_EQ(window.rows.size(), before + 2);
    EXPECT_EQ(window.rows[before].result, kOk) << window.rows[before].reason;
    EXPECT_EQ(window.rows[before + 1].result, kOk);
    EXPECT_EQ(link.BaudRate, cell.nextBaud);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(window.controlsEnabled);
}

void LineFault::CommandLineCell(const Cell& cell)
{
    ProgramFolder folder("diagbench-faults-e2e");
    std::optional<SteadyClock::time_point> faultAt;
    const std::string percent = " " + std::to_string(cell.at.progress) + "%";
    RunOptions options;
    options.onLine = [&](const std::string& line) {
        if (faultAt || line.rfind(cell.at.caption, 0) != 0 || line.find(percent) == std::string::npos) return;
        faultAt = SteadyClock::now();
        for (const auto& c : cell.fault) EXPECT_TRUE(process->Send(c)) << c;
    };
    options.limitMs = 60000;
    const auto outcome = RunChild(folder.Program(), {"--run-all", "--port", std::to_string(ComOf(cell))}, options);
    std::string printed;
    for (const auto& l : outcome.lines) printed += l + '\n';
    ASSERT_TRUE(faultAt) << "the run never reached the trigger:\n" << printed;
    EXPECT_LE(MsSince(*faultAt), cell.boundMs) << printed;
    EXPECT_EQ(outcome.status, cell.exitStatus) << printed;
    EXPECT_EQ(RowVerdicts(outcome.lines), cell.verdicts) << printed;
    EXPECT_NE(printed.find("Итог: нет связи с блоком управления, выполнены не все тесты"), std::string::npos)
        << printed;
    // Plugged back in, the unit links again (a whole run-all would take half a minute).
    SendAll(cell.recover);
    runner.RSTestButton();
    ASSERT_FALSE(window.rows.empty());
    EXPECT_EQ(window.rows.back().result, kOk) << window.rows.back().reason;
}

TEST_P(LineFault, RunEndsWithItsVerdictAndTheNextRunIsHealthy)
{
    const Cell& cell = GetParam();
    Start(cell);
    if (HasFatalFailure()) return;
    if (cell.via == Via::CommandLine)
        CommandLineCell(cell);
    else
        WindowCell(cell);
}

INSTANTIATE_TEST_SUITE_P(Matrix, LineFault, ::testing::ValuesIn(kCells),
                         [](const ::testing::TestParamInfo<Cell>& info) { return std::string(info.param.name); });

}  // namespace
