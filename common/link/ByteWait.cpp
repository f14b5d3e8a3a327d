/*
 * Implements the byte-count wait and the drain built on it. DrainLateAnswers calls WaitForBytes
 * again and again with a count of one, purging the received side after each burst, until a wait
 * ends with nothing queued.
 */
#include "common/link/ByteWait.h"

#include <algorithm>

namespace common {

int WaitForBytes(platform::SerialPort* port, platform::Clock& clock, int count, uint32_t timeoutMs,
                 const WaitOptions& options)
{
    const uint32_t start = clock.TickCount();
    auto query = [&] { return port ? port->BytesWaiting() : 0; };
    int waiting = query();
    for (;;) {
        if (waiting >= count) return waiting;
        // Unsigned subtraction keeps elapsed right across the tick's wrap: start 0xFFFFFFF0 and
        // now 0x10 give 0x20.
        const uint32_t elapsed = clock.TickCount() - start;
        if (elapsed >= timeoutMs) return waiting;
        // The wait never sleeps past its deadline: with timeoutMs 500 and sliceMs 50 the slice is
        // 50 at elapsed 420, and 20 at elapsed 480.
        const uint32_t slice = std::min(timeoutMs - elapsed, options.sliceMs);
        if (!port) {
            clock.Sleep(slice);  // nothing can arrive on a closed line
        } else {
            if (port->LineFailed()) return waiting;  // the device is gone: no point waiting
            if (options.idle)
                options.idle(*port, slice);
            else
                port->WaitForData(slice);
        }
        waiting = query();
        if (options.onQuery) options.onQuery(waiting);
        // stop is asked only while the count is short, so a count reached in the same slice is
        // still returned.
        if (waiting < count && options.stop && options.stop()) return waiting;
    }
}

int DrainLateAnswers(platform::SerialPort* port, platform::Clock& clock, uint32_t quietMs, uint32_t capMs)
{
    if (!port) return 0;
    const uint32_t start = clock.TickCount();
    int dropped = 0;
    for (;;) {
        const uint32_t elapsed = clock.TickCount() - start;
        if (elapsed >= capMs || port->LineFailed()) return dropped;
        const int waiting = WaitForBytes(port, clock, 1, std::min(quietMs, capMs - elapsed));
        if (waiting <= 0) return dropped;  // quiet: nothing more is on its way
        dropped += waiting;
        port->Purge(true, false);
    }
}

}  // namespace common
