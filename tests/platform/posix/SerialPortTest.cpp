// The termios serial layer on a real pseudo-terminal pair: the test holds the
// master side and plays the device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/link/ByteWait.h"
#include "diagbench/link/MKClassUnit.h"
#include "platform/files/AppDir.h"
#include "platform/posix/LineSpeed.h"
#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"
#include "tests/support/ScratchDir.h"

using namespace diagbench;

namespace fs = std::filesystem;

namespace {

// The port, or null with the reason in error.
std::unique_ptr<platform::SerialPort> OpenDevice(const std::filesystem::path& path, std::string& error)
{
    std::unique_ptr<platform::SerialPort> port;
    error = platform::OpenSerialDevice(path, port).reason();
    return port;
}
std::unique_ptr<platform::SerialPort> OpenCom(int number, std::string& error)
{
    std::unique_ptr<platform::SerialPort> port;
    error = platform::OpenComPort(number, port).reason();
    return port;
}

class Pty {
public:
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~Pty()
    {
        if (master >= 0) close(master);
    }
    void Send(std::initializer_list<uint8_t> bytes) const
    {
        std::vector<uint8_t> v(bytes);
        ASSERT_EQ(write(master, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    }
    // Reads what the program wrote, waiting up to a second for the first byte.
    std::vector<uint8_t> Take(size_t atLeast) const
    {
        std::vector<uint8_t> got;
        while (got.size() < atLeast) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            uint8_t buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    int master = -1;
    std::string slave;
};

TEST(SerialPort, OpensRawExclusiveAndCountsWaitingBytes)
{
    Pty pty;
    std::string error;
    auto port = OpenDevice(pty.slave, error);
    ASSERT_TRUE(port) << error;

    // A second opening, by this or any program of ours, is refused with a reason.
    std::string second;
    EXPECT_FALSE(OpenDevice(pty.slave, second));
    EXPECT_NE(second.find("занят другой программой"), std::string::npos) << second;

    // Every byte value passes unchanged both ways: no flow control, no translation.
    pty.Send({0x11, 0x13, 0x0D, 0x0A, 0x00, 0xFF, 0x03, 0x7F});
    port->WaitForData(1000);
    while (port->BytesWaiting() < 8) port->WaitForData(1000);
    EXPECT_EQ(port->BytesWaiting(), 8);
    uint8_t in[8];
    ASSERT_EQ(port->Read(in), 8u);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 8), (std::vector<uint8_t>{0x11, 0x13, 0x0D, 0x0A, 0x00, 0xFF, 0x03, 0x7F}));
    const uint8_t out[] = {0x11, 0x13, 0x0A, 0x0D, 0x00, 0xFF};
    ASSERT_EQ(port->Write(out), sizeof out);
    EXPECT_EQ(pty.Take(6), std::vector<uint8_t>(out, out + 6));

    // Purge discards what was received and not read.
    pty.Send({1, 2, 3});
    while (port->BytesWaiting() < 3) port->WaitForData(1000);
    port->Purge(true, true);
    EXPECT_EQ(port->BytesWaiting(), 0);

    port->ClearDtr();  // a pseudo-terminal has no DTR; that must do no harm
    EXPECT_TRUE(port->Close());
    auto again = OpenDevice(pty.slave, error);
    EXPECT_TRUE(again) << error;
}

TEST(SerialPort, SetsTheNonStandardSpeedTheOtherSideReads)
{
    Pty pty;
    std::string error;
    auto port = OpenDevice(pty.slave, error);
    ASSERT_TRUE(port) << error;
    for (int baud : {10416, 4800, 9600}) {
        ASSERT_TRUE(port->SetBaudRate(baud));
        EXPECT_EQ(port->ActualBaudRate(), baud);
        EXPECT_EQ(platform::GetLineSpeed(pty.master), baud);  // what the device side sees
    }
}

// A tty counts at most 4095 bytes as waiting and holds about 20 KB; the port's
// own queue holds and counts as much as the program asked for, keeps the
// oldest bytes when full, and is emptied by a purge.
TEST(SerialPort, QueueHoldsAndCountsWhatTheProgramAskedFor)
{
    Pty pty;
    std::string error;
    auto port = OpenDevice(pty.slave, error);
    ASSERT_TRUE(port) << error;
    constexpr int kRoom = 32768;
    port->SetInputBufferSize(kRoom);

    std::vector<uint8_t> stream(kRoom + 5000);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::thread device([&] {
        // In pieces, as a device streams; write() blocks while the tty is full.
        for (size_t at = 0; at < stream.size();) {
            const ssize_t n = write(pty.master, stream.data() + at, std::min<size_t>(1000, stream.size() - at));
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    });
    const int counted =
        common::WaitForBytes(port.get(), platform::SystemClock(), kRoom, 20000, {.sliceMs = 5, .onQuery = {}});
    device.join();
    EXPECT_EQ(counted, kRoom);
    // Whatever came after the queue was full is lost; the oldest bytes stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port->BytesWaiting(), kRoom);
    std::vector<uint8_t> got(kRoom + 100);
    ASSERT_EQ(port->Read(got), static_cast<size_t>(kRoom));
    got.resize(kRoom);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin()));

