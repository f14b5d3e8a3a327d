// The comparison run of the "Сравнить" command, apart from the windows: it
// gets the image through the processor link, compares it with the reference
// file of the processor type, fills the report and tells the window what to
// show. The window, the report and the reference folder are given to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/StreamAnalysis.h"

namespace mcucheck {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};

constexpr const char* kEqualText = "Данные сравнились";
constexpr const char* kLinkErrorText = "Ошибка интерфейса с микроконтроллером";
constexpr const char* kDifferentText = "Данные не сравнились";
constexpr const char* kFileMissingText = "Не найден файл ";
constexpr const char* kWaitingText = "Ожидание связи с процессором ...";
constexpr const char* kComparingText = "Идет сравнение ...";
constexpr const char* kDifferenceHeader = "Адрес    Процессор  Файл";
constexpr const char* kDifferenceRule = "------------------------";

enum class CompareResult {
    Equal,
    Different,
    LinkError,
    FileMissing,   // no reference file of that name in the folder
    FileUnusable,  // the reference file cannot be read or is too short
    Cancelled,     // Cancel during the first-byte wait: no verdict
    Interrupted,   // the window closed (or the command line was interrupted): no verdict
};

// The report list the report window shows and saves.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void Clear() = 0;
    virtual void Append(const std::string& line) = 0;
};

// The main window's parts a run switches.
class RunWindow : public WaitDisplay {
public:
    // Shows ReportLabel with this text and colour.
    virtual void SetReportLabel(const std::string& text, Rgb colour) = 0;
    virtual void HideReportLabel() = 0;
    // A hint beside ReportLabel (its tool tip); empty removes it.
    virtual void SetReportLabelHint(const std::string& hint) = 0;
    // Shows ProgressLabel with this text, repainted at once.
    virtual void ShowProgress(const std::string& text) = 0;
    virtual void HideProgress() = 0;
    // Shows the gauge at 0 of maximum.
    virtual void ShowGauge(int maximum) = 0;
    virtual void HideGauge() = 0;
    virtual void SetCancelButtonVisible(bool visible) = 0;
    // "Сравнить", "Отчет", "Настройка" and the menus "Действия" and "Справка".
    virtual void SetCommandsEnabled(bool enabled) = 0;
    virtual void ClearCancelRequested() = 0;
};

struct RunOutcome {
    CompareResult result;
    std::string text;  // the verdict or file text shown, empty when there is none
};

// "0123H    FFH        00H"
std::string DifferenceLine(const Difference& d);

class CompareRunner {
public:
    // referenceFolder: where the reference files are looked up (the working directory).
    CompareRunner(TProcessorLink& link, ReportSink& report, RunWindow& window, std::filesystem::path referenceFolder);

    // One run for the processor type "Режим" = mode. linkReady (when given)
    // is asked once the reference file is known to be usable, before any
    // traffic; false ends the run with the link error.
    RunOutcome Run(int mode, const std::function<bool()>& linkReady = {});

private:
    RunOutcome FileProblem(CompareResult result, const std::string& text);
    void AppendDifferences(const std::vector<Difference>& differences);

    TProcessorLink& link_;
    ReportSink& report_;
    RunWindow& window_;
    std::filesystem::path folder_;
};

}  // namespace mcucheck
