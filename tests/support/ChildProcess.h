// A program run as a child process, the way a bench script or a terminal runs
// it: its output read as it comes (line by line), its input a pipe from the
// test when asked for, signals sent as Ctrl-C would, its exit status at the end.
// Every end of every pipe is close-on-exec, so another child started meanwhile
// never holds one open (a child would not see the end of its input).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

struct ChildOptions {
    std::filesystem::path workDir;  // empty: the test's own working folder
    bool separateErrors = false;    // standard error on a stream of its own, else with the output
    bool input = false;             // standard input a pipe from Write(), else /dev/null
    // Standard output a pipe whose reader has gone, as "| head -1" leaves it
    // (standard error still reaches the test).
    bool closedOutput = false;
};

class ChildProcess {
public:
    // Exit statuses beside the program's own.
    static constexpr int kAbnormal = -1;  // killed by a signal, or never started
    static constexpr int kKilled = -2;    // still running at the time limit, so killed

    ChildProcess(const std::string& program, std::vector<std::string> args, const ChildOptions& options = {});
    // A child still running gets SIGTERM and is waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_; }
    void Signal(int signal);
    bool Running();

    // Writes to its standard input; false when it has gone (never SIGPIPE).
    bool Write(std::string_view bytes);

    // The next line of its output (standard error: ErrorLine) within timeoutMs,
    // without the newline; what there is of a last, unfinished line at the end
    // of the output; nothing on time-out or when the output has ended.
    std::optional<std::string> OutputLine(int timeoutMs);
    std::optional<std::string> ErrorLine(int timeoutMs);
    // All of standard error until it ends or stays quiet for idleMs (at most 1 MiB).
    std::string Errors(int idleMs);

    // Waits for the end, reading its output meanwhile (a full pipe would stop
    // it); with a limit (ms), a child still running then is killed: kKilled.
    // Each complete output line goes to onLine as it comes, once.
    int Wait(int limitMs = -1, const std::function<void(const std::string&)>& onLine = {});
    // The same without the kill: true when it ended within ms (negative: no limit).
    bool WaitFor(int ms, const std::function<void(const std::string&)>& onLine = {});

    // Everything read so far: the output (with errors unless separate), the
    // same as complete lines, and standard error when separate.
    const std::string& Output() const { return out_.text; }
    const std::vector<std::string>& Lines() const { return out_.lines; }
    const std::string& ErrorOutput() const { return err_.text; }

private:
    struct Stream {
        int fd = -1;
        std::string text, partial;
        std::vector<std::string> lines;
        size_t taken = 0;     // lines handed out by OutputLine/ErrorLine
        size_t reported = 0;  // lines handed to Wait's onLine
    };
    // Reads what has come on every open stream within timeoutMs; false when none is open.
    bool Pump(int timeoutMs);
    std::optional<std::string> NextLine(Stream& stream, int timeoutMs);
    bool Reap(bool block);
    void Drain();
    void Report(const std::function<void(const std::string&)>& onLine);

    bool started_ = false;
    pid_t pid_ = -1;
    int in_ = -1;
    int status_ = kAbnormal;
    Stream out_, err_;
};

struct RunOptions : ChildOptions {
    std::function<void(const std::string&)> onLine;  // each output line as it comes
    int interruptAfterMs = 0;                        // > 0: SIGINT after so long, as Ctrl-C
    int limitMs = -1;                                // >= 0: killed when still running after so long
};

struct Finished {
    int status = ChildProcess::kAbnormal;  // the exit status, or kAbnormal / kKilled
    std::string out, err;                  // err only with separateErrors
    std::vector<std::string> lines;        // out as lines
};

// Runs the program to its end.
Finished RunChild(const std::string& program, std::vector<std::string> args, const RunOptions& options = {});

}  // namespace testkit
