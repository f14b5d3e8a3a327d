// "Diagbench" as a child process, the way a bench script runs it: a program
// folder of its own and a run that hands over its output line by line.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/AppDir.h"

namespace diagbench::testkit {

// A program folder of its own for the child: a copy of Diagbench (its
// Benchset.ini goes beside it) and ports/ leading to the folder where kkmsim
// serves "COM n".
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& prefix)
    {
        const auto bin = platform::AppDir().parent_path();
        folder_ = bin.parent_path() / (prefix + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::error_code ec;
        std::filesystem::create_hard_link(DIAGBENCH_PATH, Program(), ec);
        if (ec) std::filesystem::copy_file(DIAGBENCH_PATH, Program());
        std::filesystem::create_directory_symlink(bin / "ports", folder_ / "ports");
    }
    ~ProgramFolder() { std::filesystem::remove_all(folder_); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    const std::filesystem::path& Path() const { return folder_; }
    std::string Program() const { return (folder_ / "Diagbench").string(); }

private:
    std::filesystem::path folder_;
};

struct Child {
    // Exit status; -1 when it did not exit normally, -2 when killed for hanging.
    int status = -1;
    std::string out;                 // standard output and error, as they came
    std::vector<std::string> lines;  // the same, a line each
};

// Runs the program with args, handing each line of its output to onLine as it
// comes; kills it when it is still running after limitMs (negative: no limit).
inline Child RunChild(const std::string& program, std::vector<std::string> args,
                      const std::function<void(const std::string&)>& onLine = {}, int limitMs = -1)
{
    Child child;
    int fds[2];
    if (pipe(fds) != 0) return child;
    args.insert(args.begin(), program);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    std::string pending;
    bool killed = false;
    for (;;) {
        int wait = -1;
        if (limitMs >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= limitMs) {
                kill(pid, SIGKILL);
                killed = true;
                break;
            }
            wait = static_cast<int>(limitMs - spent);
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        child.out.append(buffer, static_cast<size_t>(n));
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            child.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (onLine) onLine(child.lines.back());
        }
    }
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) child.status = WEXITSTATUS(status);
    if (killed) child.status = -2;
    return child;
}

// The verdicts of a run's rows, printed or in its report: a row's last line
// carries its verdict two spaces after the percentage.
inline std::vector<std::string> RowVerdicts(const std::vector<std::string>& lines)
{
    std::vector<std::string> verdicts;
    for (const auto& line : lines) {
        const auto at = line.find("%  ");
        if (line.rfind("Тест ", 0) == 0 && at != std::string::npos) verdicts.push_back(line.substr(at + 3));
    }
    return verdicts;
}

}  // namespace diagbench::testkit
