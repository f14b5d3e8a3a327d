#include "sim/kkmsim/Server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace kkmsim {

Server::Server(std::unique_ptr<Pty> pty, sim::Device& device, bool fast, int controlFd, std::ostream& out,
               std::ostream& err)
    : pty_(std::move(pty)), link_(pty_->LinkPath()), lastSlave_(pty_->SlavePath()), device_(device), fast_(fast),
      controlFd_(controlFd), out_(out), err_(err), start_(std::chrono::steady_clock::now())
{
}

Server::~Server()
{
    // Unplugged: the link left behind still points at our last pseudo-terminal.
    if (pty_ || link_.empty()) return;
    std::error_code ec;
    if (std::filesystem::read_symlink(link_, ec) == lastSlave_) std::filesystem::remove(link_, ec);
}

uint64_t Server::WallCycles() const
{
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
    return static_cast<uint64_t>(us) * device_.CyclesPerSecond() / 1000000;
}

uint64_t Server::Target() const
{
    return std::max(device_.Now(), WallCycles() + lead_);
}

namespace {

// How far a stream in fast mode runs ahead of the program's reading, in bytes.
constexpr int kStreamBacklog = 2048;

}  // namespace

int Server::Backlog() const
{
    // Bytes held back by a slow line are as good as written.
    return (pty_ ? pty_->Backlog() : 0) + static_cast<int>(faults_.Pending());
}

bool Server::StreamMayRun() const
{
    // A silent line is as good as nobody listening: the stream keeps wire pace.
    return InUse() && !faults_.Silent() && Backlog() < kStreamBacklog;
}

void Server::Step()
{
    if (!fast_) {
        device_.AdvanceTo(Target());
        WriteReplies(device_.Now());
        return;
    }
    device_.AdvanceTo(Target());
    if (device_.Streams()) {
        // As much of the stream as the program's queue has room for; nobody
        // listening, it keeps wire pace.
        if (device_.Busy() && StreamMayRun()) {
            const uint64_t room = static_cast<uint64_t>(kStreamBacklog - Backlog());
            device_.AdvanceTo(device_.Now() + room * device_.ByteCycles(device_.Speed()));
            WriteReplies(device_.Now());
            const uint64_t wall = WallCycles();
            if (device_.Now() > wall + lead_) lead_ = device_.Now() - wall;
        }
        WriteReplies(device_.Now());
        return;
    }
    // Run ahead while there is work, a bounded slice at a time so the line is read meanwhile.
    const auto budget = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (device_.Busy() && std::chrono::steady_clock::now() < budget) {
        const uint64_t now = device_.Now();
        uint64_t next = device_.NextEvent().value_or(now);
        if (next <= now) next = now + device_.MsToCycles(5);
        device_.AdvanceTo(next);
        WriteReplies(device_.Now());
    }
    const uint64_t wall = WallCycles();
    if (device_.Now() > wall + lead_) lead_ = device_.Now() - wall;
    WriteReplies(device_.Now());
}

void Server::WriteReplies(uint64_t upTo)
{
    const auto replies = device_.TakeReplies(upTo);
    if (orphaned_ && !device_.Busy()) orphaned_ = false;
    // With nobody at the other end the bytes go out on a wire nobody listens to.
    if (!replies.empty() && InUse() && !orphaned_) {
        std::vector<uint8_t> bytes;
        bytes.reserve(replies.size());
        for (const auto& r : replies) bytes.push_back(r.value);
        // A program at another line speed hears garbage.
        faults_.Send(bytes, device_.Speed(), pty_->LineSpeed(), std::chrono::steady_clock::now());
    }
    WriteDue();
}

void Server::WriteDue()
{
    const auto bytes = faults_.Due(std::chrono::steady_clock::now());
    if (bytes.empty() || !InUse()) return;
    // Nobody reading (the program closed the port, its buffer is full): the bytes are lost, as on a wire.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(pty_->Master(), bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
}

