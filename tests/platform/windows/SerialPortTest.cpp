// The Win32 serial backend on a real COM handle: under Wine, a COM port that
// scripts/windows maps onto a pseudo-terminal with an echoing peer
// (echo_peer.py). ZERNIK7_ECHO_COM names the port; without it the tests skip.
// A pulled adapter cannot be shown this way: Wine blocks in ClearCommError on
// a pseudo-terminal whose far end has hung up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/SerialPort.h"

namespace {

int EchoPort()
{
    const char* value = std::getenv("ZERNIK7_ECHO_COM");
    return value ? std::atoi(value) : 0;
}

std::unique_ptr<platform::SerialPort> OpenEcho()
{
    std::unique_ptr<platform::SerialPort> port;
    const auto opened = platform::OpenComPort(EchoPort(), port);
    EXPECT_NE(port, nullptr) << opened.reason();
    return port;
}

// Reads until want bytes came or the line stays quiet for a few waits.
std::vector<uint8_t> Collect(platform::SerialPort& port, size_t want)
{
    std::vector<uint8_t> got;
    for (int quiet = 0; got.size() < want && quiet < 10 && !port.LineFailed();) {
        port.WaitForData(200);
        uint8_t chunk[256];
        const size_t n = port.Read(chunk);
        got.insert(got.end(), chunk, chunk + n);
        quiet = n ? 0 : quiet + 1;
    }
    return got;
}

class Win32Serial : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (EchoPort() == 0) GTEST_SKIP() << "no echoing COM port (ZERNIK7_ECHO_COM)";
    }
};

}  // namespace

TEST_F(Win32Serial, ExchangesBytesOnAnExclusivelyHeldPort)
{
    auto port = OpenEcho();
    ASSERT_NE(port, nullptr);
    port->ClearDtr();
    port->Purge(true, true);

    std::unique_ptr<platform::SerialPort> second;
    const auto refused = platform::OpenComPort(EchoPort(), second);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(refused.reason().find("занят другой программой"), std::string::npos) << refused.reason();

    for (int baud : {4800, 9600}) {
        EXPECT_TRUE(port->SetBaudRate(baud));
        EXPECT_EQ(port->ActualBaudRate(), baud);
    }
    const std::vector<uint8_t> packet = {0x55, 0x00, 0x0D, 0x0A, 0x1A, 0x11, 0x13, 0x80, 0xFE};
    EXPECT_EQ(port->Write(packet), packet.size());
    EXPECT_EQ(Collect(*port, packet.size()), packet);
    EXPECT_FALSE(port->LineFailed());
    EXPECT_TRUE(port->Close());

    // Closed, the port is free for the next program.
    auto again = OpenEcho();
    EXPECT_NE(again, nullptr);
}

TEST_F(Win32Serial, FullQueueKeepsTheOldestBytesAndPurgeEmptiesIt)
{
    auto port = OpenEcho();
    ASSERT_NE(port, nullptr);
    port->SetInputBufferSize(8);
    std::vector<uint8_t> sent(20);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(port->Write(sent), sent.size());
    for (int i = 0; i < 10 && port->BytesWaiting() < 8; ++i) port->WaitForData(200);
    for (int i = 0; i < 3; ++i) port->WaitForData(100);  // the rest arrives and is lost

    EXPECT_EQ(port->BytesWaiting(), 8);
    uint8_t got[32];
    ASSERT_EQ(port->Read(got), 8u);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), std::vector<uint8_t>(sent.begin(), sent.begin() + 8));

    const std::vector<uint8_t> more = {1, 2, 3};
    ASSERT_EQ(port->Write(more), more.size());
    for (int i = 0; i < 10 && port->BytesWaiting() < 3; ++i) port->WaitForData(200);
    port->Purge(true, false);
    EXPECT_EQ(port->BytesWaiting(), 0);
}

TEST_F(Win32Serial, AWaitEndsWhenALateAnswerArrivesNotAtItsTimeOut)
{
    auto port = OpenEcho();
    ASSERT_NE(port, nullptr);
    const std::vector<uint8_t> late = {0xDE, 0x01};  // the peer answers 0.2 s later
    ASSERT_EQ(port->Write(late), late.size());
    const auto began = std::chrono::steady_clock::now();
    port->WaitForData(10000);
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GT(port->BytesWaiting(), 0);
    // Ended by the answer: far from the wait's own limit.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(Collect(*port, late.size()), late);
}
