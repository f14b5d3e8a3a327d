// A capture over the real serial layer on a pseudo-terminal: the device
// pours out far more than a tty holds, and the capture still gets every byte
// the program counted, in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "mcucheck/link/LibUnit.h"
#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"
#include "tests/mcucheck/Recorder.h"

using namespace mcucheck;

TEST(PtyCapture, BurstFarBeyondTheTtyBufferArrivesWhole)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    TProcessorLink link(
        [&](int, std::unique_ptr<platform::SerialPort>& port) { return platform::OpenSerialDevice(slave, port); },
        platform::SystemClock());
    ASSERT_TRUE(link.OpenComPort(1)) << link.LastOpenError();

    std::vector<uint8_t> stream(60000);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i ^ (i >> 8));
    // The device writes without blocking: once the capture is over nobody
    // reads, and a write into a full terminal would wait for ever.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> over{false};
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t at = 0; at < stream.size() && !over;) {
            const ssize_t n = write(master, stream.data() + at, std::min<size_t>(8192, stream.size() - at));
            if (n > 0) {
                at += static_cast<size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{master, POLLOUT, 0};
                poll(&p, 1, 20);
            } else {
                break;
            }
        }
    });
    testkit::RecorderWindow window;
    const Capture capture = link.CaptureStream(window, {});
    over = true;
    link.CloseComPort();  // the device's last writes end on a closed line
    device.join();
    close(master);

    ASSERT_EQ(capture.outcome, LinkOutcome::Done);
    EXPECT_GE(capture.bytes, kStreamBytes);
    EXPECT_LE(capture.bytes, kCaptureBufferSize);
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + capture.bytes, link.CaptureBuffer().begin()));
}
