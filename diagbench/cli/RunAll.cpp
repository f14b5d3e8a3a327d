/*
 * Runs the whole test sequence without a window and turns it into terminal lines, an optional
 * plain-text report and an exit status. Main parses the arguments, prepares stop handling and
 * builds a RunContext from the real link, settings file, clock and standard streams. RunAll then
 * overlays the command-line port and model, drives DiagRunner through a TerminalWindow and polls
 * for a stop request on every event pump. It judges the collected rows and writes the report last.
 * Judge, StatusOf and OutcomeText together decide the summary line, the report's ending and the
 * exit status.
 */
#include "diagbench/cli/RunAll.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "common/cli/ExitStatus.h"
#include "common/cli/Terminal.h"
#include "diagbench/shell/DiagRunner.h"
#include "platform/console/Console.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathText.h"
#include "platform/files/UserDirs.h"
#include "platform/serial/SerialPort.h"

namespace diagbench::cli {

namespace kit = common::cli;

namespace {

// Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). "Начало:"
// is 13 bytes but 7 columns.
size_t Columns(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Pads to the given width with at least one space, so an over-long label stays apart from its
// value. "Начало:" padded to 24 gets 17 spaces.
std::string Padded(const std::string& text, size_t columns)
{
    const size_t have = Columns(text);
    return text + std::string(have < columns ? columns - have : 1, ' ');
}

// Shown for a row left without a verdict when the run was interrupted, both on the terminal and in
// the report.
const char* const kInterruptedRow = "прервано";

std::string OutcomeText(Outcome outcome, int signal)
{
    switch (outcome) {
    case Outcome::AllOk: return "все тесты — «Ok»";
    case Outcome::Fault: return "найдена неисправность";
    case Outcome::NoLink: return "нет связи с блоком управления, выполнены не все тесты";
    // Any interruption other than the termination request, including a stop with no signal number,
    // is described as Ctrl-C.
    case Outcome::Interrupted: return signal == kit::kStopByTermination ? "прервано (SIGTERM)" : "прервано (Ctrl-C)";
    }
    return {};
}

int StatusOf(Outcome outcome, int signal)
{
    switch (outcome) {
    case Outcome::AllOk: return kit::kExitOk;
    case Outcome::Fault: return kit::kExitFault;
    case Outcome::NoLink: return kit::kExitLinkError;
    // A stop with signal 0 gets the Ctrl-C status, in step with OutcomeText.
    case Outcome::Interrupted: return kit::kExitSignalBase + (signal > 0 ? signal : kit::kStopByCtrlC);
    }
    return kit::kExitLinkError;
}

std::string LocalTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the POSIX reentrant form, and %z adds the UTC offset so the report's time is
    // unambiguous.
    localtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &tm);
    return text;
}

// A report into a folder that does not exist, or onto a folder, is known to
// fail before a minute of testing is spent.
std::string ReportPathProblem(const std::filesystem::path& path)
{
    // The error_code overloads keep a missing or unreadable path from throwing. is_directory then
    // answers false, so such a folder is reported as missing.
    std::error_code ec;
    if (std::filesystem::is_directory(platform::SystemPath(path), ec))
        return "--report: " + platform::PathText(path) + " — это папка, а не файл";
    // A bare file name has no parent, so the current folder is checked instead. "report.txt" tests
    // ".", while "out/r.txt" tests "out".
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(platform::SystemPath(folder), ec))
        return "--report: нет папки " + platform::PathText(folder);
    return {};
}

}  // namespace

std::string ModelName(int model)
{
    switch (model) {
    case kModelF17: return "ЗЕРНИК-7Ф v.17";
    case kModelF18: return "ЗЕРНИК-7Ф v.18";
    // Every value other than kModelF17 and kModelF18 gets the third name, including an
    // out-of-range one.
    default: return "ЗЕРНИК-7К";
    }
}

Outcome Judge(const std::vector<TerminalRow>& rows, bool interrupted)
{
    // The order of checks sets the priority: interruption first, then too few rows or a no-link
    // verdict, then a fault. A full set of rows with one fault and one no-link verdict gives
    // NoLink.
    if (interrupted) return Outcome::Interrupted;
    const auto has = [&rows](const char* verdict) {
        // Verdicts are matched by exact text, so they must be the same strings the runner writes.
        return std::any_of(rows.begin(), rows.end(), [verdict](const TerminalRow& r) { return r.result == verdict; });
    };
    if (rows.size() < static_cast<size_t>(kTestCount) || has(kVerdictNoLink)) return Outcome::NoLink;
    if (has(kVerdictFault)) return Outcome::Fault;
    return Outcome::AllOk;
}