    // Reading made room; a purge empties the queue and the driver alike.
    pty.Send({1, 2, 3});
    while (port->BytesWaiting() < 3) port->WaitForData(1000);
    port->Purge(true, false);
    EXPECT_EQ(port->BytesWaiting(), 0);
    pty.Send({4});
    while (port->BytesWaiting() < 1) port->WaitForData(1000);
    uint8_t one = 0;
    EXPECT_EQ(port->Read({&one, 1}), 1u);
    EXPECT_EQ(one, 4);
}

TEST(SerialPort, WaitWakesWhenBytesArrive)
{
    Pty pty;
    std::string error;
    auto port = OpenDevice(pty.slave, error);
    ASSERT_TRUE(port) << error;
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Send({0x01});
    });
    const auto t0 = std::chrono::steady_clock::now();
    port->WaitForData(60000);
    const auto waited = std::chrono::steady_clock::now() - t0;
    device.join();
    EXPECT_EQ(port->BytesWaiting(), 1);
    EXPECT_LT(waited, std::chrono::seconds(30));  // woke on the byte, not at the end of the wait
}

TEST(SerialPort, HangUpFailsTheLineInsteadOfSpinning)
{
    auto pty = std::make_unique<Pty>();
    std::string error;
    auto port = OpenDevice(pty->slave, error);
    ASSERT_TRUE(port) << error;
    pty.reset();  // the device side goes away
    for (int i = 0; i < 3 && !port->LineFailed(); ++i) port->WaitForData(1000);
    EXPECT_TRUE(port->LineFailed());
    EXPECT_EQ(port->BytesWaiting(), 0);
    port->Close();
}

TEST(SerialPort, AdaptersAreListedByTheirStableNames)
{
    const testkit::ScratchDir scratch("serial");
    const auto dir = scratch / "by-id";
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("../../ttyUSB1", dir / "usb-FTDI_FT232R_B-if00-port0");
    std::filesystem::create_symlink("../../ttyUSB0", dir / "usb-FTDI_FT232R_A-if00-port0");
    EXPECT_EQ(platform::SerialAdapters(dir),
              (std::vector<std::string>{"usb-FTDI_FT232R_A-if00-port0", "usb-FTDI_FT232R_B-if00-port0"}));
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(platform::SerialAdapters(dir).empty());
}

TEST(SerialPort, AFailedOpeningSaysWhyAndWhatToDo)
{
    std::string error;
    EXPECT_FALSE(OpenDevice("/dev/this-port-does-not-exist", error));
    EXPECT_NE(error.find("нет такого устройства: /dev/this-port-does-not-exist"), std::string::npos) << error;
    // It names the adapters that are there (or that there are none), for linking the right one.
    const auto present = platform::SerialAdapters();
    EXPECT_NE(error.find(present.empty() ? "не найдены" : present.front()), std::string::npos) << error;
    EXPECT_FALSE(OpenDevice("/dev/null", error));
    EXPECT_NE(error.find("/dev/null не является последовательным портом"), std::string::npos) << error;

    // A port the user may not open: the advice names the group that may.
    // Root may open anything, so the opening is tried by an unprivileged child.
    Pty pty;
    ASSERT_EQ(::chmod(pty.slave.c_str(), 0600), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string reason = "still privileged";
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            reason.clear();
            if (OpenDevice(pty.slave, reason)) reason = "opened";
        }
        (void)!::write(out[1], reason.data(), reason.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string reason;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) reason.append(chunk, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    if (reason == "still privileged") GTEST_SKIP() << "cannot drop privileges to test a refused port";
    EXPECT_NE(reason.find("нет прав на работу с портом " + pty.slave), std::string::npos) << reason;
    EXPECT_NE(reason.find("группу dialout"), std::string::npos) << reason;
}

TEST(ComPortPath, PortsFolderBesideTheProgramElseTtyS)
{
    const fs::path link = platform::AppDir() / "ports" / "COM77";
    fs::create_directories(link.parent_path());
    fs::remove(link);
    EXPECT_EQ(platform::ComPortPath(77), fs::path("/dev/ttyS76"));

    // A link that points nowhere (adapter pulled out) still names the port.
    fs::create_symlink("/dev/serial/by-id/adapter-that-is-gone", link);
    EXPECT_EQ(platform::ComPortPath(77), link);
    std::string error;
    EXPECT_FALSE(OpenCom(77, error));
    EXPECT_NE(error.find("COM77"), std::string::npos) << error;
    fs::remove(link);

    EXPECT_FALSE(OpenCom(0, error));
}

TEST(LinkOnPty, CommandEndsWhenTheDeviceVanishesMidReply)
{
    auto pty = std::make_unique<Pty>();
    const fs::path link = platform::AppDir() / "ports" / "COM78";
    fs::create_directories(link.parent_path());
    fs::remove(link);
    fs::create_symlink(pty->slave, link);

    TMicroController mc;
    mc.PortNumber = 78;
    std::thread device([&] {
        pty->Take(3 + 8);  // three wake-up zeros and the handshake packet
        pty->Send({0x01});
        pty->Take(31);
        pty->Send({0x01, 0xAA, 0xBB});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty.reset();  // pulled out
    });
    EXPECT_TRUE(mc.Open());
    std::array<uint8_t, 256> page{};
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(mc.ReadRamPage(0x40, page));
    const auto took = std::chrono::steady_clock::now() - t0;
    device.join();
    EXPECT_EQ(mc.ErrorCode, 2);
    EXPECT_LT(took, std::chrono::seconds(5));
    mc.Close();
    fs::remove(link);
}

}  // namespace
