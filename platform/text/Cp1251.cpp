/*
 * Converts between Windows-1251 bytes and UTF-8 and folds case. Every conversion goes through
 * Decode and Encode, which map a byte to its code point and back using three ranges: ASCII, the
 * contiguous block C0h..FFh and the 64-entry kHigh table. Lowercasing goes byte to code point,
 * code point to lower code point, and back to a byte. It is worked out once for all 256 bytes and
 * then looked up.
 */
#include "platform/text/Cp1251.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

// Code points of bytes 80h..BFh; C0h..FFh are U+0410..U+044F, 00h..7Fh ASCII.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t Decode(uint8_t b)
{
    if (b < 0x80) return b;
    // Example: C5h gives 0x0410 + 5 = 0x0415.
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    return kHigh[b - 0x80];
}

// On false, out is left as it was, and LowerTable relies on that.
bool Encode(char32_t c, uint8_t& out)
{
    if (c < 0x80) {
        out = static_cast<uint8_t>(c);
        return true;
    }
    if (c >= 0x0410 && c <= 0x044F) {
        out = static_cast<uint8_t>(0xC0 + (c - 0x0410));
        return true;
    }
    // A linear search over the 64 table entries; it is reached only for code points outside both
    // ranges.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) {
            out = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    return false;
}

char32_t LowerCodePoint(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20;  // А..Я
    // Example: 0x0401 + 0x50 = 0x0451.
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;  // Ѐ..Џ (Ё, Ђ, Є, І, Ї, Ј, Љ, ...)
    if (c == 0x0490) return 0x0491;                   // Ґ
    return c;
}

const std::array<char, 256>& LowerTable()
{
    // The table is built on the first call; the language makes that happen once even when several
    // threads call at the same time.
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            uint8_t lower = static_cast<uint8_t>(b);
            // When the lower code point has no byte, Encode fails and the byte stays as it was.
            Encode(LowerCodePoint(Decode(static_cast<uint8_t>(b))), lower);
            t[b] = static_cast<char>(lower);
        }
        return t;
    }();
    return table;
}

// Inputs come only from Decode, all below U+10000, so three bytes are enough. Example: 0x0410
// gives D0h 90h.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Utf8FromCp1251(std::string_view bytes)
{
    std::string out;
    // Cyrillic letters take two bytes each; the few characters above U+07FF take three and grow
    // the string past this size.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) AppendUtf8(out, Decode(static_cast<uint8_t>(ch)));
    return out;
}

bool Cp1251FromUtf8(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        char32_t c = 0;
        size_t len = 0;
        if (lead < 0x80) {
            c = lead;
            len = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            len = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            len = 4;
        } else {
            return false;
        }
        // A sequence cut short at the end of the text is rejected.
        if (i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms and surrogates are not valid UTF-8.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // Example: C0h 80h decodes to 0, below the minimum of 0x80, and is rejected. Code points
        // above U+10FFFF pass this check but fail Encode.
        if (c < kMinimum[len] || (c >= 0xD800 && c <= 0xDFFF)) return false;
        uint8_t b = 0;
        if (!Encode(c, b)) return false;
        out += static_cast<char>(b);
        i += len;
    }
    return true;
}

char Cp1251Lower(char byte)
{
    // The cast to uint8_t keeps bytes of 80h and above from indexing negatively where char is
    // signed.
    return LowerTable()[static_cast<uint8_t>(byte)];
}

bool Cp1251EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1251Lower(a[i]) != Cp1251Lower(b[i])) return false;
    return true;
}

}  // namespace platform
