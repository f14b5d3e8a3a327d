/*
 * Compares a processor's image with its reference file in one Run call: the processor type picks
 * the file and the way the image arrives, the file is checked before any traffic, and then the
 * link either captures the peripheral stream or requests the main dump. The report fills through
 * ReportSink, and the window is driven through RunWindow, whose Cancel flag the link's waits read.
 * A verdict ends as a coloured label and the last report line.
 */
#include "mcucheck/run/CompareRun.h"

#include <cstdio>
#include <span>

#include "mcucheck/run/ProcessorTypes.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathText.h"

namespace mcucheck {
namespace {

// The reasons of the file layer begin in lower case ("не удалось ...").
std::string Sentence(std::string text)
{
    // Only the first matching prefix is replaced by its capitalised form; any other text is
    // returned unchanged.
    for (auto [lower, upper] : {std::pair{"не ", "Не "}, std::pair{"файл", "Файл"}})
        if (text.rfind(lower, 0) == 0) return upper + text.substr(std::string(lower).size());
    return text;
}

}  // namespace

std::string DifferenceLine(const Difference& d)
{
    // The line is 23 characters, inside the buffer; e.g. offset 1AH, device 3CH, file 3DH gives
    // "001AH    3CH        3DH".
    char line[32];
    std::snprintf(line, sizeof line, "%04XH    %02XH        %02XH", static_cast<unsigned>(d.offset),
                  static_cast<unsigned>(d.device), static_cast<unsigned>(d.file));
    return line;
}

CompareRunner::CompareRunner(TProcessorLink& link, ReportSink& report, RunWindow& window,
                             std::filesystem::path referenceFolder)
    : link_(link), report_(report), window_(window), folder_(std::move(referenceFolder))
{
}

RunOutcome CompareRunner::FileProblem(CompareResult result, const std::string& text)
{
    // Shows the problem in red with the searched folder as hint, then ends the report with a blank
    // line and the same text.
    window_.SetReportLabel(text, kRed);
    window_.SetReportLabelHint("Файл искали в папке " + platform::PathText(folder_));
    report_.Append("");
    report_.Append(text);
    return {result, text};
}

void CompareRunner::AppendDifferences(const std::vector<Difference>& differences)
{
    if (differences.empty()) return;
    report_.Append(kDifferenceHeader);
    report_.Append(kDifferenceRule);
    for (const auto& d : differences) report_.Append(DifferenceLine(d));
}

RunOutcome CompareRunner::Run(int mode, const std::function<bool()>& linkReady)
{
    report_.Clear();
    window_.SetReportLabelHint("");
    const ProcessorType* type = ProcessorTypeOf(mode);
    const std::string name = type ? type->referenceFile : "";
    if (type) {
        report_.Append(type->titleLine);
        report_.Append("файлом " + name);
        report_.Append("");
    }

    // The reference is read before any traffic: a run that cannot compare
    // must not start.
    std::string reference;
    bool missing = false;
    // An unknown mode ends here with no title lines and the missing-file text without a name.
    if (!type) return FileProblem(CompareResult::FileMissing, kFileMissingText);
    // The image is the file's first 4096 bytes; later bytes are never read.
    const auto read =
        platform::ReadRegularFilePrefix(folder_ / name, static_cast<size_t>(kImageSize), reference, &missing);
    // Absence is reported apart from other read failures, whose reasons get a capital first
    // letter.
    if (!read && missing) return FileProblem(CompareResult::FileMissing, kFileMissingText + name);
    if (!read) return FileProblem(CompareResult::FileUnusable, Sentence(read.reason()));
    if (reference.size() < static_cast<size_t>(kImageSize))
        return FileProblem(CompareResult::FileUnusable, "Файл " + name +
                                                            " короче образа: " + std::to_string(reference.size()) +
                                                            " байт вместо " + std::to_string(kImageSize));
    // The span views the string's first 4096 bytes, so reference must outlive every use of file.
    const std::span file(reinterpret_cast<const uint8_t*>(reference.data()), kImageSize);
    // A refused link ends before commands are disabled or the gauge is shown, so nothing needs
    // restoring.
    if (linkReady && !linkReady()) {
        window_.SetReportLabel(kLinkErrorText, kRed);
        report_.Append("");
        report_.Append(kLinkErrorText);
        return {CompareResult::LinkError, kLinkErrorText};
    }

    window_.SetCommandsEnabled(false);
    window_.ShowGauge(type->gaugeMaximum);
    window_.ShowProgress(kWaitingText);
    window_.SetReportLabel(std::string(type->labelText) + name, kBlack);
    // The Cancel flag is cleared before events are pumped and the wait starts, so a request left
    // from an earlier run cannot end this one.
    window_.ClearCancelRequested();
    window_.ProcessEvents();
    link_.Purge();
    window_.SetCancelButtonVisible(true);

    // CaptureStream calls this on the first byte; Cancel is hidden from then on, as only the
    // first-byte wait honours it.
    auto comparing = [&] {
        window_.SetCancelButtonVisible(false);
        window_.ShowProgress(kComparingText);
    };
    CompareResult result = CompareResult::Equal;
    std::vector<Difference> differences;
    if (type->processor == Processor::Peripheral) {
        const Capture capture = link_.CaptureStream(window_, comparing);
        // With no verdict the window is restored and the report keeps only its title lines.
        if (capture.outcome == LinkOutcome::Cancelled || capture.outcome == LinkOutcome::Interrupted) {
            window_.SetCommandsEnabled(true);
            window_.HideReportLabel();
            window_.HideProgress();
            window_.HideGauge();
            window_.SetCancelButtonVisible(false);
            return {capture.outcome == LinkOutcome::Cancelled ? CompareResult::Cancelled : CompareResult::Interrupted,
                    ""};
        }
        if (capture.outcome == LinkOutcome::LinkError) {
            result = CompareResult::LinkError;
        } else {
            auto verdict = AnalyseStream(link_.CaptureBuffer().first(static_cast<size_t>(capture.bytes)), file);
            // AnalyseStream's link error (reference too short, or no pair of identical copies)
            // stays a link error; other non-equal kinds count as different.
            result = verdict.kind == StreamVerdict::Equal       ? CompareResult::Equal
                     : verdict.kind == StreamVerdict::LinkError ? CompareResult::LinkError
                                                                : CompareResult::Different;
            differences = std::move(verdict.differences);
        }
    } else {
        // No Cancel here: the comparing text shows at once, and the dump tries both speeds.
        comparing();
        const LinkOutcome dump = link_.RequestDump(window_);
        if (dump == LinkOutcome::Interrupted) {
            window_.SetCommandsEnabled(true);
            window_.HideProgress();
            window_.HideGauge();
            return {CompareResult::Interrupted, ""};
        }
        if (dump == LinkOutcome::LinkError) {
            result = CompareResult::LinkError;
        } else {
            differences = Differences(link_.CaptureBuffer().first(kImageSize), file);
            if (!differences.empty()) result = CompareResult::Different;
        }
    }
    AppendDifferences(differences);

    link_.DelayMs(50);
    window_.SetCommandsEnabled(true);
    window_.HideProgress();
    window_.HideGauge();
    // Only Equal, Different and LinkError reach this point, so the last branch means the link
    // error.
    const char* text = result == CompareResult::Equal       ? kEqualText
                       : result == CompareResult::Different ? kDifferentText
                                                            : kLinkErrorText;
    window_.SetReportLabel(text, result == CompareResult::Equal ? kGreen : kRed);
    report_.Append("");
    report_.Append(text);
    return {result, text};
}

}  // namespace mcucheck
