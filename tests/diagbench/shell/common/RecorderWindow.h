// A main window without widgets: keeps the rows and control states that the
// tests and run rules produce, and lets a test act "between steps".
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "diagbench/shell/DiagWindow.h"

namespace testkit {

struct RecordedRow {
    std::string caption;
    int minimum = 0, maximum = 100, progress = 0;
    std::string result = "Ok";  // a new row's label holds "Ok" in black until the test clears it
    diagbench::Rgb colour = diagbench::kDefaultColour;
    std::string reason;
};

class RecorderWindow : public diagbench::DiagWindow {
public:
    std::vector<RecordedRow> rows;
    bool controlsEnabled = true;
    std::array<bool, diagbench::kTestCount> buttons{true, true, true, true, true, true, true, true};
    // Which buttons were enabled while each row was being created (the marker rule).
    std::vector<std::array<bool, diagbench::kTestCount>> buttonsAtRow;
    int clears = 0;
    std::function<void()> betweenSteps;  // runs at every ProcessEvents

    RecordedRow& Current() { return rows.back(); }

    void CreateGauge(const std::string& caption) override
    {
        rows.emplace_back().caption = caption;
        buttonsAtRow.push_back(buttons);
    }
    void SetGaugeMinimum(int v) override
    {
        Current().minimum = v;
        Clamp();
    }
    void SetGaugeMaximum(int v) override
    {
        Current().maximum = v;
        Clamp();
    }
    void SetGaugeProgress(int v) override
    {
        Current().progress = v;
        Clamp();
    }
    void AdvanceGauge() override { SetGaugeProgress(Current().progress + 1); }
    diagbench::ProgressGauge& Gauge() override { return gauge_; }
    void SetResult(const std::string& text, diagbench::Rgb colour) override
    {
        Current().result = text, Current().colour = colour;
    }
    void SetResultReason(const std::string& reason) override { Current().reason = reason; }
    void ClearResult() override { Current().result.clear(), Current().reason.clear(); }
    void ProcessEvents() override
    {
        if (betweenSteps) betweenSteps();
    }
    void ClearScrollBox() override
    {
        rows.clear();
        ++clears;
    }
    void AllControlsEnabled(bool enabled) override
    {
        controlsEnabled = enabled;
        buttons.fill(enabled);
    }
    void SetTestButtonEnabled(diagbench::TestId test, bool enabled) override
    {
        buttons[static_cast<int>(test)] = enabled;
    }

private:
    void Clamp()
    {
        auto& r = Current();
        r.progress = std::clamp(r.progress, r.minimum, std::max(r.minimum, r.maximum));
    }
    struct RowGauge : diagbench::ProgressGauge {
        explicit RowGauge(RecorderWindow& w) : w(w) {}
        void SetMinimum(int v) override { w.SetGaugeMinimum(v); }
        void SetMaximum(int v) override { w.SetGaugeMaximum(v); }
        void SetPosition(int v) override { w.SetGaugeProgress(v); }
        RecorderWindow& w;
    } gauge_{*this};
};

}  // namespace testkit
