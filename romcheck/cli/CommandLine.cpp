/*
 * Runs the comparison without a window: ParseCommandLine reads the arguments, RunCompare overlays
 * them on the ini settings, opens the port, drives CompareRunner and maps its outcome to an exit
 * status. PrintedReport echoes each report line to standard output and keeps it for the optional
 * report file, while TerminalView draws progress on standard error and turns a stop request into a
 * cancel. Both the view and the link hold pointers into RunCompare's locals, set after the runner
 * exists; the link's callback is cleared before the runner goes out of scope.
 */
#include "romcheck/cli/CommandLine.h"

#include <iostream>

#include "common/cli/Terminal.h"
#include "common/comparer/Report.h"
#include "common/comparer/ReportFile.h"
#include "platform/files/PathText.h"
#include "platform/files/UserDirs.h"
#include "romcheck/run/CompareRun.h"

namespace romcheck {

namespace cli = common::cli;

namespace {

// Settings of the ini file with what the command line gave in their place.
class GivenSettings : public RunSettings {
public:
    // Only references are kept; ini and line must outlive this object, as they do inside
    // RunCompare.
    GivenSettings(const RunSettings& ini, const CommandLine& line) : ini_(ini), line_(line) {}
    int Port() const override { return line_.port ? *line_.port : ini_.Port(); }
    int Mode() const override { return line_.mode ? *line_.mode : ini_.Mode(); }
    // A given --file stands for whatever mode is asked, so it replaces the reference of every
    // version.
    std::string ReferencePath(int mode) const override { return line_.file ? *line_.file : ini_.ReferencePath(mode); }

private:
    const RunSettings& ini_;
    const CommandLine& line_;
};

// The progress bar on standard error, one line redrawn when the percentage
// moves; nothing when standard error is no terminal.
class TerminalView : public RunView {
public:
    TerminalView(Terminal terminal, const std::function<bool()>& stopRequested)
        : progress_(terminal.err, terminal.progressBar, false), stopRequested_(stopRequested)
    {
    }
    // Set after construction, since the runner needs the view first; until then ProcessEvents does
    // nothing.
    CompareRunner* runner = nullptr;

    void SetCommandsEnabled(bool) override {}
    void RunStarted() override { position_ = 0; }
    void SetGaugeMaximum(int maximum) override
    {
        maximum_ = maximum;
        Draw();
    }
    void SetLabelText(const std::string&) override {}
    void AdvanceGauge() override
    {
        // The position stops at the maximum, so the percentage never passes 100.
        if (position_ < maximum_) ++position_;
        Draw();
    }
    void ProcessEvents() override
    {
        // Each call checks the stop request and forwards it to the runner as a cancel.
        if (runner && stopRequested_ && stopRequested_()) runner->RequestCancel();
    }
    void RunEnded() override { progress_.End(); }
    void ShowVerdict(const std::string&, Rgb) override {}

    // A report line goes to the terminal between two drawings of the bar.
    void MakeRoom() { progress_.End(); }

private:
    void Draw()
    {
        // Before SetGaugeMaximum the maximum is 0, and this return avoids dividing by it.
        if (maximum_ <= 0) return;
        // Integer division: position 37 of 120 gives 3700 / 120 = 30 percent.
        const int percent = 100 * position_ / maximum_;
        progress_.Show(percent,
                       "Идет сравнение " + cli::ProgressBar(percent, 40) + " " + std::to_string(percent) + " %");
    }

