/*
 * Sets and reads a tty's speed through termios2. A rate from the table uses its standard code; any
 * other positive rate uses BOTHER with the number itself. Input and output always get the same
 * speed.
 */
#include "platform/posix/LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {
namespace {

struct Standard {
    int baud;
    unsigned code;
};
constexpr Standard kStandardRates[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

}  // namespace

bool SetLineSpeed(int fd, int baud)
{
    if (baud <= 0) return false;
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    unsigned code = BOTHER;
    for (const auto& r : kStandardRates)
        if (r.baud == baud) code = r.code;
    // Both the output code and the input code (shifted by IBSHIFT) are cleared before the new code
    // is set.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

int GetLineSpeed(int fd)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
    return static_cast<int>(tio.c_ospeed);
}

}  // namespace platform
