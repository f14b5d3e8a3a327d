/*
 * Joins a PC link to a sim::Device through SimPort objects handed out by SimLine::Opener. Each
 * port keeps its own rate and receive queue, while the device and the time the transmitter is next
 * free belong to the SimLine, so every port shares them. Writes feed each byte into the device at
 * wire pace, Collect gathers replies the device has finished sending (garbled when the speeds
 * differ), and waits run the device forward instead of sleeping. TickCount and Sleep express the
 * device's cycle count in milliseconds.
 */
#include "tests/support/SimLine.h"

#include <algorithm>

namespace testkit {

class SimPort : public platform::SerialPort {
public:
    explicit SimPort(SimLine& line) : line_(line) {}

    bool SetBaudRate(int baud) override
    {
        // A non-positive rate is refused and the previous rate stays.
        if (baud <= 0) return false;
        baud_ = baud;
        return true;
    }
    int ActualBaudRate() const override { return baud_; }
    void ClearDtr() override {}
    void Purge(bool received, bool) override
    {
        Collect();
        if (received) rx_.clear();
    }
    int BytesWaiting() override
    {
        Collect();
        return static_cast<int>(rx_.size());
    }
    size_t Write(std::span<const uint8_t> bytes) override
    {
        sim::Device& d = line_.device_;
        const uint64_t byteCycles = d.ByteCycles(baud_);
        for (const uint8_t b : bytes) {
            // Each byte starts when the transmitter is free or now, whichever is later, and ends
            // byteCycles later; bytes of one write queue behind each other, so they reach the
            // device at wire pace.
            line_.txFree_ = std::max(line_.txFree_, d.Now()) + byteCycles;
            d.Receive(b, baud_, line_.txFree_);
        }
        return bytes.size();
    }
    size_t Read(std::span<uint8_t> bytes) override
    {
        Collect();
        size_t n = 0;
        while (n < bytes.size() && !rx_.empty()) {
            bytes[n++] = rx_.front();
            rx_.pop_front();
        }
        return n;
    }
    void WaitForData(uint32_t ms) override
    {
        Collect();
        const size_t before = rx_.size();
        sim::Device& d = line_.device_;
        const uint64_t until = d.Now() + line_.MsCycles(ms);
        // Runs the device until at least one new byte is collected or device time reaches the
        // deadline.
        while (rx_.size() == before && d.Now() < until) {
            d.AdvanceUntilReply(until);
            Collect();
        }
    }
    bool LineFailed() const override { return false; }
    bool Close() override { return true; }

private:
    // Replies the device has finished sending by now. Bytes sent at another
    // speed than the PC's arrive garbled, which the PC cannot tell from data.
    void Collect()
    {
        sim::Device& d = line_.device_;
        const bool garbage = sim::GarbageSpeed(d.Speed(), baud_);
        for (const auto& r : d.TakeReplies(d.Now()))
            rx_.push_back(garbage ? sim::Garbled(r.value, d.Speed(), baud_) : r.value);
    }

    SimLine& line_;
    int baud_ = 9600;
    std::deque<uint8_t> rx_;
};

uint64_t SimLine::MsCycles(uint64_t ms) const
{
    // Rounds up so a nonzero wait never becomes zero cycles: 1 ms at 1,000,500 cycles per second
    // gives (1000500 + 999) / 1000 = 1001 cycles.
    return (ms * device_.CyclesPerSecond() + 999) / 1000;
}

uint32_t SimLine::TickCount()
{
    // Cast to 32 bits, so the count wraps like a system tick counter.
    return static_cast<uint32_t>(device_.Now() * 1000 / device_.CyclesPerSecond());
}

void SimLine::Sleep(uint32_t ms)
{
    device_.AdvanceTo(device_.Now() + MsCycles(ms));
}

std::function<platform::Result(int, std::unique_ptr<platform::SerialPort>&)> SimLine::Opener()
{
    return [this](int number, std::unique_ptr<platform::SerialPort>& port) {
        // A refused open is not counted in opens.
        if (refuseOpen) return platform::Result::Fail("COM" + std::to_string(number) + ": No such file or directory");
        ++opens;
        port = std::make_unique<SimPort>(*this);
        return platform::Result::Ok();
    };
}

}  // namespace testkit
