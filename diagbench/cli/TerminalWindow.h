// The result list on a terminal: the same rows the main window shows, one line
// each. On a terminal the current row's line is redrawn in place as its gauge
// moves; into a file or a pipe each row gives plain lines (its start, every
// quarter of its progress, its end with the verdict), so a log stays short.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/cli/Terminal.h"
#include "diagbench/shell/DiagWindow.h"

namespace diagbench::cli {

struct TerminalRow {
    std::string caption;
    int minimum = 0, maximum = 100, progress = 0;
    std::string result;  // the verdict, empty while none was written
    bool ok = false;     // the verdict's colour is green
    std::string reason;  // why, when the run says (the RS-232 row)
};

// The gauge's percentage: ⌊100 × (progress − minimum) / (maximum − minimum)⌋.
int Percent(const TerminalRow& row);

class TerminalWindow : public DiagWindow {
public:
    TerminalWindow(std::ostream& out, bool tty);

    // Called whenever the run pumps events: where a stop is noticed.
    std::function<void()> onPump;

    const std::vector<TerminalRow>& Rows() const { return rows_; }
    // Ends the last row's line; a row left without a verdict shows noVerdict.
    void Finish(const std::string& noVerdict);

    // DiagWindow
    void CreateGauge(const std::string& caption) override;
    void SetGaugeMinimum(int value) override;
    void SetGaugeMaximum(int value) override;
    void SetGaugeProgress(int value) override;
    void AdvanceGauge() override;
    ProgressGauge& Gauge() override { return gauge_; }
    void SetResult(const std::string& text, Rgb colour) override;
    void SetResultReason(const std::string& reason) override;
    void ClearResult() override;
    void ProcessEvents() override;
    void ClearScrollBox() override;
    void AllControlsEnabled(bool) override {}
    void SetTestButtonEnabled(TestId, bool) override {}

private:
    struct RowGauge : ProgressGauge {
        explicit RowGauge(TerminalWindow& w) : window(w) {}
        void SetMinimum(int v) override { window.SetGaugeMinimum(v); }
        void SetMaximum(int v) override { window.SetGaugeMaximum(v); }
        void SetPosition(int v) override { window.SetGaugeProgress(v); }
        TerminalWindow& window;
    };

    void Changed();
    void EndRow(const std::string& noVerdict);
    std::string Line(const TerminalRow& row, bool bar, bool colour) const;

    std::ostream& out_;
    bool tty_;
    std::vector<TerminalRow> rows_;
    RowGauge gauge_{*this};
    common::cli::ProgressLine progress_;
    bool rowOpen_ = false;  // the last row's line is not finished yet
};

}  // namespace diagbench::cli
