// A kkmsim process for end-to-end tests: started with the given options,
// serving "COM n" through <AppDir>/ports/COMn, stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class KkmsimProcess {
public:
    // kkmsim: path of the executable; com: the COM number to serve (linked
    // beside the test program); more: further options.
    KkmsimProcess(const std::string& kkmsim, int com, std::vector<std::string> more);
    ~KkmsimProcess();
    KkmsimProcess(const KkmsimProcess&) = delete;
    KkmsimProcess& operator=(const KkmsimProcess&) = delete;

    // The line it printed on start ("kkmsim: serving <pty> as <link>"), empty if none came.
    const std::string& FirstLine() const { return firstLine_; }
    bool Serving() const { return firstLine_.rfind("kkmsim: serving ", 0) == 0; }
    // SIGTERM, then the exit status (-1 when it did not exit normally).
    int Stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string firstLine_;
};

}  // namespace testsupport
