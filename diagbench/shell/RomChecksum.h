// The ROM checksum shared by the ROM test and the settings dialog: the 16-bit
// wrapping sum of the program-memory pages 20h..FFh (57,344 bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace diagbench {

constexpr uint8_t kRomFirstPage = 0x20;
constexpr int kRomPages = 224;
constexpr size_t kRomImageSize = kRomPages * 256;

uint16_t RomChecksum(std::span<const uint8_t> image);

// Four upper-case hexadecimal digits with leading zeros: 0A1F.
std::string FormatChecksum(uint16_t sum);

// What the settings dialog accepts: one or more hexadecimal digits, nothing else.
bool IsChecksumText(std::string_view text);

// A stored "CRC" read as a number: its low 16 bits (11A2B reads as 1A2B), or
// nothing when the text is empty or not hexadecimal.
std::optional<uint16_t> ParseChecksumText(std::string_view text);

}  // namespace diagbench
