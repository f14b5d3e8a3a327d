// The unattended diagnosis: the command line, the run on a terminal and its
// report, against the scripted monitor on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/cli/ExitStatus.h"
#include "common/cli/Terminal.h"
#include "diagbench/cli/Arguments.h"
#include "diagbench/cli/RunAll.h"
#include "platform/files/AtomicFile.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/diagbench/shell/common/FixedSettings.h"
#include "tests/diagbench/shell/common/ScriptedUnit.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VirtualClock.h"

using namespace diagbench;
using namespace diagbench::cli;
using namespace testkit;

namespace {

namespace kit = common::cli;
// SIGINT is signal 2, and a shell reports 128 plus the signal number.
constexpr int kStatusCtrlC = 130;  // what a shell reports of a program that Ctrl-C ended

// A ROM of zero bytes: its checksum is 0000, which matches the default "CRC" "0".
struct Bench : ScriptedUnit {
    // The settings a run uses when Run is given no settings file; tests edit its port and crc
    // directly.
    FixedSettings settings;
    std::ostringstream out, err;
    // Counts the calls to pendingSignal, but only once stopAtPump is set.
    int pumps = 0;
    int stopAtPump = -1;  // a signal arrives at this pump
    bool tty = false;

    // Every run gets a fresh RunContext: out and err capture what the run prints, tty chooses
    // plain lines or in-place redrawing, and the fixed time string is what the report test expects
    // on its "Начало" line.
    int Run(const Options& options, const SettingsSource* file = nullptr)
    {
        RunContext context{link,    file ? *file : settings,
                           clock,   out,
                           err,     tty,
                           nullptr, [] {
                               return std::string("2026-01-02 03:04:05 +0300"); }};
        // With stopAtPump at -1 the && short-circuits, so pumps never moves and no signal arrives.
        // With stopAtPump 10, calls 1 to 10 return 0, call 11 (pumps 11 > 10) returns
        // kStopByCtrlC, and every later call returns it too.
        context.pendingSignal = [this] { return stopAtPump >= 0 && ++pumps > stopAtPump ? kit::kStopByCtrlC : 0; };
        return RunAll(options, context);
    }
    int Run() { return Run(RunAllOptions()); }
    // The options of a plain run: only runAll set, so port, model and report are left at their
    // defaults.
    static Options RunAllOptions()
    {
        Options o;
        o.runAll = true;
        return o;
    }
};

// Lines of the output that end a row: the ones that carry a verdict.
std::vector<std::string> VerdictLines(const std::string& out)
{
    // A finished row ends in a percent, two spaces and its verdict, for example "100%  Ok".
    // VerdictLines keeps exactly the lines holding "%  ", so the header and the outcome line drop
    // out.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l.find("%  ") != std::string::npos) lines.push_back(l);
    return lines;
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Read in binary so the UTF-8 report is compared byte for byte, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RunAllTest, AHealthyUnitGivesEightOksAndExitZero)
{
    Bench b;
    EXPECT_EQ(b.Run(), kit::kExitOk);
    const auto lines = VerdictLines(b.out.str());
    ASSERT_EQ(lines.size(), 8u) << b.out.str();
    EXPECT_EQ(lines[0], "Тест RS232 ...                     100%  Ok");
    EXPECT_EQ(lines[7], "Тест звукового сигнала ...         100%  Ok");
    for (const auto& l : lines) EXPECT_TRUE(l.ends_with("  Ok")) << l;
    EXPECT_NE(b.out.str().find("Итог: все тесты — «Ok»"), std::string::npos);
    // Into a pipe: plain lines, no terminal control codes.
    EXPECT_EQ(b.out.str().find('\033'), std::string::npos);
    EXPECT_EQ(b.err.str(), "");
    EXPECT_FALSE(b.link.IsOpen());
    // The default settings open COM1, once, and the port is closed again when the run ends.
    EXPECT_EQ(b.openedPorts, std::vector<int>{1});
}

// The outcome of the run in its exit status, one case per way a run ends.
TEST(RunAllTest, TheExitStatusSaysHowTheRunEnded)
{
    // rows is how many verdict lines the run prints before it stops, so a run that ends early has
    // fewer than eight. lastVerdict is matched as the suffix of the last of them.
    struct Case {
        const char* name;
        std::function<void(Bench&)> setup;
        int status;
        size_t rows;
        const char* lastVerdict;
    };
    const Case cases[] = {
        {"journal chip fault: the run goes on",
         [](Bench& b) {
             // The fault shows only in the exit status: all eight rows still print and the last
             // one reads Ok.
             b.monitor.journal = {2, 2, 2, 1};
         },
         kit::kExitFault, 8, "Ok"},
        {"wrong ROM checksum", [](Bench& b) { b.settings.crc = "1A2B"; }, kit::kExitFault, 8, "Ok"},
        {"no unit on the line", [](Bench& b) { b.monitor.silent = true; }, kit::kExitLinkError, 1, "Неисправность"},
        {"port does not open", [](Bench& b) { b.line.refuseOpen = true; }, kit::kExitLinkError, 1, "Неисправность"},
        {"unit falls silent at ROM page 80h", [](Bench& b) { b.monitor.silentFromRomPage = 0x80; }, kit::kExitLinkError,
         3, "Нет связи с МК"},
        {"Ctrl-C during the run", [](Bench& b) { b.stopAtPump = 10; }, kStatusCtrlC, 3, "прервано"},
    };
    // Each case gets a fresh Bench so one case's setup cannot leak into the next. Every way of
    // ending must still leave the port closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.setup(b);
        EXPECT_EQ(b.Run(), c.status) << b.out.str();
        const auto lines = VerdictLines(b.out.str());
        ASSERT_EQ(lines.size(), c.rows) << b.out.str();
        EXPECT_TRUE(lines.back().ends_with(c.lastVerdict)) << lines.back();
        EXPECT_FALSE(b.link.IsOpen());
    }
}

