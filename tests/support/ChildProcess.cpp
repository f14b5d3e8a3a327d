/*
 * Runs a program as a child process, connected to the test by pipes. The constructor opens the
 * pipes, forks and execs the program; the parent keeps the read ends of standard output and
 * standard error and, when asked, the write end of standard input. Pump is the one place that
 * reads: it polls the open streams and appends to each Stream's raw text and its completed lines.
 * NextLine, Errors, Drain and WaitFor are built on Pump. Reap records the exit status once waitpid
 * returns the child, and Wait, the destructor and RunChild all end through it.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because a negative timeout passed to poll would mean waiting forever.
int MsLeft(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Only ends that were opened are closed; -1 marks an end that never was.
void CloseBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args, const ChildOptions& options)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Output always gets a pipe; input and errors only when asked for. The && stops at the first
    // failure, so later pairs stay -1, and started_ stays false.
    const bool pipes = pipe2(out, O_CLOEXEC) == 0 && (!options.input || pipe2(in, O_CLOEXEC) == 0) &&
                       (!options.separateErrors || pipe2(err, O_CLOEXEC) == 0);
    if (!pipes) {
        CloseBoth(in);
        CloseBoth(out);
        CloseBoth(err);
        return;
    }
    // argv[0] is the program path itself, and execv does not search PATH. The argv pointers point
    // into args, which lives until exec.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string workDir = options.workDir.string();

    pid_ = fork();
    if (pid_ == 0) {
        // dup2 leaves the copies open across exec; the originals close there.
        const int nothing = open("/dev/null", O_RDONLY);
        // Without an input pipe, standard input is /dev/null, so a reader sees end of input at
        // once.
        dup2(options.input ? in[0] : nothing, 0);
        dup2(out[1], 1);
        // Without separateErrors, standard error shares the output pipe and its bytes land in
        // out_.
        dup2(options.separateErrors ? err[1] : out[1], 2);
        int dead[2];
        // Standard output is replaced by a pipe whose read end is already closed, so writes to it
        // fail. Standard error keeps the earlier pipe and still reaches the test.
        if (options.closedOutput && pipe(dead) == 0) {
            close(dead[0]);
            dup2(dead[1], 1);
        }
        // 126 for a bad working folder and 127 for a failed exec are exit statuses the test sees
        // through status_.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (in[0] >= 0) close(in[0]);
    // The parent must drop its copy of the write end; otherwise reading out_ would never reach end
    // of file.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    // fork failed: nothing runs, so the parent's ends are closed too and Started() stays false.
    if (pid_ < 0) {
        for (int fd : {in[1], out[0], err[0]})
            if (fd >= 0) close(fd);
        return;
    }
    started_ = true;
    in_ = in[1];
    out_.fd = out[0];
    err_.fd = err[0];
}

ChildProcess::~ChildProcess()
{
    if (Running()) {
        Signal(SIGTERM);
        Wait();
    }
    // Runs even when no child remains, since Reap returns at once when pid_ is not positive.
    Reap(true);
    for (int fd : {in_, out_.fd, err_.fd})
        if (fd >= 0) close(fd);
}

void ChildProcess::Signal(int signal)
{
    if (pid_ > 0) kill(pid_, signal);
}

bool ChildProcess::Reap(bool block)
{
    if (pid_ <= 0) return true;
    int status = 0;
    // With WNOHANG, a child still running makes waitpid return 0 here, so this returns false and
    // pid_ stays set.
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
    pid_ = -1;
    // A child ended by a signal gets kAbnormal, not a signal number.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : kAbnormal;
    return true;
}

bool ChildProcess::Running()
{
    // Polling the child also reaps it, so status_ is set as soon as an end is noticed.
    return !Reap(false);
}

bool ChildProcess::Write(std::string_view bytes)
{
    if (in_ < 0 || !Running()) return false;
    // A child that has gone must fail the call, not kill the test.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    size_t done = 0;
    // Partial writes continue where they stopped; an error, such as EPIPE once the reader is gone,
    // ends the loop and the call returns false.
    while (done < bytes.size()) {
        const ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
    return done == bytes.size();
}

bool ChildProcess::Pump(int timeoutMs)
{
    Stream* streams[2] = {&out_, &err_};
    pollfd fds[2];
    Stream* polled[2];
    nfds_t n = 0;
    for (Stream* s : streams)
        if (s->fd >= 0) {
            fds[n] = {s->fd, POLLIN, 0};
            polled[n++] = s;
        }
    if (n == 0) return false;
    // A time-out or a poll error still counts as streams open: true.
    if (poll(fds, n, timeoutMs) <= 0) return true;
    for (nfds_t i = 0; i < n; ++i) {
        // POLLHUP and POLLERR are read as well, so that the read returning 0 can close the stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Stream& s = *polled[i];
        char buffer[4096];
        const ssize_t got = read(s.fd, buffer, sizeof buffer);
        // End of file or an error closes the stream and keeps a last unfinished line, so "a\nb"
        // ends as the lines "a" and "b".
        if (got <= 0) {
            close(s.fd);
            s.fd = -1;
            if (!s.partial.empty()) s.lines.push_back(std::move(s.partial));
            s.partial.clear();
            continue;
        }
        s.text.append(buffer, static_cast<size_t>(got));
        s.partial.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = s.partial.find('\n')) != std::string::npos;) {
            s.lines.push_back(s.partial.substr(0, end));
            s.partial.erase(0, end + 1);
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::NextLine(Stream& stream, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // taken indexes the stream's lines. Pump also fills the other stream meanwhile, and those
    // lines wait there for their own reader.
    while (stream.taken >= stream.lines.size()) {
        if (stream.fd < 0 || MsLeft(until) == 0) return std::nullopt;
        Pump(MsLeft(until));
    }
    return stream.lines[stream.taken++];
}

std::optional<std::string> ChildProcess::OutputLine(int timeoutMs)
{
    return NextLine(out_, timeoutMs);
}

std::optional<std::string> ChildProcess::ErrorLine(int timeoutMs)
{
    return NextLine(err_, timeoutMs);
}

std::string ChildProcess::Errors(int idleMs)
{
    // Stops at end of errors, at 1 MiB of text, or after one idle period of idleMs with no new
    // bytes.
    while (err_.fd >= 0 && err_.text.size() < (1u << 20)) {
        const size_t before = err_.text.size();
        Pump(idleMs);
        if (err_.fd >= 0 && err_.text.size() == before) break;
    }
    return err_.text;
}

void ChildProcess::Drain()
{
    for (;;) {
        pollfd ready[2] = {{out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}};
        // poll ignores the closed streams, whose fd is -1. A zero timeout reads only what is
        // already there and never waits.
        if ((out_.fd < 0 && err_.fd < 0) || poll(ready, 2, 0) <= 0) return;
        Pump(0);
    }
}

void ChildProcess::Report(const std::function<void(const std::string&)>& onLine)
{
    if (onLine)
        while (out_.reported < out_.lines.size()) onLine(out_.lines[out_.reported++]);
}

bool ChildProcess::WaitFor(int ms, const std::function<void(const std::string&)>& onLine)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Short polls: the child may end while something it started holds the pipes.
        if (!Pump(10)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Report(onLine);
        if (!Running()) {
            // What it wrote just before it ended.
            Drain();
            Report(onLine);
            return true;
        }
        // The end is checked before the deadline, so a child that ends right at the limit counts
        // as ended.
        if (ms >= 0 && MsLeft(until) == 0) return false;
    }
}

int ChildProcess::Wait(int limitMs, const std::function<void(const std::string&)>& onLine)
{
    if (WaitFor(limitMs, onLine)) return status_;
    // The blocking reap after SIGKILL sets status_ and clears pid_, so the destructor has nothing
    // left to stop.
    Signal(SIGKILL);
    Reap(true);
    Drain();
    Report(onLine);
    return kKilled;
}

Finished RunChild(const std::string& program, std::vector<std::string> args, const RunOptions& options)
{
    ChildProcess child(program, std::move(args), options);
    Finished finished;
    // A child that never started gives a Finished with kAbnormal and no output.
    if (!child.Started()) return finished;
    int limit = options.limitMs;
    if (options.interruptAfterMs > 0 && !child.WaitFor(options.interruptAfterMs, options.onLine)) {
        child.Signal(SIGINT);
        // The limit counts from the start, so the time already spent is taken off: a limit of 5000
        // with an interrupt at 1000 leaves 4000 after SIGINT.
        if (limit >= 0) limit = std::max(0, limit - options.interruptAfterMs);
    }
    finished.status = child.Wait(limit, options.onLine);
    finished.out = child.Output();
    finished.err = child.ErrorOutput();
    finished.lines = child.Lines();
    return finished;
}

}  // namespace testkit
