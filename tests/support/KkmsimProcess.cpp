#include "tests/support/KkmsimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/files/AppDir.h"
#include "platform/serial/SerialPort.h"

namespace testsupport {
namespace {

std::string ReadLine(int fd, int ms)
{
    std::string line;
    char c;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0 || read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

}  // namespace

std::vector<std::string> KkmsimProcess::ServingCom(int com, std::vector<std::string> more)
{
    std::vector<std::string> args = {"--com", std::to_string(com), "--port-dir", platform::AppDir().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

KkmsimProcess::KkmsimProcess(const std::string& kkmsim, std::vector<std::string> args)
{
    // Close-on-exec: another process started meanwhile must not hold our ends
    // (kkmsim would never see the end of its input).
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        for (int fd : in) close(fd);
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return;
    }
    args.insert(args.begin(), kkmsim);
    pid_ = fork();
    if (pid_ == 0) {
        // dup2 leaves the copies open across exec.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    firstLine_ = ReadLine(out_, 10000);
    const auto from = firstLine_.find("serving ");
    const auto to = firstLine_.find(" as ");
    if (from != std::string::npos && to != std::string::npos) slave_ = firstLine_.substr(from + 8, to - from - 8);
}

bool KkmsimProcess::Send(const std::string& command, int timeoutMs)
{
    if (in_ < 0 || out_ < 0 || !Running()) return false;
    // A kkmsim that has gone must fail the call, not kill the test.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    const std::string line = command + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(in_, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
    if (done < line.size()) return false;
    // Only acknowledgements come after the first line; a refused command brings none.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string reply;
    char c;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{out_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0 || read(out_, &c, 1) != 1) return false;
        if (c != '\n') {
            reply += c;
            continue;
        }
        lastReply_ = reply;
        const std::string plugged = "kkmsim: plugged ";
        if (reply.rfind(plugged, 0) == 0) slave_ = reply.substr(plugged.size());
        return true;
    }
}

bool KkmsimProcess::Running()
{
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

int KkmsimProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t r = 0;
    if (timeoutMs < 0) {
        r = waitpid(pid_, &status, 0);
    } else {
        for (int waited = 0; (r = waitpid(pid_, &status, WNOHANG)) == 0; waited += 10) {
            if (waited >= timeoutMs) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return -2;
            }
            usleep(10000);
        }
    }
    pid_ = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int KkmsimProcess::Stop()
{
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    return Wait();
}

std::string KkmsimProcess::Errors()
{
    return err_ >= 0 ? ReadLine(err_, 2000) : std::string();
}

std::string KkmsimProcess::AllErrors()
{
    std::string text;
    char buf[4096];
    while (err_ >= 0 && text.size() < (1u << 20)) {
        pollfd p{err_, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = read(err_, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

KkmsimProcess::~KkmsimProcess()
{
    Stop();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

}  // namespace testsupport
