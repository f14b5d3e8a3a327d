// Finding the peripheral processor's image in its captured stream. The stream
// repeats the 4096-byte image; a copy begins where the reference file's first
// 20 bytes (the signature) appear. A copy equal to the file proves the image
// right. Otherwise two copies that agree with each other prove that the
// processor really holds that image, so its differences from the file are
// real; copies that all disagree point at a bad link instead.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mcucheck {

constexpr int kSignatureSize = 20;
constexpr int kCopySize = 4096;
// Copies are looked for at offsets 0 to 16363 of the capture.
constexpr int kLastCandidate = 16363;

struct Difference {
    int offset;  // image offset, 0 to 4095
    uint8_t device;
    uint8_t file;
    friend bool operator==(const Difference&, const Difference&) = default;
};

struct StreamVerdict {
    enum Kind { Equal, Different, LinkError } kind = LinkError;
    // Different: where the copy compared with the file begins and where its
    // twin begins (both -1 when no signature was found at all), and every
    // offset at which the copy differs from the file.
    int copyAt = -1;
    int twinAt = -1;
    std::vector<Difference> differences;
    friend bool operator==(const StreamVerdict&, const StreamVerdict&) = default;
};

// Offsets m (ascending, m <= 16363) at which the signature begins and whose
// whole 4096-byte window lies inside the captured bytes: bytes past the
// capture are left over from earlier runs and prove nothing.
std::vector<int> CopyCandidates(std::span<const uint8_t> captured, std::span<const uint8_t> reference);

// captured: the bytes of this capture only. reference: at least 4096 bytes.
// Same outcome as trying every candidate against the file, then every pair
// a < b (a ascending, then b ascending) for identical windows, but in time
// near linear in the capture: windows are compared by hash first and only
// equal hashes are compared byte by byte.
StreamVerdict AnalyseStream(std::span<const uint8_t> captured, std::span<const uint8_t> reference);

// Every offset of the first 4096 bytes at which image and reference differ.
std::vector<Difference> Differences(std::span<const uint8_t> image, std::span<const uint8_t> reference);

}  // namespace mcucheck
