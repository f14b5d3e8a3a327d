#include "platform/time/Clock.h"

#include <windows.h>

namespace platform {
namespace {

class TickClock : public Clock {
public:
    // GetTickCount64 never wraps; its low 32 bits are the classic tick count.
    uint32_t TickCount() override { return static_cast<uint32_t>(GetTickCount64()); }
    void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

Clock& SystemClock()
{
    static TickClock clock;
    return clock;
}

}  // namespace platform
