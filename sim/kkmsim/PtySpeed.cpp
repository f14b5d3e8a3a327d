// The one file that includes <asm/termbits.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "sim/kkmsim/Pty.h"

namespace kkmsim {

int PtyLineSpeed(int fd)
{
    // On a master, termios ioctls act on the slave side: what the program set.
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
    return static_cast<int>(tio.c_ospeed);
}

}  // namespace kkmsim
