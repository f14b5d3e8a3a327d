// The processor rig: a processor under test in the socket of the rig's
// microcontroller board, seen from the serial line. There are no packets and
// no monitor, so nothing is emulated: the rig is a byte source with wire time.
//
//   pv  the peripheral processor streams its 4096-byte image over and over
//       at 9600 baud from the moment the rig is switched on (kkmsim's start,
//       plus a delay), whether anyone listens or not. Bytes nobody takes are
//       lost, as on a real line. It hears nothing.
//   mv  the main processor answers each request byte AAh with its 4096-byte
//       image, starting 1 ms after the request. It listens at one speed only
//       (9600 or 10416 baud): at another the request arrives as garbage and
//       nothing is answered. A request while it is sending is not heard.
//
// The stream (pv) or the dumps (mv) are copies 0, 1, 2 ... of the served
// image (the image with its differing bytes). Faults:
//   corrupt-copies  in copy k the byte at offset 0800h + (k mod 0800h) is inverted
//   drop-bytes N    copy 1 lacks its N bytes from offset 0400h on (N at most 3072)
//   stop-after-bytes N  pv: the stream ends after N bytes; mv: each dump ends after N bytes
//   surplus N       mv: N bytes FFh follow each dump
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/board/Device.h"
#include "sim/board/Settings.h"

namespace sim {

constexpr size_t kProcessorImageSize = 4096;
using ProcessorImage = std::array<uint8_t, kProcessorImageSize>;

struct McuRigScenario {
    enum class Cpu { Pv, Mv } cpu = Cpu::Pv;
    std::string image;  // image file (its first 4096 bytes); empty: generated from imageSeed
    uint32_t imageSeed = 1;
    std::string writeImage;          // where to write the image as a reference file
    double startDelayMs = 0;         // pv: when the stream starts after kkmsim's start
    std::vector<ByteChange> differ;  // served bytes that differ from the image
    std::vector<uint64_t> corruptCopies;
    uint32_t dropBytes = 0;
    std::optional<uint64_t> stopAfterBytes;
    uint32_t surplus = 0;
    int mvSpeed = 9600;

    // The line speed: 9600 baud for pv, the listening speed for mv.
    int Speed() const { return cpu == Cpu::Pv ? 9600 : mvSpeed; }
};

const std::vector<SettingHelp>& McuRigSettings();
platform::Result ApplyMcuRigSetting(McuRigScenario& scenario, std::string_view key, std::string_view value);
platform::Result ApplyMcuRigText(McuRigScenario& scenario, std::string_view text);

// The generated image: program-like bytes whose first 20 (the signature a
// comparer searches the stream for) are all different and found nowhere else
// in the image, nor across the seam of two copies.
ProcessorImage GenerateProcessorImage(uint32_t seed);

// Where a corrupt copy k has its inverted byte, and where copy 1 drops bytes.
constexpr uint32_t CorruptOffset(uint64_t copy)
{
    return 0x0800 + static_cast<uint32_t>(copy % 0x0800);
}
constexpr uint32_t kDropOffset = 0x0400;

class McuRig : public LinePeer {
public:
    // cycles: the board's machine cycles at 11.0592 MHz, the unit of the clock.
    static constexpr uint64_t kCyclesPerSecond = 11059200 / 12;

    // Throws std::runtime_error (one-line text) when the image file is unusable.
    explicit McuRig(const McuRigScenario& scenario, std::ostream* trace = nullptr);
    McuRig(const McuRig&) = delete;
    McuRig& operator=(const McuRig&) = delete;

    Device& GetDevice() { return device_; }
    const ProcessorImage& Image() const { return image_; }
    const ProcessorImage& Served() const { return served_; }
    // Copy k as the rig sends it (pv: of the stream, mv: dump k).
    std::vector<uint8_t> Copy(uint64_t k) const;
    // Writes the image to the scenario's reference file, if it names one:
    // never over the image file it was read from or another file the
    // simulator reads (alsoRead), nor a device, FIFO or folder.
    platform::Result WriteReference(std::vector<InputFile> alsoRead = {}) const;

    // LinePeer
    bool ProcessDue(std::optional<uint64_t> nextInput) override;
    void Take(const LineByte& input) override;
    bool Busy() const override;
    std::optional<uint64_t> NextEvent() const override;
    bool Streams() const override { return true; }

private:
    void StartCopy();
    static ProcessorImage LoadImage(const McuRigScenario& scenario);

    McuRigScenario scenario_;
    ProcessorImage image_, served_;
    Device device_;
    Trace& trace_;
    uint64_t byteCycles_;

    // The sender: while `sending`, byte `offset` of `copy_` leaves with its stop bit at nextAt_.
    bool sending_ = false;
    uint64_t nextAt_ = 0;
    uint64_t copies_ = 0;  // copies begun
    std::vector<uint8_t> copy_;
    size_t offset_ = 0;
    uint64_t sentInCopy_ = 0;  // mv: bytes of this dump, surplus included
    uint64_t sent_ = 0;        // pv: bytes of the stream
};

}  // namespace sim
