// The main window and report list of a run, as plain state a test can read;
// onEvents runs at every event pump (to press Cancel or close the window).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mcucheck/run/CompareRun.h"

namespace testkit {

// Keeps every appended line in call order. Clear empties the list, so after a run it holds only
// the lines appended since the last Clear.
struct RecordedReport : mcucheck::ReportSink {
    void Clear() override { lines.clear(); }
    void Append(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Each RunWindow call only stores its arguments in a public field below and draws nothing, so a
// test can read afterwards what a run showed, hid, enabled or asked for.
struct RecorderWindow : mcucheck::RunWindow {
    void SetGaugePosition(int bytes) override { gaugePosition = bytes; }
    void ProcessEvents() override
    {
        // The count is taken before the hook runs. A hook that sets cancel is therefore seen by
        // the next CancelRequested call, not by one already made.
        ++pumps;
        if (onEvents) onEvents();
    }
    bool CancelRequested() override { return cancel; }
    void LineSpeedSet(int requested, int actual) override { speeds.push_back({requested, actual}); }
    void SetReportLabel(const std::string& text, mcucheck::Rgb colour) override
    {
        label = text;
        labelColour = colour;
        // Only HideReportLabel clears visibility; the text and colour stay as last set.
        labelVisible = true;
    }
    void HideReportLabel() override { labelVisible = false; }
    void SetReportLabelHint(const std::string& text) override { hint = text; }
    void ShowProgress(const std::string& text) override
    {
        progress = text;
        progressVisible = true;
        // progress holds only the latest text, while progressTexts keeps every text shown, in
        // order.
        progressTexts.push_back(text);
    }
    void HideProgress() override { progressVisible = false; }
    void ShowGauge(int maximum) override
    {
        gaugeMaximum = maximum;
        // The position restarts at 0 on every ShowGauge, so a position left by an earlier gauge
        // never carries over.
        gaugePosition = 0;
        gaugeVisible = true;
    }
    void HideGauge() override { gaugeVisible = false; }
    void SetCancelButtonVisible(bool visible) override { cancelVisible = visible; }
    void SetCommandsEnabled(bool enabled) override
    {
        commandsEnabled = enabled;
        // everDisabled is set on any disable and never reset. A test can still tell that the
        // commands were disabled at some point after the run re-enables them.
        if (!enabled) everDisabled = true;
    }
    void ClearCancelRequested() override { cancel = false; }

    std::function<void()> onEvents;
    bool cancel = false;
    int pumps = 0;
    std::string label, hint, progress;
    mcucheck::Rgb labelColour{};
    bool labelVisible = false, progressVisible = false, gaugeVisible = false, cancelVisible = false;
    bool commandsEnabled = true, everDisabled = false;
    int gaugeMaximum = 0, gaugePosition = 0;
    std::vector<std::string> progressTexts;
    std::vector<std::pair<int, int>> speeds;
};

}  // namespace testkit
