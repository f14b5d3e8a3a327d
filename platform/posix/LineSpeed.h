// Line speed through the termios2 interface, so that rates outside the
// standard table (10416 baud) can be set. Kept apart because the kernel's
// termios2 header cannot share a translation unit with <termios.h>.
#pragma once

namespace platform {

// Sets input and output speed on an open tty. Returns false when refused.
bool SetLineSpeed(int fd, int baud);
// The output speed the driver reports, or 0 when it cannot be read.
int GetLineSpeed(int fd);

}  // namespace platform