void Server::ReadLine()
{
    if (!pty_) return;
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(pty_->Master(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        int baud = pty_->LineSpeed();
        if (baud <= 0) baud = device_.Speed();
        const uint64_t byteCycles = device_.ByteCycles(baud);
        const uint64_t now = Target();
        for (ssize_t i = 0; i < n; ++i) {
            // Each byte reaches the unit when its stop bit ends, back to back with the previous.
            lastArrival_ = std::max(now, lastArrival_) + byteCycles;
            if (const auto heard = faults_.Hear(buf[i], baud, device_.Speed()))
                device_.Receive(sim::LineByte{heard->value, heard->garbage, lastArrival_});
        }
    }
}

timespec Server::PollTimeout() const
{
    // To the cycle of the next event, not to the next millisecond: every
    // rounding here would add to the line's turnaround.
    constexpr uint64_t kIdleNs = 500'000'000;
    // A stream's bytes are written a few at a time: often enough for any
    // reader, seldom enough to cost nothing. In fast mode the program's queue
    // is looked at again soon while it has room.
    constexpr uint64_t kStreamNs = 4'000'000, kFastStreamNs = 1'000'000;
    const bool streams = device_.Streams();
    uint64_t ns = kIdleNs;
    if (fast_ && device_.Busy() && !streams) {
        ns = 0;
    } else if (const auto next = device_.NextEvent()) {
        const uint64_t target = Target();
        ns = 0;
        if (*next > target) {
            const uint64_t ahead = std::min<uint64_t>(*next - target, device_.CyclesPerSecond());  // at most a second
            ns = std::min<uint64_t>(ahead * 1'000'000'000 / device_.CyclesPerSecond() + 1, kIdleNs);
        }
        if (streams && device_.Busy()) ns = std::max(ns, fast_ && StreamMayRun() ? kFastStreamNs : kStreamNs);
    }
    // Bytes a slow line holds back leave on time.
    if (const auto due = faults_.NextDue()) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*due - std::chrono::steady_clock::now());
        ns = std::min<uint64_t>(ns, left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0);
    }
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void Server::ReadControl()
{
    // Longer than any command: not one, and not to be held in memory.
    constexpr size_t kMaxControlLine = 256;
    char buf[1024];
    const ssize_t n = ::read(controlFd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        // No more commands: serve on as things are. A last line without its end still counts.
        controlFd_ = -1;
        if (!overlong_) Execute(controlLine_);
        controlLine_.clear();
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '\n') {
            if (overlong_)
                err_ << "kkmsim: control: line longer than " << kMaxControlLine << " characters ignored" << std::endl;
            else
                Execute(controlLine_);
            controlLine_.clear();
            overlong_ = false;
        } else if (!overlong_) {
            controlLine_ += c;
            if (controlLine_.size() > kMaxControlLine) {
                overlong_ = true;
                controlLine_.clear();
            }
        }
    }
}

void Server::Execute(std::string_view line)
{
    const ControlCommand command = faults_.Apply(line);
    if (command.blank) return;
    if (!command.error.empty()) {
        err_ << "kkmsim: control: " << command.error << std::endl;
        return;
    }
    std::string said = command.understood;
    if (command.adapter == ControlCommand::Adapter::Unplug) Unplug();
    if (command.adapter == ControlCommand::Adapter::Plug) {
        if (const auto plugged = Plug(); !plugged) {
            err_ << "kkmsim: control: plug: " << plugged.reason() << std::endl;
            return;
        }
        said += " " + pty_->SlavePath();
    }
    out_ << "kkmsim: " << said << std::endl;
}

void Server::Unplug()
{
    if (!pty_) return;
    faults_.Drop();
    // The master closes: a program holding the slave sees a hang-up. The
    // link stays, pointing at a terminal that is gone.
    pty_->LeaveLink();
    pty_.reset();
}

platform::Result Server::Plug()
{
    if (pty_) return platform::Result::Ok();
    // Never take over a name the user has given a real adapter meanwhile.
    if (!link_.empty())
        if (auto free = Pty::Free(link_); !free) return free;
    try {
        auto pty = std::make_unique<Pty>();
        if (!link_.empty()) pty->Link(link_);
        pty_ = std::move(pty);
    } catch (const std::exception& e) {
        return platform::Result::Fail(e.what());
    }
    lastSlave_ = pty_->SlavePath();
    lastArrival_ = 0;
    return platform::Result::Ok();
}

bool Server::Run(const std::atomic<bool>& stop)
{
    while (!stop) {
        Step();
        pollfd fds[3];
        nfds_t count = 0;
        int master = -1, watch = -1, control = -1;
        if (pty_) {
            master = static_cast<int>(count);
            fds[count++] = {pty_->Master(), POLLIN, 0};
            if (pty_->Watch() >= 0) {
                watch = static_cast<int>(count);
                fds[count++] = {pty_->Watch(), POLLIN, 0};
            }
        }
        if (controlFd_ >= 0) {
            control = static_cast<int>(count);
            fds[count++] = {controlFd_, POLLIN, 0};
        }
        const timespec timeout = PollTimeout();
        const int r = ::ppoll(fds, count, &timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (master >= 0) {
            if (fds[master].revents & POLLNVAL) return false;
            // Opens and closes first: a program that reopened must not get replies meant for its predecessor.
            if (watch >= 0 && (fds[watch].revents & POLLIN) && pty_->OnWatch()) {
                // What it sent before it left still reaches the unit, which
                // answers it, but a reply is only for the program that asked
                // (a stream is for whoever listens).
                ReadLine();
                device_.TakeReplies(device_.Now());
                faults_.Drop();
                orphaned_ = !device_.Streams() && device_.Busy();
            }
            if (fds[master].revents & POLLIN) ReadLine();
            if (fds[master].revents & (POLLHUP | POLLERR)) {
                // Cannot happen while we hold the slave open; never spin if it does.
                ReadLine();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Last: a command may take the pseudo-terminal away.
        if (control >= 0 && fds[control].revents) {
            if (fds[control].revents & POLLNVAL)
                controlFd_ = -1;
            else
                ReadControl();
        }
    }
    return true;
}

}  // namespace kkmsim
