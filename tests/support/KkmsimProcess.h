// A kkmsim process for end-to-end tests and benchmarks: started with the
// given options, stopped (SIGTERM) when the object goes. Its standard input
// is a pipe from the test: with --control, Send() changes the line's
// condition while it serves.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testkit {

class KkmsimProcess {
public:
    // Options that serve "COM n" through <AppDir>/ports/COMn of the calling program, then more.
    static std::vector<std::string> ServingCom(int com, std::vector<std::string> more = {});

    // Starts kkmsim (path of the executable) with args and waits for its first line.
    KkmsimProcess(const std::string& kkmsim, std::vector<std::string> args);
    ~KkmsimProcess();
    KkmsimProcess(const KkmsimProcess&) = delete;
    KkmsimProcess& operator=(const KkmsimProcess&) = delete;

    // The line it printed on start ("kkmsim: serving <pty> as <link>"), empty if none came.
    const std::string& FirstLine() const { return firstLine_; }
    bool Serving() const { return firstLine_.rfind("kkmsim: serving ", 0) == 0; }
    // The pseudo-terminal it serves: from the first line, then from the
    // last 'plugged' acknowledgement.
    std::string Slave() const { return slave_; }
    // Writes a control line (started with --control) and waits for its
    // acknowledgement on standard output; false when none came in time.
    bool Send(const std::string& command, int timeoutMs = 5000);
    // The last acknowledgement ("kkmsim: silent").
    const std::string& LastReply() const { return lastReply_; }
    bool Running() { return child_.Running(); }
    // SIGTERM, then the exit status (-1 when it did not exit normally).
    int Stop();
    // Waits for it to exit by itself; the exit status (-1 when not normal).
    // With a time limit, a process still running then is killed and -2 returned.
    int Wait(int timeoutMs = -1) { return child_.Wait(timeoutMs); }
    // One line of what it wrote to standard error.
    std::string Errors() { return child_.ErrorLine(2000).value_or(""); }
    // Everything it wrote to standard error, once it has exited (at most 1 MiB).
    std::string AllErrors() { return child_.Errors(2000); }

private:
    ChildProcess child_;
    std::string firstLine_, lastReply_, slave_;
};

}  // namespace testkit
