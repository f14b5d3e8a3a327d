#include "KkmsimProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SerialPort.h"

namespace testsupport {

KkmsimProcess::KkmsimProcess(const std::string& kkmsim, int com, std::vector<std::string> more)
{
    std::vector<std::string> args = {kkmsim, "--com", std::to_string(com), "--port-dir", platform::AppDir().string()};
    args.insert(args.end(), more.begin(), more.end());
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    char c;
    for (;;) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0 || read(out_, &c, 1) != 1 || c == '\n') break;
        firstLine_ += c;
    }
}

int KkmsimProcess::Stop()
{
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const pid_t r = waitpid(pid_, &status, 0);
    pid_ = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KkmsimProcess::~KkmsimProcess()
{
    Stop();
    if (out_ >= 0) close(out_);
}

}  // namespace testsupport
