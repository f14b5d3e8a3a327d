/*
 * Reads and rewrites Windows-profile settings files by splitting their Windows-1251 bytes into
 * lines that keep their own line ends, so that joining them back reproduces the file except where
 * a key was set. IniLookup and IniUpdate work on bytes in memory: names are converted from UTF-8
 * first, then FindSection and FindKey locate the first case-insensitive match. IniFile methods
 * load the file anew, with a size limit, on each call. Writes pass the whole updated text to
 * WriteFileAtomically, so all keys of one WriteStrings call land in one replacement.
 */
#include "platform/ini/IniFile.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/files/AtomicFile.h"
#include "platform/text/Cp1251.h"

namespace platform {

namespace {

// One line of the file as it stands on disk (Windows-1251 bytes).
struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n" or "" (last line without one)
};

constexpr std::string_view kCrLf = "\r\n";

// Blanks here are space, tab and CR, so a stray CR left before a line end never becomes part of a
// name or value.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Each Line keeps its own end, so a file mixing CR LF and LF joins back byte for byte: "a\r\nb"
// gives {"a","\r\n"} and {"b",""}. Empty input gives no lines, and a final "\n" adds no empty last
// line.
std::vector<Line> SplitLines(std::string_view bytes)
{
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            lines.push_back({std::string(bytes), ""});
            break;
        }
        std::string_view text = bytes.substr(0, nl);
        const bool crlf = !text.empty() && text.back() == '\r';
        if (crlf) text.remove_suffix(1);
        lines.push_back({std::string(text), std::string(crlf ? "\r\n" : "\n")});
        bytes.remove_prefix(nl + 1);
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l.text + l.end;
    return out;
}

// The section name of a header line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    // A header without ']' still counts, its name running to the line end: "[ Main" gives "Main";
    // anything after ']' is ignored.
    const size_t close = line.find(']');
    return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

// Key and raw value of a "Key=Value" line.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    // The first '=' splits, so a value may contain '=': "A=b=c" gives key "A" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// A real settings file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxIniBytes = 64 * 1024;

// The file's bytes; a missing file reads as empty.
platform::Result Load(const std::filesystem::path& path, std::string& bytes)
{
    bool missing = false;
    auto read = ReadRegularFile(path, kMaxIniBytes, bytes, &missing);
    // Only a file that does not exist reads as empty; any other failure, such as a device or an
    // oversized file, is passed on, so writers refuse to replace it.
    if (!read && missing) return platform::Result::Ok();
    return read;
}

// Where a section lies in the file: its header line and the first line after it.
struct Span {
    size_t header;
    size_t end;
};

std::optional<Span> FindSection(const std::vector<Line>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name || !Cp1251EqualNoCase(*name, section)) continue;
        // The section runs to the next header or to the end; only the first matching header is
        // used, so a later section of the same name is never read or written.
        size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end].text)) ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

// Only the lines inside the span are searched; lines without '=' are passed over, and the first
// matching key wins.
std::optional<size_t> FindKey(const std::vector<Line>& lines, Span span, std::string_view key)
{
    for (size_t i = span.header + 1; i < span.end; ++i) {
        std::string_view k, v;
        if (KeyValue(lines[i].text, k, v) && Cp1251EqualNoCase(k, key)) return i;
    }
    return std::nullopt;
}

