/*
 * Creates a pseudo-terminal for a program to use as a serial port and keeps a descriptor of its
 * slave side open. The constructor makes the slave raw at 9600 baud and watches its path with
 * inotify; OnWatch counts opens and notices closes. Free decides whether a COM link name may be
 * used, Link points that name at the slave in one rename, and Unlink removes it only while it
 * still points at this slave. The destructor unlinks first, then closes the descriptors.
 */
#include "sim/kkmsim/Pty.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/posix/LineSpeed.h"

namespace kkmsim {
namespace {

// Must be called right after the failing call, before anything else can change errno.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::system_category().message(errno));
}

}  // namespace

Pty::Pty()
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    if (grantpt(master_) != 0) Fail("grantpt");
    if (unlockpt(master_) != 0) Fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname");
    slavePath_ = name;
    // This open descriptor is what ServerHolding looks for in other kkmsim processes.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) Fail(slavePath_);
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) Fail("tcgetattr");
    cfmakeraw(&tio);
    // CLOCAL ignores modem control lines; CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) Fail("tcsetattr");
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A failed watch is not fatal: watch_ stays -1 and no open or close events arrive.
    if (watch_ >= 0 && inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(watch_);
        watch_ = -1;
    }
}

Pty::~Pty()
{
    Unlink();
    if (watch_ >= 0) ::close(watch_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

// Drains every pending event and returns true if any close was seen. On a close, it clears
// exclusive mode, which a program may have set, and discards unread input, so the next program
// starts with an empty queue. opens_ is clamped at 0 because closes can outnumber the opens
// counted, for example after an overflow.
bool Pty::OnWatch()
{
    alignas(inotify_event) char buf[4096];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::read(watch_, buf, sizeof buf);
        // The descriptor is nonblocking, so a drained queue ends the loop instead of waiting.
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            if (e->mask & IN_OPEN) ++opens_;
            if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                closed = true;
                opens_ = std::max(0, opens_ - 1);
            }
            if (e->mask & IN_Q_OVERFLOW) overflow_ = true;
            // Events vary in length: a header followed by `len` bytes of name.
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    if (!closed) return false;
    (void)ioctl(slave_, TIOCNXCL);
    tcflush(slave_, TCIFLUSH);
    return true;
}

int Pty::LineSpeed() const
{
    // On a master, termios ioctls act on the slave side: what the program set.
    return platform::GetLineSpeed(master_);
}

int Pty::Backlog() const
{
    // Our own descriptor of the slave side sees the queue the program reads from.
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
}

namespace {

// The process (not this one) named kkmsim that holds `terminal` open, or 0.
// Every kkmsim keeps a descriptor of its own pseudo-terminal's slave side.
pid_t ServerHolding(const std::filesystem::path& terminal)
{
    // Scans the numeric entries of /proc. An entry that cannot be read, such as another user's fd
    // folder, iterates as empty and counts as not holding the terminal.
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
        if (pid == ::getpid()) continue;
        std::string command;
        if (std::ifstream comm(process.path() / "comm"); !std::getline(comm, command) || command != "kkmsim") continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError) == terminal) return pid;
        }
    }
    return 0;
}

}  // namespace

// Takes the link without following it. A missing name is free. A link into /dev/pts is free unless
// another kkmsim holds its target, so a stale one can be replaced. Any other link, file or folder
// is refused.
platform::Result Pty::Free(const std::filesystem::path& link)
{
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(link, ec).type();
    if (type == std::filesystem::file_type::not_found) return platform::Result::Ok();
    if (type == std::filesystem::file_type::symlink) {
        const auto target = std::filesystem::read_symlink(link, ec);
        // A link into /dev/pts is one of ours. It may go when the server that
        // made it is gone; taking it from a live one would cut its program off.
        if (!ec && target.string().rfind("/dev/pts/", 0) == 0) {
            if (const pid_t pid = ServerHolding(target))
                return platform::Result::Fail(link.string() + " is served by a running kkmsim (process " +
                                              std::to_string(pid) + ", " + target.string() +
                                              "); stop it or choose another --com");
            return platform::Result::Ok();
        }
        return platform::Result::Fail(link.string() + " already names " + target.string() + "; choose another --com");
    }
    return platform::Result::Fail(link.string() + " exists and is not a link; choose another --com");
}

// The symlink is made under a temporary name carrying the pid, then renamed over the link. Readers
// therefore see either the old target or the new one, and a stale link is replaced in that one
// step. A leftover temporary is removed first.
void Pty::Link(const std::filesystem::path& link)
{
    std::filesystem::create_directories(link.parent_path());
    auto fresh = link;
    fresh += ".new-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::remove(fresh, ec);
    std::filesystem::create_symlink(slavePath_, fresh);
    std::filesystem::rename(fresh, link, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
        throw std::filesystem::filesystem_error("rename", fresh, link, ec);
    }
    link_ = link;
}

void Pty::Unlink()
{
    // Does nothing once link_ is cleared, so it may run both here and from the destructor.
    if (link_.empty()) return;
    std::error_code ec;
    // Only our own link: another server may have taken the name since.
    if (std::filesystem::read_symlink(link_, ec) == slavePath_) std::filesystem::remove(link_, ec);
    link_.clear();
}

}  // namespace kkmsim
