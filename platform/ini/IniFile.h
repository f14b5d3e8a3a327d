// A settings file in the Windows profile format: "[Section]" header lines and
// "Key=Value" lines, Windows-1251 on disk, CR LF line ends.
//
// Reading follows the Windows profile routines: section and key names match
// without regard to case (Cyrillic included), surrounding blanks of names and
// values are dropped, one pair of matching quotes around a value is removed,
// and the first matching section and key win. Lines outside any section, lines
// without "=", comments and other sections are never touched by a write: the
// file is rewritten byte for byte except the lines that change.
//
// Every write replaces the whole file atomically (see AtomicFile.h): a failed
// write returns the reason and leaves the old file as it was. Only a regular
// file of sane size is read; anything else (a device, a FIFO, a huge file)
// reads as missing, so every key gives its default, and is never replaced.
//
// Nothing is cached: each call reads the file anew. Texts passed in and out are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace platform {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    // The value, or defaultValue when the file, section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // The value read as an integer (see ParseIniInteger), or defaultValue when
    // it is missing or not a number.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

    // Sets one key, creating the file, the section or the key as needed.
    platform::Result WriteString(std::string_view section, std::string_view key, std::string_view value);
    platform::Result WriteInteger(std::string_view section, std::string_view key, int value);

    // Sets several keys of one section in one replacement of the file: either
    // all of them are stored or none. New keys are added in the given order.
    platform::Result WriteStrings(std::string_view section,
                                  const std::vector<std::pair<std::string, std::string>>& values);

private:
    std::filesystem::path path_;
};

// The same rules on a file's bytes (Windows-1251) in memory; names and values
// are UTF-8. IniLookup gives the value, or nothing when the section or key is
// missing. IniUpdate sets the keys as WriteStrings does, or refuses with the
// reason and leaves bytes as they were.
std::optional<std::string> IniLookup(std::string_view bytes, std::string_view section, std::string_view key);
platform::Result IniUpdate(std::string& bytes, std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& values);

// How an integer setting is read, as the window library's ini reader does it
// (rather than the raw Windows routine, which takes leading digits and gives
// 0 for "abc"): the whole text must be a number, either decimal with an
// optional sign, or hexadecimal after "0x" or "$", within 32 bits. "12abc",
// "", "abc" and "99999999999" are not numbers.
bool ParseIniInteger(std::string_view text, int& value);

}  // namespace platform
