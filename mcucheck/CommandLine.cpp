/*
 * Runs a comparison without a window. RunCommandLine parses the arguments and fills in any port or
 * type not given from the settings. It then drives a CompareRunner through two adapters:
 * PrintedReport keeps the report lines and echoes each one to standard output, and TerminalWindow
 * turns the runner's window calls into progress lines on standard error and turns the interrupt
 * flag into an abort of the link. After the run the port is closed and the outcome becomes an exit
 * status. If a report file was asked for, the kept lines are saved, and a failed save replaces
 * that status.
 */
#include "mcucheck/CommandLine.h"

#include <ostream>

#include "mcucheck/CompareRun.h"
#include "mcucheck/ProcessorTypes.h"
#include "platform/ini/IniFile.h"
#include "romcheck/report/ReportFile.h"

namespace mcucheck {
namespace {

// The report goes to standard output line by line as the run appends it.
class PrintedReport : public ReportSink {
public:
    explicit PrintedReport(std::ostream& out) : out_(out) {}
    void Clear() override { lines.clear(); }
    // The lines are kept so they can be saved after the run. The flush lets a reader of the pipe
    // see each line as soon as it is appended.
    void Append(const std::string& line) override
    {
        lines.push_back(line);
        out_ << line << '\n' << std::flush;
    }
    std::vector<std::string> lines;

private:
    std::ostream& out_;
};

// The window's switches as lines on standard error.
class TerminalWindow : public RunWindow {
public:
    explicit TerminalWindow(CommandLineContext& c) : c_(c) {}

    // Redraws only when the percent moves into a new step. With maximum 1000 on a log, 260 bytes
    // gives 26 %, and 26/25 = 1 differs from -1/25 = 0, so a line is written. Then 300 bytes gives
    // 30 %, and 30/25 equals 26/25, so nothing is written. On a terminal the first 0 % draws
    // because -1/1 is -1.
    void SetGaugePosition(int bytes) override
    {
        // Before ShowGauge, or with a zero maximum, nothing is drawn, which also keeps the
        // division below from dividing by zero.
        if (maximum_ <= 0) return;
        // The 64-bit product keeps large byte counts from overflowing, and min caps the value at
        // 100 when more bytes arrive than the maximum.
        const int percent = std::min(100, static_cast<int>(100LL * bytes / maximum_));
        // On a terminal every percent redraws the line; in a log every quarter is a line.
        const int step = c_.errIsTerminal ? 1 : 25;
        if (percent / step == shown_ / step) return;
        shown_ = percent;
        if (c_.errIsTerminal)
            c_.err << "\r  получено " << bytes << " из " << maximum_ << " байт (" << percent << " %)" << std::flush;
        else
            c_.err << "  получено " << bytes << " из " << maximum_ << " байт (" << percent << " %)\n" << std::flush;
        // A terminal line ends in '\r' rather than a newline, so it stays open until EndLine
        // closes it.
        open_ = c_.errIsTerminal;
    }
    void ProcessEvents() override
    {
        // Cancellation is polled here: once an interrupt has been flagged, each call asks the link
        // to abort.
        if (CancelRequested()) c_.link.Abort();
    }
    // interrupted is a pointer; a null pointer counts as no request.
    bool CancelRequested() override { return c_.interrupted && *c_.interrupted; }
    void LineSpeedSet(int requested, int actual) override
    {
        EndLine();
        c_.err << "Запрос образа на скорости " << requested << " бод";
        if (actual != requested) c_.err << " (драйвер установил " << actual << " бод)";
        c_.err << '\n' << std::flush;
    }
    // Label colours have no terminal form; only a non-empty hint is printed.
    void SetReportLabel(const std::string&, Rgb) override {}
    void HideReportLabel() override {}
    void SetReportLabelHint(const std::string& hint) override
    {
        if (hint.empty()) return;
        EndLine();
        c_.err << hint << '\n' << std::flush;
    }
    void ShowProgress(const std::string& text) override
    {
        EndLine();
        // Only the waiting text gets the Ctrl+C hint appended.
        c_.err << text << (text == kWaitingText ? " (Ctrl+C прерывает)" : "") << '\n' << std::flush;
    }
    void HideProgress() override { EndLine(); }
    void ShowGauge(int maximum) override
    {
        maximum_ = maximum;
        // Resetting to -1 makes the new gauge draw afresh instead of comparing against the
        // previous gauge's percent.
        shown_ = -1;
    }
    void HideGauge() override { EndLine(); }
    void SetCancelButtonVisible(bool) override {}
    void SetCommandsEnabled(bool) override {}
    void ClearCancelRequested() override {}

private:
    // Ends an open '\r' progress line, so that the next message starts on a fresh line instead of
    // overwriting it.
    void EndLine()
    {
        if (open_) c_.err << '\n' << std::flush;
        open_ = false;
    }