std::string ReportText(const ReportFacts& f)
{
    std::string text;
    auto line = [&text](const std::string& s) { text += s + '\n'; };
    line("Diagbench ККМ ЗЕРНИК-7 v18, K — диагностика блока управления");
    line(Padded("Начало:", 24) + f.when);
    line(Padded("COM-порт:", 24) + "COM" + std::to_string(f.port) + " (" + f.portPath + ")");
    line(Padded("Модель ККМ:", 24) + ModelName(f.model));
    line(Padded("КС ПЗУ (эталон):", 24) + f.crcText);
    line("");
    for (const auto& row : f.rows) {
        // TerminalWindow::Finish puts its filler only on the printed line, not into the stored
        // rows. So the report supplies the interrupted text itself for an unfinished row.
        const std::string verdict =
            !row.result.empty() ? row.result : (f.outcome == Outcome::Interrupted ? kInterruptedRow : "");
        const std::string percent = std::to_string(Percent(row)) + "%";
        // The percentage is right-aligned in four columns, so "7%" gets two spaces and "100%"
        // none, and the verdicts line up.
        line(Padded(row.caption, 35) + std::string(4 - std::min<size_t>(4, percent.size()), ' ') + percent +
             (verdict.empty() ? "" : "  " + verdict));
        if (!row.reason.empty()) line("    " + row.reason);
    }
    if (f.rows.size() < static_cast<size_t>(kTestCount)) line("(остальные тесты не выполнялись)");
    line("");
    line("Итог: " + OutcomeText(f.outcome, f.signal));
    // Computed the same way as RunAll's status, so it names the code the run exits with once the
    // report is written.
    line("Код завершения: " + std::to_string(StatusOf(f.outcome, f.signal)));
    return text;
}

int RunAll(const Options& options, RunContext& c)
{
    // Checked before anything runs, so a bad report path costs no test time and exits with the
    // usage status.
    if (options.report) {
        if (const std::string problem = ReportPathProblem(*options.report); !problem.empty()) {
            c.err << "Diagbench: " << problem << '\n';
            return kit::kExitUsage;
        }
    }
    // The command-line port and model take precedence over the file; the checksum text always
    // comes from the file.
    const RunSettings settings(c.settingsFile, options.port, options.model);
    ReportFacts facts;
    // A context may supply its own time text. Main leaves now empty, so LocalTime is used.
    facts.when = c.now ? c.now() : LocalTime();
    facts.port = settings.Port();
    facts.portPath = platform::PathText(platform::ComPortPath(facts.port));
    facts.model = settings.Model();
    facts.crcText = settings.CrcText();

    // Printed and flushed so the run's header appears before any row output.
    c.out << "Диагностика блока управления: COM" << facts.port << " (" << facts.portPath << "), "
          << ModelName(facts.model) << ", КС ПЗУ " << facts.crcText << '\n'
          << std::flush;

    TerminalWindow window(c.out, c.tty);
    DiagRunner runner(c.link, settings, window, c.clock);
    // Set only after the runner exists, because the lambda refers to it. Each pump that sees a
    // pending signal asks the runner to stop.
    window.onPump = [&] {
        if (c.pendingSignal && c.pendingSignal()) runner.RequestStop();
    };
    runner.GoAll();

    // Read once more after the run, so a signal that arrives after the last pump still counts as
    // an interruption.
    facts.signal = c.pendingSignal ? c.pendingSignal() : 0;
    const bool interrupted = runner.StopRequested() || facts.signal != 0;
    // Closes the last row's line. A row cut short without a verdict shows the interrupted text
    // only when the run was interrupted.
    window.Finish(interrupted ? kInterruptedRow : "");
    facts.rows = window.Rows();
    facts.outcome = Judge(facts.rows, interrupted);
    const int status = StatusOf(facts.outcome, facts.signal);
    c.out << "Итог: " << OutcomeText(facts.outcome, facts.signal) << '\n' << std::flush;

    if (options.report) {
        // The report is written only after the summary line, so a write failure still leaves the
        // outcome on the terminal. Its status then replaces the outcome's status.
        const platform::Result written = platform::WriteFileAtomically(*options.report, ReportText(facts));
        if (!written) {
            c.err << "Diagbench: отчёт не записан: " << written.reason() << '\n';
            return kit::kExitReportNotWritten;
        }
        c.out << "Отчёт: " << options.report->string() << '\n' << std::flush;
    }
    return status;
}

int Main(const std::vector<std::string>& args)
{
    // A parse error goes to standard error with a hint to --help and the usage status, before
    // anything else is set up.
    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.error.empty()) {
        std::cerr << "Diagbench: " << parsed.error << " (справка: Diagbench --help)\n";
        return kit::kExitUsage;
    }
    if (parsed.options.help) {
        std::cout << HelpText();
        return kit::kExitOk;
    }
    // The first Ctrl-C asks the run to stop at its next step, as closing the
    // window does, so the port is closed and the report written; a second
    // one ends the program at once, as the signal would.
    kit::PrepareTerminalRun(kit::kSecondStopAsSignal);
    TMicroController link;
    const BenchSettings file(platform::SettingsDir() / BenchSettings::kFileName);
    // The two trailing braces leave pendingSignal and now empty. pendingSignal is set on the next
    // line, and now stays empty so the start time comes from LocalTime.
    RunContext context{link, file, platform::SystemClock(), std::cout, std::cerr, kit::IsTerminal(kit::Stream::Out),
                       {},   {}};
    context.pendingSignal = kit::StopRequest;
    return RunAll(parsed.options, context);
}

}  // namespace diagbench::cli
