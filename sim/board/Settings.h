// Settings of a simulated unit or rig, as `key = value` lines of a scenario
// file or as kkmsim options: a table of keys with their value form, meaning
// and setter, and the small parsers the setters share.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/Files.h"

namespace sim {

struct SettingHelp {
    std::string_view key;
    std::string_view value;
    std::string_view text;
};

// A byte of an image that differs: its address (or offset) and value.
struct ByteChange {
    uint32_t address;
    uint8_t value;
};

namespace settings {

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

inline std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto p = s.find(sep);
        parts.push_back(Trim(s.substr(0, p)));
        if (p == std::string_view::npos) return parts;
        s.remove_prefix(p + 1);
    }
}

inline std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> words;
    for (auto w : Split(Trim(s), ' '))
        if (!w.empty()) words.push_back(w);
    return words;
}

// A whole unsigned number in `base`, at most `max`.
template <typename T>
bool Number(std::string_view s, T& out, int base = 10, T max = std::numeric_limits<T>::max())
{
    if (s.empty()) return false;
    uint64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size() || v > static_cast<uint64_t>(max)) return false;
    out = static_cast<T>(v);
    return true;
}

// Seconds: a decimal number from 0 to 10^7.
inline bool Seconds(std::string_view s, double& out)
{
    if (s.empty() || s.size() > 32) return false;
    const std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 1e7) return false;
    out = v;
    return true;
}

// Exactly N hex bytes separated by spaces.
template <size_t N>
bool HexBytes(std::string_view s, std::array<uint8_t, N>& out)
{
    const auto words = Words(s);
    if (words.size() != N) return false;
    for (size_t i = 0; i < N; ++i)
        if (!Number<uint8_t>(words[i], out[i], 16)) return false;
    return true;
}

// "ADDR:VAL[,ADDR:VAL...]" in hex with every ADDR below `size`, added to `out`.
inline bool ByteChanges(std::string_view s, uint32_t size, std::vector<ByteChange>& out)
{
    std::vector<ByteChange> parsed;
    for (const auto item : Split(s, ',')) {
        const auto p = Split(item, ':');
        ByteChange c{};
        if (p.size() != 2 || !Number<uint32_t>(p[0], c.address, 16, size - 1) || !Number<uint8_t>(p[1], c.value, 16))
            return false;
        parsed.push_back(c);
    }
    out.insert(out.end(), parsed.begin(), parsed.end());
    return true;
}

// One setting of a T: its help and how it is applied (false: bad value).
template <typename T>
struct Setting {
    SettingHelp help;
    std::function<bool(T&, std::string_view)> set;
};

template <typename T>
std::vector<SettingHelp> Help(const std::vector<Setting<T>>& table)
{
    std::vector<SettingHelp> help;
    for (const auto& s : table) help.push_back(s.help);
    return help;
}

// Applies one setting; a failure names the problem.
template <typename T>
platform::Result Apply(const std::vector<Setting<T>>& table, T& target, std::string_view key, std::string_view value)
{
    value = Trim(value);
    for (const auto& s : table) {
        if (s.help.key != key) continue;
        if (!s.set(target, value))
            return platform::Result::Fail("bad value for " + std::string(key) + ": '" + Shown(value) + "' (expected " +
                                          std::string(s.help.value) + ")");
        return platform::Result::Ok();
    }
    return platform::Result::Fail("unknown setting '" + Shown(key) + "'");
}

// Applies a file's `key = value` lines (# starts a comment). A failure says
// "line N: ..." of the first bad line.
template <typename T>
platform::Result ApplyText(const std::vector<Setting<T>>& table, T& target, std::string_view text)
{
    int number = 0;
    for (auto line : Split(text, '\n')) {
        ++number;
        const auto hash = line.find('#');
        if (hash != std::string_view::npos) line = Trim(line.substr(0, hash));
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return platform::Result::Fail("line " + std::to_string(number) + ": expected key = value");
        const auto applied = Apply(table, target, Trim(line.substr(0, eq)), line.substr(eq + 1));
        if (!applied) return platform::Result::Fail("line " + std::to_string(number) + ": " + applied.reason());
    }
    return platform::Result::Ok();
}

}  // namespace settings
}  // namespace sim
