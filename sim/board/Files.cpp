/*
 * Helpers for the simulator's user files. Reads go through the platform's regular-file readers
 * with a byte cap. Writes replace a file atomically after NotAnInput has compared device and inode
 * against every input. Shown renders any text for a one-line message, using PrintableUtf8 to
 * decide character by character what passes through and what becomes a \xNN escape.
 */
#include "sim/board/Files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/files/AtomicFile.h"

namespace sim {
namespace {

// Length of the valid UTF-8 sequence of a printable character at s, or 0.
size_t PrintableUtf8(std::string_view s)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    // Printable ASCII is one byte.
    if (b0 >= 0x20 && b0 < 0x7F) return 1;
    size_t n = 0;
    uint32_t cp = 0;
    // The lead byte gives the sequence length and its payload bits.
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not printable.
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Each continuation byte must be 10xxxxxx and adds six bits.
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, which is below 80h, so it is rejected as overlong and each byte
    // is escaped.
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;  // overlong, surrogate
    // Two-byte codes up to U+009F are C1 controls. Example: C2 85 is rejected.
    if (cp < 0xA0) return 0;                                                         // C1 controls
    return n;
}

}  // namespace

platform::Result ReadFileCapped(std::string_view what, const std::string& path, size_t maxBytes,
                                std::vector<uint8_t>& out, bool prefixOnly)
{
    out.clear();
    const platform::FileWords words{.english = true, .name = std::string(what) + " " + Shown(path)};
    std::string bytes;
    auto read = prefixOnly ? platform::ReadRegularFilePrefix(path, maxBytes, bytes, nullptr, words)
                           : platform::ReadRegularFile(path, maxBytes, bytes, nullptr, words);
    // out was cleared first, so a failed read leaves it empty.
    if (read) out.assign(bytes.begin(), bytes.end());
    return read;
}

platform::Result NotAnInput(std::string_view what, const std::string& path, const std::vector<InputFile>& inputs)
{
    // stat() follows symbolic links: an output written through a link to an
    // input is caught as well as a second hard link to it.
    struct stat out {};
    // An output that does not exist yet, or cannot be examined, cannot be an input. Inputs that
    // cannot be examined are skipped.
    if (path.empty() || ::stat(path.c_str(), &out) != 0) return platform::Result::Ok();
    for (const auto& input : inputs) {
        struct stat in {};
        if (input.path.empty() || ::stat(input.path.c_str(), &in) != 0) continue;
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return platform::Result::Fail("cannot write " + std::string(what) + " " + Shown(path) +
                                          ": it is the same file as the " + std::string(input.what) + " " +
                                          Shown(input.path) + " read from");
    }
    return platform::Result::Ok();
}

platform::Result WriteOutputFile(std::string_view what, const std::string& path, std::span<const uint8_t> bytes,
                                 const std::vector<InputFile>& inputs)
{
    const std::string named = std::string(what) + " " + Shown(path);
    // The check comes before any write, so a clash leaves every file untouched.
    if (auto free = NotAnInput(what, path, inputs); !free) return free;
    return platform::WriteFileAtomically(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                         platform::FileWords{.english = true, .name = named});
}

std::string Shown(std::string_view text)
{
    constexpr size_t kShownChars = 60;
    std::string out;
    size_t chars = 0;
    while (!text.empty()) {
        // The count is of characters, not bytes. "..." is added only when text remains: 61
        // characters show 60 plus "...", while exactly 60 show no "...".
        if (chars == kShownChars) {
            out += "...";
            break;
        }
        if (const size_t n = PrintableUtf8(text)) {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        } else {
            char buf[8];
            // An unprintable byte becomes a four-character escape and counts as one character.
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += buf;
            text.remove_prefix(1);
        }
        ++chars;
    }
    return out;
}

}  // namespace sim