    CommandLineContext& c_;
    int maximum_ = 0;
    int shown_ = -1;
    bool open_ = false;
};

// Returns kExitUsage so that callers can return the call directly.
int Usage(std::ostream& err, const std::string& problem)
{
    err << "Mcucheck: " << problem << "\nОписание: Mcucheck --help\n";
    return kExitUsage;
}

}  // namespace

std::string UsageText()
{
    return "Использование:\n"
           "  Mcucheck                  окно программы\n"
           "  Mcucheck --compare [--port N] [--type pv|mv] [--report ФАЙЛ]\n"
           "  Mcucheck --help\n"
           "\n"
           "--compare  сравнить образ процессора с эталонным файлом без окна: ход\n"
           "           сравнения выводится в поток ошибок, отчет (последняя строка -\n"
           "           итог) в стандартный вывод.\n"
           "--port N   COM-порт 1..8 (по умолчанию из Mcucheck.ini).\n"
           "--type pv  периферийный процессор PV 2.0, эталон Z7_PV20.051;\n"
           "--type mv  основной процессор MV1.0K, эталон Z7_MV10K.051\n"
           "           (по умолчанию тип из Mcucheck.ini). Эталонный файл ищется\n"
           "           в текущей папке.\n"
           "--report ФАЙЛ  сохранить отчет (Windows-1251, строки через CR LF).\n"
           "\n"
           "Периферийный процессор ждет первого байта, пока его не прервут (Ctrl+C).\n"
           "\n"
           "Код завершения: 0 данные сравнились, 1 данные не сравнились,\n"
           "2 ошибка интерфейса (или порт не открылся), 3 эталонный файл не найден\n"
           "или непригоден, 4 прервано (Ctrl+C), 64 неверные аргументы,\n"
           "74 отчет не удалось сохранить.\n";
}

int RunCommandLine(const std::vector<std::string>& args, CommandLineContext& c)
{
    bool compare = false;
    // The values 0 and -2 mean "not given"; both are replaced from the settings after parsing.
    int port = 0, mode = -2;
    std::string reportPath;
    bool haveReport = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool hasValue = false;
        // Only arguments beginning with "--" are split at '='. "--port=3" becomes arg "--port"
        // with value "3", while "-h=x" stays whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Takes the value from the "=" form, or else consumes the next argument and advances i
        // past it. It returns false when no argument follows.
        auto next = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            c.out << UsageText();
            // Help ends the parse at once with status 0, and arguments after it are not checked.
            return kExitEqual;
        } else if (arg == "--compare" && !hasValue) {
            compare = true;
        } else if (arg == "--port") {
            if (!next()) return Usage(c.err, "после --port нужен номер порта");
            // The digit-only check also rejects any sign or space that the ini parser might
            // accept. A repeated --port simply overwrites the earlier value.
            if (!platform::ParseIniInteger(value, port) || port < 1 || port > 8 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return Usage(c.err, "номер порта должен быть от 1 до 8: " + value);
        } else if (arg == "--type") {
            if (!next()) return Usage(c.err, "после --type нужен тип: pv или mv");
            if (value == "pv")
                mode = 0;
            else if (value == "mv")
                mode = 1;
            else
                return Usage(c.err, "тип процессора pv или mv: " + value);
        } else if (arg == "--report") {
            // An empty value such as "--report=" is rejected along with a missing one.
            if (!next() || value.empty()) return Usage(c.err, "после --report нужно имя файла");
            reportPath = value;
            haveReport = true;
        } else {
            return Usage(c.err, "непонятный аргумент " + args[i]);
        }
    }
    if (!compare) return Usage(c.err, "нужна команда --compare");
    if (port == 0) port = c.settings.Port();
    if (mode == -2) mode = c.settings.Mode();

    PrintedReport report(c.out);
    TerminalWindow window(c);
    CompareRunner runner(c.link, report, window, c.referenceFolder);
    std::string portProblem;
    // The runner gets port opening as a callback, which reports success or prints the driver's
    // reason for failing.
    const RunOutcome outcome = runner.Run(mode, [&] {
        if (c.link.OpenComPort(port)) {
            c.err << "Порт COM " << port << " инициализирован\n" << std::flush;
            return true;
        }
        c.err << "Порт COM " << port << " недоступен: " << c.link.LastOpenError() << '\n' << std::flush;
        return false;
    });
    // The port is closed whatever the outcome, before the status is worked out.
    c.link.CloseComPort();

    int status = kExitInterrupted;
    switch (outcome.result) {
    case CompareResult::Equal: status = kExitEqual; break;
    case CompareResult::Different: status = kExitDifferent; break;
    case CompareResult::LinkError: status = kExitLinkError; break;
    case CompareResult::FileMissing:
    case CompareResult::FileUnusable: status = kExitFileProblem; break;
    case CompareResult::Cancelled:
    case CompareResult::Interrupted:
        // On an interrupt this line becomes the last one on standard output, so the printed report
        // still ends with a result.
        c.out << "Сравнение прервано\n" << std::flush;
        status = kExitInterrupted;
        break;
    }
    // Saving follows the run whatever the outcome. A failed save overrides the comparison's status
    // with kExitReportNotSaved.
    if (haveReport) {
        const auto saved = romcheck::SaveReport(reportPath, report.lines);
        if (!saved) {
            c.err << "Отчет не сохранен: " << saved.reason() << '\n' << std::flush;
            return kExitReportNotSaved;
        }
    }
    return status;
}

}  // namespace mcucheck
