// The pseudo-terminal the unit is served on. kkmsim keeps a descriptor of the
// slave side open itself: the master then never reports a hang-up while no
// program has the port open, and kkmsim can lift the exclusive mode
// (TIOCEXCL) that a program set, once that program has closed the port;
// otherwise the mode would outlive it and refuse the next opening.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Result.h"

namespace kkmsim {

class Pty {
public:
    // Throws std::runtime_error with the reason.
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Master() const { return master_; }
    // Becomes readable when a program opens or closes the slave side.
    int Watch() const { return watch_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Handles the watch's events: after a close, the exclusive mode is lifted
    // and replies nobody read are dropped. Returns whether a program closed the port.
    bool OnWatch();
    // Whether a program has the port open (true when that cannot be known).
    bool InUse() const { return watch_ < 0 || overflow_ || opens_ > 0; }

    // The speed the program set on its side (termios2 c_ospeed), 0 if unknown.
    int LineSpeed() const;
    // Bytes written to the program that it has not read yet (as far as the
    // terminal's input queue tells).
    int Backlog() const;

    // Whether `link` may be taken: it is free, or a stale link of an earlier
    // server whose pseudo-terminal is gone or no longer served. Refused: a
    // user's link to a real adapter, a file, and the link of a kkmsim that
    // still serves it (named by its process id).
    static platform::Result Free(const std::filesystem::path& link);
    // Links `link` to the slave, replacing a stale link in one step (a
    // program opening the name meanwhile finds the old or the new
    // pseudo-terminal, never no link); Unlink removes it again.
    void Link(const std::filesystem::path& link);
    void Unlink();
    // Forgets the link without removing it: the adapter is pulled out and
    // the name stays behind, pointing nowhere, as a device link does.
    void LeaveLink() { link_.clear(); }
    const std::filesystem::path& LinkPath() const { return link_; }

private:
    int master_ = -1, slave_ = -1, watch_ = -1;
    int opens_ = 0;  // descriptors of the slave that programs hold
    bool overflow_ = false;
    std::string slavePath_;
    std::filesystem::path link_;
};

}  // namespace kkmsim