// A ROM row that says "Неисправность" for want of a usable stored checksum
// gives the measured one, so the engineer can store it.
TEST(RunAllTest, TheRomRowGivesTheMeasuredChecksumWhenTheStoredOneDoesNotMatch)
{
    // The measured checksum is 0000 because the ROM is empty. A readable stored value is printed
    // in upper case ("1a2b" becomes 1A2B); an unreadable one is quoted as given; an empty one is
    // reported as absent.
    const std::pair<const char*, const char*> cases[] = {
        {"", "    Измеренная КС ПЗУ 0000, сохраненной нет\n"},
        {"КС", "    Измеренная КС ПЗУ 0000, сохраненная «КС» не читается\n"},
        {"1a2b", "    Измеренная КС ПЗУ 0000, сохраненная 1A2B\n"},
    };
    for (const auto& [stored, reason] : cases) {
        SCOPED_TRACE(stored);
        Bench b;
        b.settings.crc = stored;
        EXPECT_EQ(b.Run(), kit::kExitFault);
        const std::string out = b.out.str();
        const auto rom = out.find("Тест ПЗУ ...");
        ASSERT_NE(rom, std::string::npos) << out;
        // Searching from the ROM row's position means the reason line must follow that row's
        // verdict directly.
        EXPECT_NE(out.find("Неисправность\n" + std::string(reason), rom), std::string::npos) << out;
    }
    Bench healthy;  // a matching checksum needs no word
    EXPECT_EQ(healthy.Run(), kit::kExitOk);
    EXPECT_EQ(healthy.out.str().find("Измеренная"), std::string::npos);
}

TEST(RunAllTest, ALostLinkOutweighsAFaultFoundBefore)
{
    Bench b;
    b.settings.crc = "1A2B";  // the ROM row says "Неисправность"
    // The hook sets silent before passing the write on, so this command already gets no reply.
    // Every earlier command is answered normally.
    b.line.onWrite = [&b](testkit::ScriptedLine& l, const std::vector<uint8_t>& bytes) {
        if (bytes.size() == 5 && bytes[1] == 0x0C) b.monitor.silent = true;  // silent from the journal test on
        b.monitor.OnWrite(l, bytes);
    };
    // The ROM row has already found a fault, yet the exit status reports the lost link. The fourth
    // row is the one cut off.
    EXPECT_EQ(b.Run(), kit::kExitLinkError);
    const auto lines = VerdictLines(b.out.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].ends_with("Неисправность"));
    EXPECT_TRUE(lines[3].ends_with("Нет связи с МК"));
}

