// How the link waits for the device: CPU used while nothing comes, and how
// soon the wait returns once a byte arrives. The link's wait (asleep in
// poll()) is printed beside a busy-polling wait of the same kind.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "platform/serial/SerialPort.h"

using namespace diagbench;

using Clock = std::chrono::steady_clock;

namespace {

// Counts only the calling thread, so the device threads Measure starts do not add to the wait's
// CPU figure.
double ThreadCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double cpuPercent;    // of one core, while waiting for bytes that never come
    double medianWakeUs;  // byte written -> wait returned
    // Largest of the 30 wake-up times.
    double worstWakeUs;
};

// A wait that asks the line for its count over and over, without sleeping.
bool BusyWait(platform::SerialPort& port, int count, uint32_t ms)
{
    // Polls BytesWaiting until count bytes are there or more than ms ticks have passed; the
    // unsigned subtraction keeps elapsed time right when TickCount wraps.
    platform::Clock& clock = platform::SystemClock();
    const uint32_t start = clock.TickCount();
    int n = port.BytesWaiting();
    while (static_cast<uint32_t>(clock.TickCount() - start) <= ms && n < count) n = port.BytesWaiting();
    return n >= count;
}

// First waits 2000 ms with nothing written and turns the thread's CPU into a percentage of that
// wall time; then runs 30 trials in which a thread writes one byte after 20 to 49 ms and the time
// from the write to the wait's return is recorded.
template <typename Wait>
Figures Measure(int master, Wait wait, platform::SerialPort* raw)
{
    Figures f{};
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    wait(1, 2000);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpuPercent = 100.0 * (ThreadCpuSeconds() - cpu0) / wall;

    std::vector<double> wakes;
    // A fixed seed gives the link's wait and the busy wait the same sequence of delays.
    std::mt19937 rng(7);
    for (int i = 0; i < 30; ++i) {
        Clock::time_point sent;
        std::thread device([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 30));
            sent = Clock::now();
            const uint8_t b = 0x55;
            (void)!write(master, &b, 1);
        });
        // The 5000 ms limit is well past the longest delay, so each trial should end on the byte.
        wait(1, 5000);
        const auto back = Clock::now();
        // Joining before the subtraction makes the thread's write to sent visible here.
        device.join();
        wakes.push_back(std::chrono::duration<double, std::micro>(back - sent).count());
        // Discards the byte so that the next trial's wait does not return at once.
        raw->Purge(true, true);
    }
    std::sort(wakes.begin(), wakes.end());
    // With 30 sorted values, index 15 is taken as the median.
    f.medianWakeUs = wakes[wakes.size() / 2];
    f.worstWakeUs = wakes.back();
    return f;
}

}  // namespace

int main()
{
    // The master end plays the device; the link opens the slave end as its serial device.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    const std::string slave = ptsname(master);

    // Non-owning: the link owns the port; BusyWait and Purge use this pointer until mc.Close.
    platform::SerialPort* raw = nullptr;
    TMicroController mc(
        [&](int, std::unique_ptr<platform::SerialPort>& port) {
            auto opened = platform::OpenSerialDevice(slave, port);
            raw = port.get();
            return opened;
        },
        platform::SystemClock());
    // Answer the handshake so that the connection is open.
    std::thread device([&] {
        uint8_t buf[64];
        size_t got = 0;
        // Reads until at least 11 bytes of handshake have come, then writes the one-byte reply; a
        // failed read returns without replying, so Open fails.
        while (got < 11) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
        }
        const uint8_t ack = 0x01;
        (void)!write(master, &ack, 1);
    });
    // Runs on the main thread while the device thread answers.
    const bool opened = mc.Open();
    device.join();
    if (!opened) {
        std::fprintf(stderr, "handshake failed\n");
        return 1;
    }

    const Figures link = Measure(
        master, [&](int c, int ms) { return mc.WaitForInput(c, ms); }, raw);
    const Figures busy = Measure(
        master, [&](int c, int ms) { return BusyWait(*raw, c, static_cast<uint32_t>(ms)); }, raw);
    mc.Close();

    std::printf("%-38s %14s %14s %9s\n", "WaitForInput on a pseudo-terminal", "link (poll)", "busy polling", "ratio");
    // The floor of 1e-9 keeps a near-zero busy figure from dividing by zero.
    std::printf("%-38s %13.2f%% %13.2f%% %9.3f\n", "CPU of one core, 2 s of silence", link.cpuPercent, busy.cpuPercent,
                link.cpuPercent / std::max(busy.cpuPercent, 1e-9));
    std::printf("%-38s %12.0f us %12.0f us %9.2f\n", "byte arrives -> wait returns, median", link.medianWakeUs,
                busy.medianWakeUs, link.medianWakeUs / std::max(busy.medianWakeUs, 1e-9));
    std::printf("%-38s %12.0f us %12.0f us %9.2f\n", "byte arrives -> wait returns, worst", link.worstWakeUs,
                busy.worstWakeUs, link.worstWakeUs / std::max(busy.worstWakeUs, 1e-9));
    std::printf("targets: under 1%% of one core while waiting; wake-up within 1 ms\n");
    // Exits 0 whatever the figures; the targets are only printed.
    return 0;
}
