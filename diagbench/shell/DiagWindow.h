// What the hardware tests and the run rules need from the main window, so that
// they can live apart from the window code (and be driven by a recorder in tests).
#pragma once

#include <cstdint>
#include <string>

#include "diagbench/link/MKClassUnit.h"

namespace diagbench {

// The eight tests, in run order; each has its tool-bar button.
enum class TestId { RS, Ram, Rom, Em, Timer, Bfp, Ind, Sound };
constexpr int kTestCount = 8;

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kOkColour{0, 128, 0};
constexpr Rgb kFaultColour{255, 0, 0};
constexpr Rgb kDefaultColour{0, 0, 0};

// Verdict words of the result list.
constexpr const char* kVerdictOk = "Ok";
constexpr const char* kVerdictFault = "Неисправность";
constexpr const char* kVerdictNoLink = "Нет связи с МК";

class DiagWindow {
public:
    virtual ~DiagWindow() = default;

    // Appends a result row with the caption; it becomes the current row.
    virtual void CreateGauge(const std::string& caption) = 0;
    // The current row's gauge.
    virtual void SetGaugeMinimum(int value) = 0;
    virtual void SetGaugeMaximum(int value) = 0;
    virtual void SetGaugeProgress(int value) = 0;
    virtual void AdvanceGauge() = 0;
    // The current row's gauge as a device command's progress display.
    virtual ProgressGauge& Gauge() = 0;
    // The current row's result label.
    virtual void SetResult(const std::string& text, Rgb colour) = 0;
    // Why the current row's result is what it is, for the person who asks
    // (tool tip, accessible description); an empty text removes it.
    virtual void SetResultReason(const std::string& reason) = 0;
    // Clears the result text and its reason.
    virtual void ClearResult() = 0;
    // Handles pending window events (repaint, scrolling, clicks).
    virtual void ProcessEvents() = 0;

    // Run rules.
    virtual void ClearScrollBox() = 0;
    virtual void AllControlsEnabled(bool enabled) = 0;
    virtual void SetTestButtonEnabled(TestId test, bool enabled) = 0;
};

}  // namespace diagbench
