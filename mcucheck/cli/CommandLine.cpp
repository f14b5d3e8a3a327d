/*
 * Command-line comparison. WantsCommandLine decides whether the arguments ask for it, and
 * CommandLineMain builds the link, settings and streams and calls RunCommandLine. That function
 * accepts each option once and checks the type and the report path before any port is opened. It
 * then runs CompareRunner through TerminalWindow and PrintedReport. Both adapters share one
 * ProgressLine: before any line is printed on either stream, Keep is called so the progress drawn
 * last stays as a line of its own. The outcome becomes the exit status, which a failed report save
 * replaces.
 */
#include "mcucheck/cli/CommandLine.h"

#include <algorithm>
#include <iostream>

#include "common/cli/Terminal.h"
#include "common/comparer/ReportFile.h"
#include "mcucheck/run/CompareRun.h"
#include "mcucheck/run/ProcessorTypes.h"
#include "platform/files/PathText.h"
#include "platform/ini/IniFile.h"

namespace mcucheck {

namespace cli = common::cli;

namespace {

// The window's switches as lines on standard error.
class TerminalWindow : public RunWindow {
public:
    explicit TerminalWindow(CommandLineContext& c) : c_(c), progress_(c.err, c.errIsTerminal) {}

    void SetGaugePosition(int bytes) override
    {
        if (maximum_ <= 0) return;
        // What the comparison keeps: bytes beyond the gauge's maximum (the
        // stream runs on while the count is taken) are not shown as more.
        const int kept = std::clamp(bytes, 0, maximum_);
        // The 64-bit product avoids int overflow for large images.
        const int percent = static_cast<int>(100LL * kept / maximum_);
        progress_.Show(percent, "  получено " + std::to_string(kept) + " из " + std::to_string(maximum_) + " байт (" +
                                    std::to_string(percent) + " %)");
    }
    void ProcessEvents() override
    {
        if (CancelRequested()) c_.link.Abort();
    }
    // stopRequested is a callable; an empty one counts as no request.
    bool CancelRequested() override { return c_.stopRequested && c_.stopRequested(); }
    void LineSpeedSet(int requested, int actual) override
    {
        progress_.Keep();
        c_.err << "Запрос образа на скорости " << requested << " бод";
        if (actual != requested) c_.err << " (драйвер установил " << actual << " бод)";
        c_.err << '\n' << std::flush;
    }
    void SetReportLabel(const std::string&, Rgb) override {}
    void HideReportLabel() override {}
    void SetReportLabelHint(const std::string& hint) override
    {
        if (hint.empty()) return;
        progress_.Keep();
        c_.err << hint << '\n' << std::flush;
    }
    void ShowProgress(const std::string& text) override
    {
        progress_.Keep();
        c_.err << text << (text == kWaitingText ? " (Ctrl+C прерывает)" : "") << '\n' << std::flush;
    }
    void HideProgress() override { progress_.Keep(); }
    void ShowGauge(int maximum) override
    {
        // The previous gauge's last line is kept before the new maximum replaces the old one.
        progress_.Keep();
        maximum_ = maximum;
    }
    void HideGauge() override { progress_.Keep(); }
    void SetCancelButtonVisible(bool) override {}
    void SetCommandsEnabled(bool) override {}
    void ClearCancelRequested() override {}

