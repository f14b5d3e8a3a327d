// The register's keyboard as the keyboard instrument knows it: one table of
// the 33 keys, each with its place in the key matrix (scan column 1..5,
// return bit 0..7), its caption, and where and how it is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace diagbench {

struct KeyColour {
    uint8_t r, g, b;
};
inline constexpr KeyColour kGreyKey{148, 148, 148};
inline constexpr KeyColour kBlueKey{0, 0, 255};
inline constexpr KeyColour kRedKey{255, 0, 0};

struct KeyInfo {
    std::string_view name;     // panel "<name>_Panel", caption label "<name>_Label"
    uint8_t column;            // 1..5
    uint8_t bit;               // return bit 0..7, 0 while the key is down
    std::string_view caption;  // UTF-8
    int x, y, width, height;   // in the keyboard panel
    KeyColour colour;
    int captionPx = 16;  // caption height in pixels
    bool serif = false;  // the "^" key's caption is in a serif face
};

// In key-matrix order: column 1 bit 0 first, bProgon (column 5 bit 7) last.
inline constexpr std::array<KeyInfo, 33> kKeys = {{
    {"b0", 1, 0, "0", 96, 280, 49, 49, kGreyKey},
    {"b1", 1, 1, "1", 96, 224, 49, 49, kGreyKey},
    {"b2", 1, 2, "2", 152, 224, 49, 49, kGreyKey},
    {"b3", 1, 3, "3", 208, 224, 49, 49, kGreyKey},
    {"b4", 1, 4, "4", 96, 168, 49, 49, kGreyKey},
    {"b5", 1, 5, "5", 152, 168, 49, 49, kGreyKey},
    {"b6", 1, 6, "6", 208, 168, 49, 49, kGreyKey},
    {"b7", 1, 7, "7", 96, 112, 49, 49, kGreyKey},
    {"b8", 2, 0, "8", 152, 112, 49, 49, kGreyKey},
    {"b9", 2, 1, "9", 208, 112, 49, 49, kGreyKey},
    {"b00", 2, 2, "00", 152, 280, 49, 49, kGreyKey},
    {"bSep", 2, 3, ".", 208, 280, 49, 49, kGreyKey, 24},
    {"b1D", 2, 4, "1д", 16, 112, 49, 49, kGreyKey},
    {"b2V", 2, 5, "2в", 16, 168, 49, 49, kGreyKey},
    {"b3T", 2, 6, "3т", 16, 224, 49, 49, kGreyKey},
    {"b4C", 2, 7, "4с", 16, 280, 49, 49, kGreyKey},
    {"bProc", 3, 0, "%", 344, 112, 49, 49, kGreyKey},
    {"bVT", 3, 1, "ВТ", 400, 112, 49, 49, kRedKey},
    {"bLeft", 3, 2, "< -", 344, 168, 49, 49, kGreyKey, 19},
    {"bRight", 3, 3, "- >", 400, 168, 49, 49, kGreyKey, 19},
    {"bMult", 3, 4, "X", 344, 224, 49, 49, kGreyKey},
    {"bDiv", 3, 5, "/", 400, 224, 49, 49, kGreyKey},
    {"bEqu", 3, 6, "=", 344, 280, 105, 49, kGreyKey, 24},
    {"bSB", 3, 7, "СБ", 264, 112, 49, 49, kRedKey},
    {"bFC", 4, 0, "ФЦ", 96, 32, 49, 49, kBlueKey},
    {"bKN", 4, 1, "КН", 152, 32, 49, 49, kBlueKey},
    {"bKR", 4, 2, "КР", 208, 32, 49, 49, kBlueKey},
    {"bKL", 4, 3, "КЛ", 264, 32, 49, 49, kBlueKey},
    {"bKCH", 4, 4, "КЧ", 344, 32, 49, 49, kBlueKey},
    {"bKZ", 4, 5, "КЗ", 400, 32, 49, 49, kRedKey},
    {"bNL", 4, 6, "НЛ", 264, 168, 49, 49, kBlueKey},
    {"bVV", 4, 7, "ВВ", 264, 224, 49, 105, kGreyKey},
    {"bProgon", 5, 7, "^", 16, 32, 49, 49, kGreyKey, 27, true},
}};

// The six mode LEDs: 17 x 9 pixels at y = 8, above the keys ФЦ ... КЗ.
inline constexpr int kLedCount = 6;
inline constexpr std::array<int, kLedCount> kLedX = {112, 168, 224, 280, 360, 416};

}  // namespace diagbench