    cli::ProgressLine progress_;
    // A reference: the function passed in must outlive the view, as RunCompare's parameter does.
    const std::function<bool()>& stopRequested_;
    int maximum_ = 0, position_ = 0;
};

// The report, kept for the file and printed on standard output line by line
// as the run appends it, the verdict last.
class PrintedReport : public common::ReportSink {
public:
    PrintedReport(std::ostream& out, TerminalView& view) : out_(out), view_(view) {}
    void Clear() override { report.Clear(); }
    void Append(std::string line) override
    {
        // Ending the bar's line first keeps the report line from being written into the middle of
        // the bar on a shared terminal.
        view_.MakeRoom();
        // Flushed per line so each appears as the run produces it, even when standard output is a
        // pipe.
        out_ << line << '\n' << std::flush;
        report.Append(std::move(line));
    }
    size_t Count() const override { return report.Count(); }
    // Public so RunCompare can save its lines to the report file after the run.
    common::Report report;

private:
    std::ostream& out_;
    TerminalView& view_;
};

bool ParsePort(const std::string& text, int& port)
{
    // One or two digits only, which also keeps stoi from throwing; "", "3a" and "123" are refused
    // before the range check.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(text);
    return port >= RomLink::kFirstPort && port <= RomLink::kLastPort;
}

}  // namespace

bool WantsCommandLine(const std::vector<std::string>& args)
{
    for (const auto& a : args) {
        // An option matches exactly or as a prefix followed by "=" (rfind at 0 is a starts-with
        // test): "--port=3" asks for command-line mode, "--portx" does not.
        for (const char* option : {"--compare", "--help", "-h", "--port", "--version", "--file", "--report"})
            if (a == option || a.rfind(std::string(option) + "=", 0) == 0) return true;
    }
    return false;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error)
{
    // Reset first so no value from an earlier parse survives.
    line = {};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Only arguments starting with "--" are split: "--port=3" gives name "--port" and value
        // "3", while "-h=1" stays whole and is reported as unknown.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        if (name == "--compare" || name == "--help" || name == "-h") {
            if (hasValue) {
                error = "у параметра " + name + " не бывает значения";
                return false;
            }
            (name == "--compare" ? line.compare : line.help) = true;
            continue;
        }
        if (name != "--port" && name != "--version" && name != "--file" && name != "--report") {
            error = "неизвестный параметр " + args[i];
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "после " + name + " нужно значение";
                return false;
            }
            // The next argument is taken as the value whatever it is, so "--file --help" names a
            // file called "--help".
            value = args[++i];
        }
        // Records an error for an option given a second time; the caller returns false on it.
        auto once = [&](bool given) {
            if (given) error = "параметр " + name + " указан дважды";
            return !given;
        };
        if (name == "--port") {
            if (!once(line.port.has_value())) return false;
            int port = 0;
            if (!ParsePort(value, port)) {
                error = "номер порта должен быть от 1 до 8, а не «" + value + "»";
                return false;
            }
            line.port = port;
        } else if (name == "--version") {
            if (!once(line.mode.has_value())) return false;
            // The value is compared with every known version; the matching index becomes the mode.
            for (int m = 0; m < kVersionCount; ++m)
                if (value == kVersions[m].version) line.mode = m;
            if (!line.mode) {
                error = "версия должна быть 1.0.0, 1.0.1 или 1.1.0, а не «" + value + "»";
                return false;
            }
        } else if (name == "--file" || name == "--report") {
            auto& slot = name == "--file" ? line.file : line.report;
            if (!once(slot.has_value())) return false;
            // An empty path can come only from "--file=" or an empty argument.
            if (value.empty()) {
                error = "после " + name + " нужен путь к файлу";
                return false;
            }
            slot = value;
        }
    }
    // Options without --compare or --help are an error, e.g. "--port 3" alone.
    if (!line.help && !line.compare) {
        error = "не указан --compare";
        return false;
    }
    return true;
}

std::string UsageText()
{
    // The exit codes listed here are the ones RunCompare and CommandLineMain return; a change to
    // either must reach both.
    return "Сравнение ПЗУ ККМ ЗЕРНИК-7K с эталонным файлом без окон.\n"
           "\n"
           "Использование:\n"
           "  Romcheck                 окно программы\n"
           "  Romcheck --compare [--port N] [--version 1.0.0|1.0.1|1.1.0] [--file ПУТЬ] [--report ПУТЬ]\n"
           "  Romcheck --help, -h      эта справка\n"
           "\n"
           "  --compare          сравнить память ККМ с эталонным файлом\n"
           "  --port N           порт COM N (1..8); иначе [Порты] COM из Romtool.ini\n"
           "  --version V        версия ПО: 1.0.0, 1.0.1 или 1.1.0; иначе [Файлы] Режим из Romtool.ini\n"
           "  --file ПУТЬ        эталонный файл (64 КБ); иначе файл версии из Romtool.ini\n"
           "                     или Z7K_100.prg, Z7K_101.prg, Z7K_110.prg в папке программы\n"
           "  --report ПУТЬ      записать отчет о сравнении (Windows-1251, CR LF); файл заменяется\n"
           "                     целиком или остается прежним; эталонный файл отчет не заменяет\n"
           "Значение можно писать и через \"=\" (--port=3); каждый параметр - один раз.\n"
           "\n"
           "Romtool.ini только читается. Отчет выводится в стандартный вывод по мере\n"
           "сравнения, его последняя строка - итог. Если стандартный вывод ошибок -\n"
           "терминал, на нем рисуется ход сравнения.\n"
           "Ctrl+C прерывает сравнение сразу, даже пока ККМ молчит; повторное нажатие\n"
           "завершает программу немедленно, тоже с кодом 4.\n"
           "\n"
           "Код завершения:\n"
           "  0   данные сравнились\n"
           "  1   данные не сравнились\n"
           "  2   ошибка интерфейса с микроконтроллером (порт недоступен, ККМ не отвечает)\n"
           "  3   эталонный файл не найден или непригоден (папка, нет доступа, короче 64 КБ)\n"
           "  4   сравнение прервано (Ctrl+C или SIGTERM)\n"
           "  64  неверные параметры; Режим в Romtool.ini не задает версию, а --version нет;\n"
           "      --report указывает на эталонный файл\n"
           "  74  отчет не удалось записать (итог сравнения выведен)\n";
}

