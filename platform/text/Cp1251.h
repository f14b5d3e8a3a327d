// Windows-1251 (Cyrillic) <-> UTF-8, by a fixed table: the settings files and
// saved reports of the bench programs are written in this code page.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every byte has a character (the one gap, 98h, maps to U+0098), so decoding
// never fails and encoding the result gives the same bytes back.
std::string Utf8FromCp1251(std::string_view bytes);

// False when text is not valid UTF-8 or holds a character that Windows-1251
// cannot store; out is then unspecified.
bool Cp1251FromUtf8(std::string_view text, std::string& out);

// Lower case of one Windows-1251 byte: Latin A-Z and every Cyrillic capital
// of the code page (А-Я, Ё, Ђ, Ѓ, Є, Ѕ, І, Ї, Ј, Љ, Њ, Ћ, Ќ, Ў, Џ, Ґ).
char Cp1251Lower(char byte);

// Case-insensitive equality of two Windows-1251 strings, as the Windows
// profile routines compare section and key names.
bool Cp1251EqualNoCase(std::string_view a, std::string_view b);

}  // namespace platform
