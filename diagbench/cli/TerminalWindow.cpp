/*
 * Collects the runner's gauge and verdict calls as a list of rows and prints each row as a line
 * through ProgressLine. Only the last row is live: CreateGauge or ClearScrollBox ends it, and
 * Finish must be called after the run to end the final one. Rows() keeps the verdicts exactly as
 * the runner wrote them, for judging and for the report.
 */
#include "diagbench/cli/TerminalWindow.h"

#include <algorithm>

#include "common/cli/Terminal.h"

namespace diagbench::cli {

namespace {

// Padding counts characters, so the Cyrillic captions line up.
constexpr size_t kCaptionColumns = 35;  // the longest caption and a space
constexpr int kBarCells = 20;
// ANSI colour sequences, used only when the output is a terminal.
const char* const kGreen = "\033[32m";
const char* const kRed = "\033[31m";
const char* const kPlain = "\033[0m";

// Characters, not bytes: the captions are Cyrillic UTF-8.
size_t Columns(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

int Percent(const TerminalRow& row)
{
    // An empty or inverted range reads as 0% instead of dividing by zero or going negative.
    if (row.maximum <= row.minimum) return 0;
    const int progress = std::clamp(row.progress, row.minimum, row.maximum);
    // The product is taken in 64 bits so large ranges cannot overflow. With minimum 0, maximum 3
    // and progress 2 the result is 66.
    return static_cast<int>(100LL * (progress - row.minimum) / (row.maximum - row.minimum));
}

TerminalWindow::TerminalWindow(std::ostream& out, bool tty) : out_(out), tty_(tty), progress_(out, tty) {}

std::string TerminalWindow::Line(const TerminalRow& row, bool bar, bool colour) const
{
    std::string line = row.caption;
    // Always at least one space, so an over-long caption does not run into the percentage.
    line.append(kCaptionColumns > Columns(row.caption) ? kCaptionColumns - Columns(row.caption) : 1, ' ');
    const int percent = Percent(row);
    if (bar) line += common::cli::ProgressBar(percent, kBarCells) + " ";
    const std::string number = std::to_string(percent) + "%";
    line += std::string(4 - std::min<size_t>(4, number.size()), ' ') + number;
    if (!row.result.empty()) {
        line += "  ";
        // Green only when the runner gave the OK colour; every other colour prints red.
        if (colour) line += row.ok ? kGreen : kRed;
        line += row.result;
        if (colour) line += kPlain;
    }
    return line;
}

void TerminalWindow::Changed()
{
    if (!rowOpen_) return;
    // Works on a copy, so clearing the verdict for a log does not lose it from rows_.
    TerminalRow row = rows_.back();
    // In a log the verdict comes with the row's end.
    if (!tty_) row.result.clear();
    progress_.Show(Percent(row), Line(row, tty_, tty_));
}

void TerminalWindow::EndRow(const std::string& noVerdict)
{
    if (!rowOpen_) return;
    TerminalRow row = rows_.back();
    // The filler goes only into the printed copy; the stored row keeps an empty verdict.
    if (row.result.empty()) row.result = noVerdict;
    progress_.End(Line(row, tty_, tty_));
    // The reason is printed once, indented under the row at its end, since SetResultReason does
    // not redraw.
    if (!row.reason.empty()) out_ << "    " << row.reason << '\n' << std::flush;
    rowOpen_ = false;
}

void TerminalWindow::Finish(const std::string& noVerdict)
{
    EndRow(noVerdict);
}

void TerminalWindow::CreateGauge(const std::string& caption)
{
    // Ends the previous row without filler before opening the next, so only the newest row is
    // live.
    EndRow({});
    rows_.emplace_back().caption = caption;
    rowOpen_ = true;
    Changed();
}

void TerminalWindow::SetGaugeMinimum(int value)
{
    // Gauge calls before the first row are ignored. After a row has ended they still change its
    // stored values, but Changed no longer prints.
    if (rows_.empty()) return;
    rows_.back().minimum = value;
    Changed();
}

void TerminalWindow::SetGaugeMaximum(int value)
{
    if (rows_.empty()) return;
    rows_.back().maximum = value;
    Changed();
}

void TerminalWindow::SetGaugeProgress(int value)
{
    if (rows_.empty()) return;
    TerminalRow& row = rows_.back();
    // The upper bound is never below minimum, so an inverted range pins progress to minimum.
    row.progress = std::clamp(value, row.minimum, std::max(row.minimum, row.maximum));
    Changed();
}

void TerminalWindow::AdvanceGauge()
{
    if (!rows_.empty()) SetGaugeProgress(rows_.back().progress + 1);
}

void TerminalWindow::SetResult(const std::string& text, Rgb colour)
{
    if (rows_.empty()) return;
    rows_.back().result = text;
    rows_.back().ok = colour == kOkColour;
    Changed();
}

void TerminalWindow::SetResultReason(const std::string& reason)
{
    if (!rows_.empty()) rows_.back().reason = reason;
}

void TerminalWindow::ClearResult()
{
    if (rows_.empty()) return;
    rows_.back().result.clear();
    rows_.back().reason.clear();
    Changed();
}

void TerminalWindow::ProcessEvents()
{
    if (onPump) onPump();
}

void TerminalWindow::ClearScrollBox()
{
    EndRow({});
    // Dropping the rows means Rows() holds only the rows since the last clear, and those are what
    // Judge counts.
    rows_.clear();
}

}  // namespace diagbench::cli
