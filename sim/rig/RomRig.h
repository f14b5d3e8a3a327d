// The ROM rig: the test rig's processor board with the register's firmware
// ROM in its 64 KiB external data space, run by the same monitor as the
// control unit (code packet 00 01 ... checksum, acknowledged with 01h, the
// fragment run at the packet base). A block read's own machine code runs on
// the emulated processor and reads the memory with MOVX, so whatever the PC
// sends is answered by what that code does.
//
// The rig's line speed follows the firmware version it is set up for: 4800
// baud for 1.0.0 and 1.1.0, 9600 for 1.0.1. Its memory holds an image file
// or a generated image; faults: bytes that differ from the image, silence
// after N block reads, a wrong acknowledgement, blocks cut short, a slow
// acknowledgement.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/board/Device.h"
#include "sim/board/Monitor.h"
#include "sim/board/MonitorBoard.h"
#include "sim/board/Settings.h"

namespace sim {

using XdataImage = std::array<uint8_t, 65536>;

struct RomRigScenario {
    std::string version = "1.0.0";
    std::string xdata;  // image file; empty: generated from xdataSeed
    uint32_t xdataSeed = 1;
    std::string writeXdata;          // where to write the image as a reference file
    std::vector<ByteChange> differ;  // served bytes that differ from the image
    std::optional<uint64_t> silentAfterBlocks;
    uint8_t ack = 0x01;
    std::optional<uint64_t> shortBlock;  // data bytes a block read sends at most
    double slowMs = 0;                   // time taken before acknowledging
    uint32_t crystalHz = 11059200;
    double giveUpSeconds = 2.0;

    // The line speed of the version: 4800 or 9600 baud.
    int Speed() const { return version == "1.0.1" ? 9600 : 4800; }
    uint64_t CyclesPerSecond() const { return crystalHz / 12; }
};

// Every setting of the ROM rig with its value form and meaning, and how to apply one or a file of them.
const std::vector<SettingHelp>& RomRigSettings();
platform::Result ApplyRomRigSetting(RomRigScenario& scenario, std::string_view key, std::string_view value);
platform::Result ApplyRomRigText(RomRigScenario& scenario, std::string_view text);

// The generated image: program-like code from 0000h, an erased (FFh) last 4 KiB.
XdataImage GenerateXdata(uint32_t seed);

class RomRig {
public:
    // Throws std::runtime_error (one-line text) when the image file is unusable.
    explicit RomRig(const RomRigScenario& scenario, std::ostream* trace = nullptr);
    RomRig(const RomRig&) = delete;
    RomRig& operator=(const RomRig&) = delete;

    Device& GetDevice() { return device_; }
    Monitor& GetMonitor() { return monitor_; }
    // The image, and the memory as the rig serves it (with the differences).
    const XdataImage& Image() const { return image_; }
    const XdataImage& Served() const { return board_.memory; }
    // Writes the image to the scenario's reference file, if it names one:
    // never over the image file it was read from or another file the
    // simulator reads (alsoRead), nor a device, FIFO or folder.
    platform::Result WriteReference(std::vector<InputFile> alsoRead = {}) const;

private:
    // The processor board: ROM in the external data space, nothing on the ports.
    struct Board : MonitorBoard {
        CodeMemory code{};
        XdataImage memory{};
        uint32_t reads = 0;
        uint16_t first = 0, last = 0;
        CodeMemory& Code() override { return code; }
        uint8_t XdataRead(uint16_t address) override;
        void XdataWrite(uint16_t, uint8_t) override {}  // a ROM
        uint8_t PortPins(int, uint8_t latch) override { return latch; }
        void PortLatchWritten(int, uint8_t) override {}
        void FragmentStarted() override { reads = 0; }
        void Report(Trace::Event& done) override;
    };
    static XdataImage LoadImage(const RomRigScenario& scenario);
    static MonitorSettings Settings(const RomRigScenario& scenario);

    RomRigScenario scenario_;
    XdataImage image_;
    Device device_;
    Board board_;
    Monitor monitor_;
};

}  // namespace sim