    // A report line goes after the progress drawn last, which stays as a line of its own.
    void MakeRoom() { progress_.Keep(); }

private:
    CommandLineContext& c_;
    cli::ProgressLine progress_;
    int maximum_ = 0;
};

// The report goes to standard output line by line as the run appends it.
class PrintedReport : public ReportSink {
public:
    // The report holds the window by reference, so the window must be built first and outlive it,
    // as RunCommandLine does.
    PrintedReport(std::ostream& out, TerminalWindow& window) : out_(out), window_(window) {}
    void Clear() override { lines.clear(); }
    void Append(const std::string& line) override
    {
        lines.push_back(line);
        // Standard output and standard error may share one terminal, so the progress line is
        // closed before the report line is written.
        window_.MakeRoom();
        out_ << line << '\n' << std::flush;
    }
    std::vector<std::string> lines;

private:
    std::ostream& out_;
    TerminalWindow& window_;
};

int Usage(std::ostream& err, const std::string& problem)
{
    err << "Mcucheck: " << problem << "\nОписание: Mcucheck --help\n";
    return cli::kExitUsage;
}

// These are the names WantsCommandLine recognises, each either bare or followed by "=".
constexpr const char* kOptions[] = {"--compare", "--help", "-h", "--port", "--type", "--report"};

}  // namespace

std::string UsageText()
{
    return "Сравнение образа процессора ККМ ЗЕРНИК-7K с эталонным файлом без окна.\n"
           "\n"
           "Использование:\n"
           "  Mcucheck                  окно программы\n"
           "  Mcucheck --compare [--port N] [--type pv|mv] [--report ФАЙЛ]\n"
           "  Mcucheck --help           эта справка\n"
           "\n"
           "--compare  сравнить образ процессора с эталонным файлом без окна: ход\n"
           "           сравнения выводится в поток ошибок, отчет (последняя строка -\n"
           "           итог) в стандартный вывод.\n"
           "--port N   COM-порт 1..8 (по умолчанию [Порты] COM из Mcucheck.ini).\n"
           "--type pv  периферийный процессор PV 2.0, эталон Z7_PV20.051;\n"
           "--type mv  основной процессор MV1.0K, эталон Z7_MV10K.051\n"
           "           (по умолчанию [Файлы] Режим из Mcucheck.ini). Эталонный файл\n"
           "           ищется в текущей папке.\n"
           "--report ФАЙЛ  сохранить отчет (Windows-1251, строки через CR LF); файл\n"
           "           заменяется целиком или остается прежним. Эталонный файл\n"
           "           отчет не заменяет.\n"
           "Значение можно писать и через \"=\" (--port=3); каждый параметр - один раз.\n"
           "Mcucheck.ini только читается.\n"
           "\n"
           "Периферийный процессор ждет первого байта, пока его не прервут (Ctrl+C).\n"
           "Ctrl+C прерывает сравнение; повторное нажатие завершает программу сразу,\n"
           "тоже с кодом 4.\n"
           "\n"
           "Код завершения: 0 данные сравнились, 1 данные не сравнились,\n"
           "2 ошибка интерфейса (или порт не открылся), 3 эталонный файл не найден\n"
           "или непригоден, 4 прервано (Ctrl+C), 64 неверные аргументы (и --report\n"
           "на место эталонного файла, и Режим в Mcucheck.ini без типа, если нет\n"
           "--type), 74 отчет не удалось сохранить.\n";
}

// For example, "--port=3" and "-h" both select the command line; arguments that match no name in
// either form return false.
bool WantsCommandLine(const std::vector<std::string>& args)
{
    for (const auto& a : args)
        for (const std::string option : kOptions)
            if (a == option || a.rfind(option + "=", 0) == 0) return true;
    return false;
}

int RunCommandLine(const std::vector<std::string>& args, CommandLineContext& c)
{
    bool compare = false;
    // The optionals tell an option that was given apart from one that was not, which makes a
    // repeat detectable.
    std::optional<int> port, mode;
    std::optional<std::string> reportPath;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool hasValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        auto next = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        // Repeats are caught before any value is read, so "--port 3 --port=4" fails with exit 64.
        // "--compare" may be repeated.
        const bool repeated =
            (arg == "--port" && port) || (arg == "--type" && mode) || (arg == "--report" && reportPath);
        if (repeated) return Usage(c.err, "параметр " + arg + " указан дважды");
        if (arg == "--help" || arg == "-h") {
            c.out << UsageText();
            // Help returns 0 at once, unless a repeated option before it has already failed.
            return cli::kExitOk;
        } else if (arg == "--compare" && !hasValue) {
            compare = true;
        } else if (arg == "--port") {
            if (!next()) return Usage(c.err, "после --port нужен номер порта");
            int n = 0;
            if (!platform::ParseIniInteger(value, n) || n < 1 || n > 8 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return Usage(c.err, "номер порта должен быть от 1 до 8: " + value);
            port = n;
        } else if (arg == "--type") {
            if (!next()) return Usage(c.err, "после --type нужен тип: pv или mv");
            if (value == "pv")
                mode = 0;
            else if (value == "mv")
                mode = 1;
            else
                return Usage(c.err, "тип процессора pv или mv: " + value);
        } else if (arg == "--report") {
            if (!next() || value.empty()) return Usage(c.err, "после --report нужно имя файла");
            reportPath = value;
        } else {
            return Usage(c.err, "непонятный аргумент " + args[i]);
        }
    }
    if (!compare) return Usage(c.err, "нужна команда --compare");
    const int portNumber = port ? *port : c.settings.Port();
    // A mode read from the settings may be any integer; the check below rejects those that name no
    // type.
    const int modeNumber = mode ? *mode : c.settings.Mode();
    // The window reports "Не найден файл " for a type the ini file does not
    // name; a script gets told what to give instead.
    if (!ProcessorTypeOf(modeNumber)) {
        c.err << "Mcucheck: в " << platform::PathText(c.settings.Path()) << " [Файлы] Режим=" << modeNumber
              << " не задает тип; укажите --type\n";
        return cli::kExitUsage;
    }
    if (reportPath) {
        // Known before the run: a report over a reference file would destroy it.
        std::vector<std::filesystem::path> references;
        // Every known reference file in the reference folder is checked, not only the one for the
        // chosen type.
        for (const auto& type : kProcessorTypes) references.push_back(c.referenceFolder / type.referenceFile);
        if (const auto allowed = common::CheckReportPath(*reportPath, references); !allowed)
            return Usage(c.err, "--report: " + allowed.reason());
    }

    // The window is declared before the report that refers to it, so it is destroyed after the
    // report.
    TerminalWindow window(c);
    PrintedReport report(c.out, window);
    CompareRunner runner(c.link, report, window, c.referenceFolder);
    const RunOutcome outcome = runner.Run(modeNumber, [&] {
        if (c.link.OpenComPort(portNumber)) {
            c.err << "Порт COM " << portNumber << " инициализирован\n" << std::flush;
            return true;
        }
        c.err << "Порт COM " << portNumber << " недоступен: " << c.link.LastOpenError() << '\n' << std::flush;
        return false;
    });
    // The port is closed whatever the outcome.
    c.link.CloseComPort();

    // Any outcome not listed in the switch keeps the interrupted status.
    int status = cli::kExitInterrupted;
    switch (outcome.result) {
    case CompareResult::Equal: status = cli::kExitOk; break;
    case CompareResult::Different: status = cli::kExitFault; break;
    case CompareResult::LinkError: status = cli::kExitLinkError; break;
    case CompareResult::FileMissing:
    case CompareResult::FileUnusable: status = cli::kExitFileProblem; break;
    case CompareResult::Cancelled:
    case CompareResult::Interrupted:
        // On an interrupt the progress line is closed first, so the message lands on its own line
        // as the last line of standard output.
        window.MakeRoom();
        c.out << "Сравнение прервано\n" << std::flush;
        status = cli::kExitInterrupted;
        break;
    }
    // Saving follows every outcome. A failed save replaces the status with kExitReportNotWritten.
    if (reportPath) {
        const auto saved = common::SaveReport(*reportPath, report.lines);
        if (!saved) {
            c.err << "Отчет не сохранен: " << saved.reason() << '\n' << std::flush;
            return cli::kExitReportNotWritten;
        }
    }
    return status;
}

int CommandLineMain(const std::vector<std::string>& args)
{
    // The first Ctrl+C ends the wait or the capture at its next look at the
    // line; a second one ends the program at once, with the same status.
    cli::PrepareTerminalRun(cli::kExitInterrupted);
    TProcessorLink link;
    McuSettings settings;
    std::error_code ec;
    // The context lends references to these locals for the whole of RunCommandLine. errIsTerminal
    // decides how ProgressLine draws, and StopRequested answers the runner's cancel checks.
    CommandLineContext context{link,
                               settings,
                               std::filesystem::current_path(ec),
                               std::cout,
                               std::cerr,
                               cli::IsTerminal(cli::Stream::Err),
                               cli::StopRequested};
    return RunCommandLine(args, context);
}

}  // namespace mcucheck
