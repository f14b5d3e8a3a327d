/*
 * Terminal helpers shared by the command-line modes. Stop handling and broken-pipe handling go
 * straight to the platform layer. ProgressLine draws progress either in place on a terminal or as
 * sparse lines in a log. A ProgressLine keeps three pieces of state: whether a line is open, the
 * text last drawn, and the last quarter logged. End and Keep both reset that state, so the next
 * Show starts a fresh line.
 */
#include "common/cli/Terminal.h"

#include <algorithm>

namespace common::cli {

namespace {

constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

void PrepareTerminalRun(int secondStopStatus)
{
    platform::IgnoreBrokenPipe();
    platform::InstallStopHandler(secondStopStatus);
}

int StopRequest()
{
    return platform::PendingStop();
}

std::string ProgressBar(int percent, int cells)
{
    // The clamp keeps filled between 0 and cells. Example: percent 30 with 20 cells gives 30 * 20
    // / 100 = 6 '#' and 14 '.'.
    const int filled = std::clamp(percent, 0, 100) * cells / 100;
    return '[' + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(cells - filled), '.') +
           ']';
}

ProgressLine::ProgressLine(std::ostream& out, bool terminal, bool logQuarters)
    : out_(out), terminal_(terminal), logQuarters_(logQuarters)
{
}

void ProgressLine::Show(int percent, const std::string& text)
{
    if (terminal_) {
        if (open_ && text == drawn_) return;
        drawn_ = text;
        open_ = true;
        out_ << kEraseLine << text << std::flush;
        return;
    }
    // The whole way is the end's line, which the caller writes.
    const int quarter = std::clamp(percent, 0, 100) / 25;
    // Example: 0 logs quarter 0 and 24 is skipped as a repeat. 25 logs quarter 1, and 100 gives
    // quarter 4, which is skipped.
    if (!logQuarters_ || quarter == quarter_ || quarter >= 4) return;
    quarter_ = quarter;
    out_ << text << '\n' << std::flush;
}

void ProgressLine::End(const std::string& finalText)
{
    if (terminal_ && open_) out_ << kEraseLine;
    if (!finalText.empty()) out_ << finalText << '\n';
    out_ << std::flush;
    open_ = false;
    drawn_.clear();
    quarter_ = -1;
}

void ProgressLine::Keep()
{
    if (terminal_ && open_) out_ << '\n' << std::flush;
    open_ = false;
    drawn_.clear();
    quarter_ = -1;
}

}  // namespace common::cli