// The file name is Cyrillic, so a non-ASCII path is exercised. The stored checksum is echoed
// exactly as written ("0a1f"), unlike the upper-cased form the ROM row uses. The "Код завершения"
// line equals kExitLinkError, the status the run returns.
TEST(RunAllTest, TheReportRecordsTheRunAsTextInUtf8)
{
    const ScratchDir dir("diagbench-cli");
    const auto report = dir.Path() / "отчёт.txt";
    Bench b;
    b.monitor.silentFromRomPage = 0x80;
    b.settings.port = 2;
    b.settings.crc = "0a1f";
    Options o = Bench::RunAllOptions();
    o.report = report;
    EXPECT_EQ(b.Run(o), kit::kExitLinkError);
    const std::string expected = "Diagbench ККМ ЗЕРНИК-7 v18, K — диагностика блока управления\n"
                                 "Начало:                 2026-01-02 03:04:05 +0300\n"
                                 "COM-порт:               COM2 (" +
                                 platform::ComPortPath(2).string() +
                                 ")\n"
                                 "Модель ККМ:             ЗЕРНИК-7К\n"
                                 "КС ПЗУ (эталон):        0a1f\n"
                                 "\n"
                                 "Тест RS232 ...                     100%  Ok\n"
                                 "Тест ОЗУ ...                       100%  Ok\n"
                                 "Тест ПЗУ ...                        42%  Нет связи с МК\n"
                                 "(остальные тесты не выполнялись)\n"
                                 "\n"
                                 "Итог: нет связи с блоком управления, выполнены не все тесты\n"
                                 "Код завершения: 2\n";
    EXPECT_EQ(ReadFile(report), expected);
    EXPECT_NE(b.out.str().find("Отчёт: " + report.string()), std::string::npos);
    // Only the report: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// The report records the same status a shell would see, 130, and marks the tests that never ran.
TEST(RunAllTest, AnInterruptedRunClosesThePortAndSaysSoInTheReport)
{
    const ScratchDir dir("diagbench-cli");
    Bench b;
    b.stopAtPump = 10;
    Options o = Bench::RunAllOptions();
    o.report = dir.Path() / "r.txt";
    EXPECT_EQ(b.Run(o), kStatusCtrlC);
    const std::string text = ReadFile(*o.report);
    EXPECT_NE(text.find("прервано\n(остальные тесты не выполнялись)"), std::string::npos) << text;
    EXPECT_NE(text.find("Итог: прервано (Ctrl-C)\nКод завершения: 130\n"), std::string::npos) << text;
    EXPECT_FALSE(b.link.IsOpen());
}

// Three report paths are checked. A missing folder and a path that is itself a folder are refused
// before anything is sent (kExitUsage). A folder that refuses the write lets the run finish and
// only changes the exit status.
TEST(RunAllTest, AReportThatCannotBeWrittenIsRefusedOrReported)
{
    const ScratchDir dir("diagbench-cli");
    {
        // A missing folder is known before the run starts: nothing is sent.
        Bench b;
        Options o = Bench::RunAllOptions();
        o.report = dir.Path() / "нет" / "r.txt";
        EXPECT_EQ(b.Run(o), kit::kExitUsage);
        EXPECT_EQ(b.monitor.handshakes, 0);
        EXPECT_NE(b.err.str().find("нет папки"), std::string::npos) << b.err.str();
    }
    {
        Bench b;
        Options o = Bench::RunAllOptions();
        o.report = dir.Path();
        EXPECT_EQ(b.Run(o), kit::kExitUsage);
        EXPECT_NE(b.err.str().find("это папка"), std::string::npos) << b.err.str();
    }
    // Root ignores permission bits, so under root the locked folder would accept the file and the
    // case could not fail as meant.
    if (geteuid() != 0) {
        // A folder that refuses the file: the run's verdicts stand on the terminal, the status says the report is
        // missing.
        Bench b;
        const auto locked = dir.Path() / "locked";
        std::filesystem::create_directory(locked);
        // Read and execute only: the folder can be listed and entered, but no file can be created
        // in it.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        Options o = Bench::RunAllOptions();
        o.report = locked / "r.txt";
        EXPECT_EQ(b.Run(o), kit::kExitReportNotWritten);
        EXPECT_EQ(VerdictLines(b.out.str()).size(), 8u);
        EXPECT_NE(b.err.str().find("отчёт не записан"), std::string::npos);
        // Write permission is restored so the scratch folder can be removed afterwards.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    }
}

TEST(RunAllTest, PortAndModelFromTheCommandLineHoldForThisRunOnly)
{
    const ScratchDir dir("diagbench-cli");
    const auto ini = dir.Path() / BenchSettings::kFileName;
    BenchSettings file(ini);
    // The file names port 3, the checksum "0" that an empty ROM matches, and model K, so a run
    // from it passes.
    ASSERT_TRUE(file.Store(3, "0", kModelK).ok());
    const std::string before = ReadFile(ini);

    Bench fromFile;
    EXPECT_EQ(fromFile.Run(Bench::RunAllOptions(), &file), kit::kExitOk);
    EXPECT_EQ(fromFile.openedPorts, std::vector<int>{3});

    Bench given;
    Options o = Bench::RunAllOptions();
    // Port 7 and model Ф v.17 override the file for this run only. The run's own clock commands
    // and report header reflect them, while the .ini stays byte-identical.
    o.port = 7;
    o.model = kModelF17;
    o.report = dir.Path() / "r.txt";
    EXPECT_EQ(given.Run(o, &file), kit::kExitOk);
    EXPECT_EQ(given.openedPorts, std::vector<int>{7});
    ASSERT_EQ(given.monitor.clockWrites.size(), 1u);
    ASSERT_EQ(fromFile.monitor.clockWrites.size(), 1u);
    EXPECT_NE(given.monitor.clockWrites[0], fromFile.monitor.clockWrites[0]) << "the Ф v.17 clock commands";
    EXPECT_NE(ReadFile(*o.report).find("Модель ККМ:             ЗЕРНИК-7Ф v.17\n"), std::string::npos);
    EXPECT_EQ(ReadFile(ini), before) << "Benchset.ini is not written";
}

TEST(RunAllTest, OnATerminalTheRowIsRedrawnInPlace)
{
    Bench b;
    b.tty = true;
    EXPECT_EQ(b.Run(), kit::kExitOk);
    const std::string out = b.out.str();
    // One finished line per row; progress redraws the line (carriage return, erase) in between.
    EXPECT_NE(out.find("\r\033[KТест ПЗУ ...                       [##########..........]  50%"), std::string::npos);
    // \033[32m colours the verdict green and \033[0m resets the colour; only the finished row ends
    // with a newline.
    EXPECT_NE(out.find("\r\033[KТест ПЗУ ...                       [####################] 100%  \033[32mOk\033[0m\n"),
              std::string::npos);
    size_t newlines = std::count(out.begin(), out.end(), '\n');
    // Redraws add no newline, so the count stays at header, eight rows and outcome however often
    // progress is drawn.
    EXPECT_EQ(newlines, 1u + 8u + 1u) << "header, eight rows, outcome";
}

TEST(ArgumentsTest, GoodAndBadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;  // a part of the message; empty: accepted
    };
    // Both "--opt value" and "--opt=value" are accepted, in any order, with port numbers up to
    // 255. An unknown option is refused even beside --help.
    const Case cases[] = {
        {{"--run-all"}, ""},
        {{"--run-all", "--port", "2", "--model", "0", "--report", "r.txt"}, ""},
        {{"--report=r.txt", "--port=255", "--run-all"}, ""},
        {{"--help"}, ""},
        {{"--help", "--bogus"}, "неизвестный параметр «--bogus»"},
        {{"--port", "2"}, "только вместе с --run-all"},
        {{"--run-all", "--port"}, "после --port нужно значение"},
        {{"--run-all", "--port", "0"}, "от 1 до 255"},
        {{"--run-all", "--port", "COM1"}, "«COM1»"},
        {{"--run-all", "--port", "2", "--port", "3"}, "--port указан дважды"},
        {{"--run-all", "--model", "3"}, "--model"},
        {{"--run-all", "--model", ""}, "--model"},
        {{"--run-all", "--report="}, "пустое имя"},
        {{"--run-all=1"}, "не принимает значения"},
        {{"--run-all", "extra"}, "лишний аргумент «extra»"},
        {{"--run-all", "-x"}, "неизвестный параметр «-x»"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + ' ';
        SCOPED_TRACE(joined);
        const auto parsed = ParseArguments(c.args);
        if (c.error.empty())
            EXPECT_EQ(parsed.error, "");
        else
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        // Every message, accepted or not, must fit on one line.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
    }
    const auto full = ParseArguments({"--run-all", "--port", "2", "--model", "0", "--report", "r.txt"}).options;
    EXPECT_EQ(full.port, 2);
    EXPECT_EQ(full.model, 0);
    EXPECT_EQ(full.report, std::filesystem::path("r.txt"));

    // The window library's own options still start the window.
    EXPECT_FALSE(WantsTerminal({}));
    // "-platform offscreen" belongs to the window library, so it does not switch to the terminal
    // run. Both --run-all and -h do.
    EXPECT_FALSE(WantsTerminal({"-platform", "offscreen"}));
    EXPECT_TRUE(WantsTerminal({"--run-all"}));
    EXPECT_TRUE(WantsTerminal({"-h"}));
}

}  // namespace
