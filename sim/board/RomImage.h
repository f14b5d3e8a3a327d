// Program memory images. The ROM occupies 2000h..FFFFh; its 16-bit byte sum
// is the checksum the PC program checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/Result.h"

namespace sim {

using CodeMemory = std::array<uint8_t, 65536>;

// Deterministic bytes that look like a program's code (opcodes with their
// operands), the same for the same seed.
void FillProgramLike(std::span<uint8_t> out, uint32_t seed);

// The generated default image (program-like bytes) in 2000h..FFFFh.
void FillDefaultRom(CodeMemory& code);
// Its checksum, as RomChecksum() computes it: 4B4Ah.
constexpr uint16_t kDefaultRomChecksum = 0x4B4A;

// Loads a raw image: 65536 bytes fill the whole space, 57344 bytes fill
// 2000h..FFFFh.
platform::Result LoadRom(const std::string& path, CodeMemory& code);

// 16-bit sum of the bytes 2000h..FFFFh.
uint16_t RomChecksum(const CodeMemory& code);

}  // namespace sim
