// The keyboard matrix: which scan column (1..5) and return bit (0..7) each key sits on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

struct KeyPosition {
    std::string_view name;
    uint8_t column;  // 1..5, driven low by bits 0..4 of the A000h latch
    uint8_t bit;     // return line read at 0000h, 0 while the key is down
};

inline constexpr KeyPosition kKeyMap[] = {
    {"b0", 1, 0},    {"b1", 1, 1},     {"b2", 1, 2},      {"b3", 1, 3},   {"b4", 1, 4},    {"b5", 1, 5},
    {"b6", 1, 6},    {"b7", 1, 7},     {"b8", 2, 0},      {"b9", 2, 1},   {"b00", 2, 2},   {"bSep", 2, 3},
    {"b1D", 2, 4},   {"b2V", 2, 5},    {"b3T", 2, 6},     {"b4C", 2, 7},  {"bProc", 3, 0}, {"bVT", 3, 1},
    {"bLeft", 3, 2}, {"bRight", 3, 3}, {"bMult", 3, 4},   {"bDiv", 3, 5}, {"bEqu", 3, 6},  {"bSB", 3, 7},
    {"bFC", 4, 0},   {"bKN", 4, 1},    {"bKR", 4, 2},     {"bKL", 4, 3},  {"bKCH", 4, 4},  {"bKZ", 4, 5},
    {"bNL", 4, 6},   {"bVV", 4, 7},    {"bProgon", 5, 7},
};

inline std::optional<KeyPosition> FindKey(std::string_view name)
{
    for (const auto& k : kKeyMap)
        if (k.name == name) return k;
    return std::nullopt;
}

}  // namespace sim
