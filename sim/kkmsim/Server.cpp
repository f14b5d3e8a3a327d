#include "sim/kkmsim/Server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kkmsim {

Server::Server(Pty& pty, sim::Device& device, bool fast)
    : pty_(pty), device_(device), fast_(fast), start_(std::chrono::steady_clock::now())
{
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

bool Server::StreamMayRun() const
{
    return pty_.InUse() && pty_.Backlog() < kStreamBacklog;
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
            const uint64_t room = static_cast<uint64_t>(kStreamBacklog - pty_.Backlog());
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
    // With nobody at the other end the bytes go out on a wire nobody listens to.
    if (replies.empty() || !pty_.InUse()) return;
    // A program at another line speed hears garbage.
    const int heard = pty_.LineSpeed();
    const bool garbage = heard > 0 && sim::GarbageSpeed(device_.Speed(), heard);
    std::vector<uint8_t> bytes;
    for (const auto& r : replies) bytes.push_back(garbage ? sim::Garbled(r.value, device_.Speed(), heard) : r.value);
    // Nobody reading (the program closed the port, its buffer is full): the bytes are lost, as on a wire.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(pty_.Master(), bytes.data() + done, bytes.size() - done);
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
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(pty_.Master(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        int baud = pty_.LineSpeed();
        if (baud <= 0) baud = device_.Speed();
        const uint64_t byteCycles = device_.ByteCycles(baud);
        const uint64_t now = Target();
        for (ssize_t i = 0; i < n; ++i) {
            // Each byte reaches the unit when its stop bit ends, back to back with the previous.
            lastArrival_ = std::max(now, lastArrival_) + byteCycles;
            device_.Receive(buf[i], baud, lastArrival_);
        }
    }
}

timespec Server::PollTimeout() const
{
    // To the cycle of the next event, not to the next millisecond: every
    // rounding here would add to the line's turnaround.
    constexpr timespec kIdle{0, 500'000'000}, kNow{0, 0};
    // A stream's bytes are written a few at a time: often enough for any
    // reader, seldom enough to cost nothing. In fast mode the program's queue
    // is looked at again soon while it has room.
    constexpr uint64_t kStreamNs = 4'000'000, kFastStreamNs = 1'000'000;
    const bool streams = device_.Streams();
    if (fast_ && device_.Busy() && !streams) return kNow;
    const auto next = device_.NextEvent();
    if (!next) return kIdle;
    const uint64_t target = Target();
    uint64_t ns = 0;
    if (*next > target) {
        const uint64_t ahead = std::min<uint64_t>(*next - target, device_.CyclesPerSecond());  // at most a second
        ns = std::min<uint64_t>(ahead * 1'000'000'000 / device_.CyclesPerSecond() + 1, 500'000'000);
    }
    if (streams && device_.Busy()) ns = std::max(ns, fast_ && StreamMayRun() ? kFastStreamNs : kStreamNs);
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

bool Server::Run(const std::atomic<bool>& stop)
{
    while (!stop) {
        Step();
        pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {pty_.Watch(), POLLIN, 0}};
        const timespec timeout = PollTimeout();
        const int r = ::ppoll(fds, pty_.Watch() >= 0 ? 2 : 1, &timeout, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[0].revents & POLLNVAL) return false;
        // Opens and closes first: a program that reopened must not get replies meant for its predecessor.
        if (pty_.Watch() >= 0 && (fds[1].revents & POLLIN) && pty_.OnWatch()) device_.TakeReplies(device_.Now());
        if (fds[0].revents & POLLIN) ReadLine();
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while we hold the slave open; never spin if it does.
            ReadLine();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

}  // namespace kkmsim
