// An in-process serial line between a PC program's link and a simulated unit
// (sim::Device: the control unit or a test rig), on the unit's simulated
// time: the clock the link reads is the device's, and every wait of the link
// runs the device forward instead of sleeping. Writes
// reach the device at wire pace from the moment of writing (a 200-byte packet
// takes 208 ms at 9600 baud), so runs are deterministic and take no real time.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial/SerialPort.h"
#include "platform/time/Clock.h"
#include "sim/board/Device.h"

namespace testkit {

class SimLine : public platform::Clock {
public:
    explicit SimLine(sim::Device& device) : device_(device) {}

    // platform::Clock on simulated time.
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;

    // A PortOpener: every port number reaches the device.
    std::function<platform::Result(int, std::unique_ptr<platform::SerialPort>&)> Opener();

    bool refuseOpen = false;  // the port does not open
    int opens = 0;

    sim::Device& GetDevice() { return device_; }

private:
    friend class SimPort;
    uint64_t MsCycles(uint64_t ms) const;
    sim::Device& device_;
    uint64_t txFree_ = 0;  // when the PC's transmitter is next free
};

}  // namespace testkit
