// A RunView that remembers what the main window would have shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "romcheck/run/CompareRun.h"

namespace testkit {

// Stands in for the main window in run tests: each RunView call only updates plain fields that a
// test reads afterwards. RunStarted resets the gauge and the advance count, so advances covers
// just the last run, while AdvanceGauge stops gauge at gaugeMax but still counts every call.
// labelColour starts at {1, 2, 3} so a test can tell whether any call set it, and onPump lets a
// test act whenever the run pumps events.
struct RecordingView : romcheck::RunView {
    bool commandsEnabled = true;
    bool running = false;
    bool labelShown = false;
    int gaugeMax = -1, gauge = -1, advances = 0, pumps = 0;  // advances: of the last run
    std::string label;
    romcheck::Rgb labelColour{1, 2, 3};
    std::vector<std::string> verdicts;
    std::function<void()> onPump;

    void SetCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
    void RunStarted() override
    {
        running = labelShown = true;
        gauge = advances = 0;
        labelColour = romcheck::kBlack;
    }
    void SetGaugeMaximum(int maximum) override { gaugeMax = maximum; }
    void SetLabelText(const std::string& text) override { label = text; }
    void AdvanceGauge() override
    {
        ++advances;
        if (gauge < gaugeMax) ++gauge;
    }
    void ProcessEvents() override
    {
        ++pumps;
        if (onPump) onPump();
    }
    void RunEnded() override { running = false; }
    void ShowVerdict(const std::string& text, romcheck::Rgb colour) override
    {
        verdicts.push_back(text);
        label = text;
        labelColour = colour;
    }
};

}  // namespace testkit