int RunCompare(const CommandLine& line, RomLink& link, const RomtoolSettings& ini, Terminal terminal,
               const std::function<bool()>& stopRequested)
{
    const GivenSettings settings(ini, line);
    const int mode = settings.Mode();
    // Checked before anything else, so a mode without a version never opens the port.
    if (!VersionOf(mode)) {
        terminal.err << "Romcheck: в " << platform::PathText(ini.Path()) << " [Файлы] Режим=" << mode
                     << " не задает версию; укажите --version\n";
        return cli::kExitUsage;
    }
    if (line.report) {
        // Known before the run: a report over a reference image would destroy it.
        std::vector<std::filesystem::path> references = {settings.ReferencePath(mode)};
        for (int m = 0; m < kVersionCount; ++m) references.emplace_back(ini.ReferencePath(m));
        if (const auto allowed = common::CheckReportPath(*line.report, references); !allowed) {
            terminal.err << "Romcheck: --report: " << allowed.reason() << "\n";
            return cli::kExitUsage;
        }
    }
    const int port = settings.Port();
    // Any port left open is closed first. A failed opening does not end the function: the runner
    // then ends with LinkError, and the port's error is printed only in that case.
    link.CloseComPort();
    const bool portOpen = link.OpenComPort(port);

    TerminalView view(terminal, stopRequested);
    PrintedReport report(terminal.out, view);
    CompareRunner runner(link, settings, report, view);
    view.runner = &runner;
    runner.pauseAfterMs = 0;
    // Captures runner by reference; it is cleared right after Run so the link never calls into a
    // runner that no longer exists.
    link.stopRequested = [&] {
        if (stopRequested && stopRequested()) runner.RequestCancel();
        return runner.CancelRequested();
    };
    const Outcome outcome = runner.Run();
    link.stopRequested = nullptr;
    link.CloseComPort();
    // Said only when it is why the run failed: a bad reference file is found first.
    if (!portOpen && outcome.result == CompareResult::LinkError)
        terminal.err << "Romcheck: порт COM " << port << " недоступен: " << link.LastOpenError() << "\n";
    // A run that stopped before its first line (no version) still ends with its verdict.
    if (report.Count() == 0 && !outcome.verdict.empty()) terminal.out << outcome.verdict << "\n" << std::flush;

    // Stays at the usage status only for an outcome of None.
    int status = cli::kExitUsage;
    switch (outcome.result) {
    case CompareResult::Equal: status = cli::kExitOk; break;
    case CompareResult::Different: status = cli::kExitFault; break;
    case CompareResult::LinkError: status = cli::kExitLinkError; break;
    case CompareResult::FileMissing:
    case CompareResult::FileUnusable: status = cli::kExitFileProblem; break;
    case CompareResult::Cancelled: status = cli::kExitInterrupted; break;
    case CompareResult::None: break;
    }
    if (line.report) {
        // Saved after the verdict is printed; a failed save replaces the comparison's status with
        // kExitReportNotWritten.
        if (const auto saved = common::SaveReport(*line.report, report.report.Lines()); !saved) {
            terminal.err << "Romcheck: отчет не записан: " << saved.reason() << "\n";
            return cli::kExitReportNotWritten;
        }
    }
    return status;
}

int CommandLineMain(const std::vector<std::string>& args)
{
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(args, line, error)) {
        std::cerr << "Romcheck: " << error << "\nСправка: Romcheck --help\n";
        return cli::kExitUsage;
    }
    if (line.help) {
        std::cout << UsageText();
        return cli::kExitOk;
    }
    // The first Ctrl+C ends the run at once, a block read in the middle or
    // not; a second one ends the program at once, with the same status.
    cli::PrepareTerminalRun(cli::kExitInterrupted);

    RomLink link;
    const RomtoolSettings settings(platform::SettingsDir(), platform::DataDir());
    // The view draws its bar only when standard error is a terminal; stop requests come from the
    // handler that PrepareTerminalRun installed.
    return RunCompare(line, link, settings, {std::cout, std::cerr, cli::IsTerminal(cli::Stream::Err)},
                      cli::StopRequested);
}

}  // namespace romcheck
