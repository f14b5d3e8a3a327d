/*
 * Computes the 16-bit wrapping byte sum of a ROM image and converts it to and from hexadecimal
 * text.
 */
#include "diagbench/shell/RomChecksum.h"

#include <cstdio>

namespace diagbench {

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

uint16_t RomChecksum(std::span<const uint8_t> image)
{
    uint16_t sum = 0;
    // The cast wraps the sum modulo 65536, so 0xFFFF + 0x02 gives 0x0001.
    for (uint8_t b : image) sum = static_cast<uint16_t>(sum + b);
    return sum;
}

std::string FormatChecksum(uint16_t sum)
{
    char text[8];
    // Eight bytes hold the four digits and the terminating zero.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(sum));
    return text;
}

bool IsChecksumText(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    return true;
}

std::optional<uint16_t> ParseChecksumText(std::string_view text)
{
    if (!IsChecksumText(text)) return std::nullopt;
    uint16_t value = 0;
    // Each digit shifts in four bits, and the cast keeps only the low 16. For example, 11A2B
    // becomes 0x1A2B.
    for (char c : text) value = static_cast<uint16_t>((value << 4) | HexDigit(c));
    return value;
}

}  // namespace diagbench
