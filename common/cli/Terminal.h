// What the three command-line modes share on the terminal: how a person stops
// a run, output nobody reads any more, and the one progress line.
#pragma once

#include <ostream>
#include <string>

#include "platform/console/Console.h"

namespace common::cli {

// Call once before a run: the first Ctrl-C (or termination request) is only
// recorded, so the run stops at its next step, lets the port go and writes
// its report; a second one ends the program at once with secondStopStatus
// (kSecondStopAsSignal: 128 + the request's number). A reader that quits
// early (| head) no longer ends the program: terminal output is a courtesy,
// and a failed write to it is lost output, never a lost report or exit status.
constexpr int kSecondStopAsSignal = platform::kExitWithRequestNumber;
void PrepareTerminalRun(int secondStopStatus);

// 0 while nobody asked to stop; else the request's number.
constexpr int kStopByCtrlC = 2, kStopByTermination = 15;
int StopRequest();
inline bool StopRequested()
{
    return StopRequest() != 0;
}

using platform::IsTerminal;
using platform::Stream;

// "[####................]": cells of which percent are filled.
std::string ProgressBar(int percent, int cells);

// A progress line. On a terminal it is redrawn in place whenever its text
// changes; into a file or a pipe (a log) it gives a plain line at the start
// and at each new quarter of the way below the whole, so the log stays short
// (the end is the caller's line). Lines written by others in between go after
// End() or Keep().
class ProgressLine {
public:
    // logQuarters false: nothing at all goes to a stream that is no terminal.
    ProgressLine(std::ostream& out, bool terminal, bool logQuarters = true);

    void Show(int percent, const std::string& text);
    // Ends the line in progress and starts afresh: on a terminal the drawn
    // line is replaced by finalText (erased when finalText is empty); in a
    // log finalText is a line of its own.
    void End(const std::string& finalText = {});
    // Ends the line in progress and starts afresh, the drawn line left on the
    // terminal as it stands.
    void Keep();

private:
    std::ostream& out_;
    bool terminal_, logQuarters_;
    bool open_ = false;
    std::string drawn_;
    int quarter_ = -1;
};

}  // namespace common::cli
