// The one wait of every device link: until at least N received bytes are
// queued, or the time-out passes. It sleeps in the line's own wait between
// queries, so a program waiting for a slow device uses no processor time.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"

namespace common {

struct WaitOptions {
    // Longest sleep between two queries of the count; a wait that must pump
    // window events or move a gauge while nothing arrives sets it.
    uint32_t sliceMs = std::numeric_limits<uint32_t>::max();
    // Sees the count after every query but the first.
    std::function<void(int waiting)> onQuery = {};
    // Waits between two queries in place of the line's own WaitForData, for
    // at most ms: a window waits on the line and its events together, and
    // may return early once it has handled an event.
    std::function<void(platform::SerialPort& line, uint32_t ms)> idle = {};
    // Ends the wait before its time when it returns true; asked after every
    // query but the first (a Cancel button pressed meanwhile).
    std::function<bool()> stop = {};
};

// Returns the number of bytes waiting at the last query. A count reached
// within the time-out (elapsed <= timeoutMs, as an unsigned 32-bit tick
// difference, so the wait survives the wrap of the tick) is taken; one that
// comes later is not. A null port (closed line) never receives anything: the
// wait sleeps its time out. A line that has failed (device gone), or a stop
// request, ends the wait at once.
int WaitForBytes(platform::SerialPort* port, platform::Clock& clock, int count, uint32_t timeoutMs,
                 const WaitOptions& options = {});

// After a command that needed more than one try. The unit answers every try
// it hears, and a unit that answers late may still be sending what an
// earlier try asked for; with no sequence number in a reply, those bytes
// would be taken for the next command's answer. Throws away what arrives
// until the line has been quiet for quietMs, for at most capMs in all (a line
// that never falls quiet, or has failed, ends it). Returns the bytes thrown away.
int DrainLateAnswers(platform::SerialPort* port, platform::Clock& clock, uint32_t quietMs, uint32_t capMs);

}  // namespace common
