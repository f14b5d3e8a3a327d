// 1. Emulation speed: the unit serves ROM page reads (the PC's ROM test
//    packet) back to back with no wire pacing, as kkmsim --fast does; the
//    figure is the processor's machine cycles per second of wall time, and
//    how many times real time that is at the default crystal.
// 2. Idle cost: a kkmsim process with nobody talking to it, and one with a
//    program holding its port open, measured from /proc over a few seconds.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/link/CommandPacket.h"
#include "diagbench/link/ConstUnit.h"
#include "sim/board/ControlUnit.h"

using namespace diagbench;

namespace {

void EmulationSpeed()
{
    sim::Scenario scenario;
    sim::ControlUnit unit(scenario);
    sim::Device& device = unit.GetDevice();
    auto packet = ConstUnit::ReadRomPagePacket;
    const auto start = std::chrono::steady_clock::now();
    const uint64_t cpuStart = unit.Cpu().Cycles();
    uint64_t pages = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        for (int i = 0; i < 16; ++i, ++pages) {
            packet[ConstUnit::at::RomPage] = static_cast<uint8_t>(0x20 + pages % 0xE0);
            common::SealPacket(packet);
            uint64_t at = device.Now();
            for (uint8_t b : packet) device.Receive(b, 9600, at += device.ByteCycles(9600));
            device.AdvanceTo(at + device.MsToCycles(1));
            while (device.Busy()) device.AdvanceTo(device.Now() + device.MsToCycles(10));
            device.TakeReplies(device.Now());
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cycles = static_cast<double>(unit.Cpu().Cycles() - cpuStart);
    std::printf("emulation, ROM page reads in fast mode: %.0f pages/s, %.2f M machine cycles/s (%.1fx real time)\n",
                static_cast<double>(pages) / wall, cycles / wall / 1e6,
                cycles / wall / static_cast<double>(device.CyclesPerSecond()));
}

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void IdleCost()
{
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(KKMSIM_PATH, KKMSIM_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    const std::string slave = line.substr(16, line.find(" as ") - 16);

    auto measure = [&](const char* what) {
        const double before = CpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double used = CpuSeconds(pid) - before;
        std::printf("kkmsim idle, %s: %.2f %% of one core\n", what, used / 3.0 * 100.0);
    };
    measure("nobody connected");
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    measure("port held open");
    if (fd >= 0) close(fd);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
}

}  // namespace

int main()
{
    EmulationSpeed();
    IdleCost();
    return 0;
}
