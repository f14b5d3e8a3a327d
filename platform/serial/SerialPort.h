// A raw serial line: 8 data bits, no parity, one stop bit, no flow control,
// no character translation. The POSIX implementation sits on termios; tests
// put a scripted line in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Sets the line speed. Returns false when the driver refuses it.
    virtual bool SetBaudRate(int baud) = 0;
    // The speed the driver really set (some USB adapters round 10416 to 14400).
    virtual int ActualBaudRate() const = 0;
    // Drives DTR inactive; refusals (a pseudo-terminal has no DTR) are ignored.
    virtual void ClearDtr() = 0;
    // Discards received bytes not yet read and/or written bytes not yet sent.
    virtual void Purge(bool received, bool transmitted) = 0;
    // Received bytes waiting to be read.
    virtual int BytesWaiting() = 0;
    // Asks for room for this many received bytes (the driver's input buffer).
    // A line keeps the oldest bytes when that room is full and loses the ones
    // that arrive after, as an overflowing driver buffer does; reading makes
    // room again. Lines that hold everything may ignore the request.
    virtual void SetInputBufferSize(size_t bytes) { (void)bytes; }
    // Writes all bytes (blocking until the driver has taken them). Returns the count taken.
    virtual size_t Write(std::span<const uint8_t> bytes) = 0;
    // Reads up to bytes.size() bytes that are already waiting. Returns the count read.
    virtual size_t Read(std::span<uint8_t> bytes) = 0;
    // Blocks until more bytes have arrived, the line has failed, or ms
    // milliseconds have passed, whichever comes first. Never spins.
    virtual void WaitForData(uint32_t ms) = 0;
    // A handle the system marks ready when bytes arrive or the line fails, for
    // an event loop to watch beside its own events (a window waits on both at
    // once): a descriptor that polls readable on POSIX, an event object on
    // Windows. -1 when the line has none; waiting on it then means
    // WaitForData() in short slices.
    virtual intptr_t ArrivalHandle() const { return -1; }
    // True once the device has gone (adapter pulled out, peer hung up for good).
    virtual bool LineFailed() const = 0;
    // Closes the line. Returns false when the system refused.
    virtual bool Close() = 0;
};

// Where "COM n" lives: <SettingsDir>/ports/COMn when that path exists, else
// /dev/ttyS<n-1> (POSIX); \\.\COMn (Windows).
std::filesystem::path ComPortPath(int number);

// Opens a device path for exclusive use at 9600 baud, raw 8N1, into port. On
// failure port is left empty and the reason names the path and what the user
// can do about it (in use, no permission, no such device).
Result OpenSerialDevice(const std::filesystem::path& device, std::unique_ptr<SerialPort>& port);

// The serial adapters present, by their stable names (the entries of
// /dev/serial/by-id on Linux; the system's COM port names on Windows, where
// byId is unused), sorted; empty when there are none.
std::vector<std::string> SerialAdapters(const std::filesystem::path& byId = "/dev/serial/by-id");

// Opens "COM n" by the rule of ComPortPath, as OpenSerialDevice does.
Result OpenComPort(int number, std::unique_ptr<SerialPort>& port);

}  // namespace platform
