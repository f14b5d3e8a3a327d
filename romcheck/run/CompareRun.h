// The comparison run of "Сравнить": device memory block by block against the
// reference image of the selected firmware version, every differing address
// listed in the report, a verdict at the end. Plain C++ over the link, the
// settings, a report sink and a view, so that the window and the command line
// run the same thing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/comparer/Report.h"
#include "romcheck/link/LibUnit.h"
#include "romcheck/run/RomtoolSettings.h"

namespace romcheck {

// 0 when no version matched "Режим" and nothing ran. FileUnusable: a reference
// file that exists but cannot serve (a device or FIFO, unreadable, shorter
// than the 64 KiB the run reads). A folder in its place is no file: FileMissing.
enum class CompareResult : int {
    None = 0,
    Equal = 1,
    LinkError = 2,
    Different = 3,
    FileMissing = 4,
    Cancelled = 5,
    FileUnusable = 6,
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kBlack{0, 0, 0}, kGreen{0, 128, 0}, kRed{255, 0, 0};

// The run reads this much of the reference file; bytes beyond are ignored.
inline constexpr size_t kImageSize = 0x10000;
// Report lines before the limit line takes the place of further differences.
inline constexpr size_t kReportLineLimit = 32000;

inline constexpr const char* kHeaderLine = "Адрес    ПЗУ  Файл";
inline constexpr const char* kRuleLine = "------------------";
inline constexpr const char* kLimitLine = "Слишком много отличий";

// "1A2BH    FFH  00H"
std::string DifferenceLine(unsigned address, uint8_t device, uint8_t file);

struct Outcome {
    CompareResult result = CompareResult::None;
    std::string verdict;  // the verdict text; empty for None
};

// What the run calls between blocks.
struct CompareHooks {
    // Once per block, before the cancel test: the window lets its events through here.
    std::function<void()> pump;
    std::function<bool()> cancelRequested;
    // One step per block compared.
    std::function<void()> advance;
};

using BlockReader = bool (RomLink::*)(int block);

// Reads the reference image at path, then blocks firstBlock..FFh through
// reader and compares them byte by byte, appending the column header (at the
// first difference), the difference lines and, once the report holds 32000
// lines, the limit line. The file is read whole before any device traffic, so
// a file that is missing, unreadable or too short costs no exchange.
Outcome CompareRomWithFile(const std::string& path, int firstBlock, RomLink& link, BlockReader reader,
                           common::ReportSink& report, const CompareHooks& hooks);

// The colour of a verdict in the main window.
Rgb VerdictColour(CompareResult result);

// What the main window shows of a run.
class RunView {
public:
    virtual ~RunView() = default;
    // "Сравнить", "Отчет", "Настройка".
    virtual void SetCommandsEnabled(bool enabled) = 0;
    // Gauge at 0; progress label, gauge, cancel button and report label shown; label black.
    virtual void RunStarted() = 0;
    virtual void SetGaugeMaximum(int maximum) = 0;
    virtual void SetLabelText(const std::string& text) = 0;
    virtual void AdvanceGauge() = 0;
    // Lets pending window events through (the Cancel button among them).
    virtual void ProcessEvents() = 0;
    // Progress label, gauge and cancel button hidden.
    virtual void RunEnded() = 0;
    virtual void ShowVerdict(const std::string& text, Rgb colour) = 0;
};

class CompareRunner {
public:
    CompareRunner(RomLink& link, const RunSettings& settings, common::ReportSink& report, RunView& view)
        : link_(link), settings_(settings), report_(report), view_(view)
    {
    }

    // The pause between the last block and the end of the run, so that the
    // full gauge is seen; the command line has no use for it.
    uint32_t pauseAfterMs = 200;

    // The whole run of "Сравнить".
    Outcome Run();

    bool Busy() const { return busy_; }
    // Takes effect at the next block boundary.
    void RequestCancel() { cancelRequested_ = true; }
    bool CancelRequested() const { return cancelRequested_; }

private:
    RomLink& link_;
    const RunSettings& settings_;
    common::ReportSink& report_;
    RunView& view_;
    bool busy_ = false;
    std::atomic<bool> cancelRequested_{false};
};

}  // namespace romcheck