// Fails with a message naming what was being converted when a character has no Windows-1251 code.
platform::Result Encoded(std::string_view utf8, std::string& out, std::string_view what)
{
    if (Cp1251FromUtf8(utf8, out)) return platform::Result::Ok();
    return platform::Result::Fail(std::string(what) +
                                  " содержит символы, которые нельзя записать в кодировке Windows-1251");
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> IniLookup(std::string_view bytes, std::string_view section, std::string_view key)
{
    std::string sec, k;
    // A name that cannot be written in Windows-1251 cannot appear in the file, so it reads as
    // missing.
    if (!Cp1251FromUtf8(section, sec) || !Cp1251FromUtf8(key, k)) return std::nullopt;
    const auto lines = SplitLines(bytes);
    const auto span = FindSection(lines, Trim(sec));
    if (!span) return std::nullopt;
    const auto at = FindKey(lines, *span, Trim(k));
    if (!at) return std::nullopt;
    std::string_view name, value;
    KeyValue(lines[*at].text, name, value);
    // Only one pair of matching quotes is removed: 'x' gives x, a value of "x' stays as it is, and
    // a lone quote character is kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Utf8FromCp1251(value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::string bytes;
    // Any read failure, not only a missing file, gives the default.
    if (!Load(path_, bytes)) return std::string(defaultValue);
    return IniLookup(bytes, section, key).value_or(std::string(defaultValue));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    int value = 0;
    // The empty default makes a missing key fail to parse, which yields defaultValue.
    return ParseIniInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

platform::Result IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    return WriteStrings(section, {{std::string(key), std::string(value)}});
}

platform::Result IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

// Every name and value is checked and converted before bytes is touched, so a refused update
// leaves bytes unchanged. Each key is then set in turn on the split lines.
platform::Result IniUpdate(std::string& bytes, std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string sec;
    if (auto encoded = Encoded(section, sec, "Имя раздела"); !encoded) return encoded;
    sec = std::string(Trim(sec));
    // The name is trimmed as the reader trims it. A name that is empty, spans lines or contains
    // ']' would not read back as this section.
    if (sec.empty() || HasLineBreak(sec) || sec.find(']') != std::string::npos)
        return platform::Result::Fail("недопустимое имя раздела");
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [key, value] : values) {
        std::string k, v;
        if (auto ok = Encoded(key, k, "Имя ключа"); !ok) return ok;
        if (auto ok = Encoded(value, v, "Значение"); !ok) return ok;
        k = std::string(Trim(k));
        // A key containing '=' or starting with '[' would read back as another key or as a header.
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string::npos || k.front() == '[')
            return platform::Result::Fail("недопустимое имя ключа");
        if (HasLineBreak(v)) return platform::Result::Fail("значение не может содержать перевод строки");
        encoded.emplace_back(std::move(k), std::move(v));
    }

    auto lines = SplitLines(bytes);
    // Whatever is appended must start on a line of its own.
    auto terminateLast = [&lines] {
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = std::string(kCrLf);
    };

    auto span = FindSection(lines, sec);
    if (!span) {
        terminateLast();
        // A blank line separates the new section from any text before it; an empty file gets the
        // header as its first line.
        if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back({"", std::string(kCrLf)});
        lines.push_back({"[" + sec + "]", std::string(kCrLf)});
        // The new section has no lines yet: its span ends right after the header.
        span = Span{lines.size() - 1, lines.size()};
    }
    for (const auto& [k, v] : encoded) {
        if (const auto at = FindKey(lines, *span, k)) {
            std::string_view name, old;
            KeyValue(lines[*at].text, name, old);
            lines[*at].text = std::string(name) + "=" + v;  // the key keeps its spelling in the file
            continue;
        }
        // A new key goes after the section's last non-blank line.
        size_t pos = span->end;
        while (pos > span->header + 1 && Trim(lines[pos - 1].text).empty()) --pos;
        // The line the key goes after may be the file's last line, without a line end; it gets CR
        // LF first. Blank lines that trail the section stay below the new key.
        if (lines[pos - 1].end.empty()) lines[pos - 1].end = std::string(kCrLf);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), Line{k + "=" + v, std::string(kCrLf)});
        // The span grows with each insertion, so later keys of this call search and insert within
        // the updated section.
        ++span->end;
    }
    bytes = JoinLines(lines);
    return platform::Result::Ok();
}

platform::Result IniFile::WriteStrings(std::string_view section,
                                       const std::vector<std::pair<std::string, std::string>>& values)
{
    // A file that cannot be read is not replaced: its other lines would be lost.
    std::string bytes;
    if (auto loaded = Load(path_, bytes); !loaded) return loaded;
    if (auto updated = IniUpdate(bytes, section, values); !updated) return updated;
    // Reached only once the whole update succeeded in memory, so a refused key never leaves a
    // half-written file.
    return WriteFileAtomically(path_, bytes);
}

bool ParseIniInteger(std::string_view text, int& value)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A hex prefix needs at least one digit after it; a bare "0x" stays decimal and fails on the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    uint64_t magnitude = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after every digit, so the 64-bit magnitude cannot overflow; "99999999999" stops
        // here.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (base == 16) {  // hexadecimal covers the 32 bits: $FFFFFFFF is -1
        const auto bits = static_cast<uint32_t>(magnitude);
        // The sign applies to the 32-bit pattern: "-$1" gives 0u - 1, which is -1.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    // The decimal range is that of int32: -2147483648 is accepted, 2147483648 is not.
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return false;
    // Negating in int64 keeps -2147483648 from overflowing before the cast.
    value = negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

}  // namespace platform
