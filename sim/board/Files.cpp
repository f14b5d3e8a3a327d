#include "sim/board/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

std::string Reason()
{
    return std::strerror(errno);
}

// Length of the valid UTF-8 sequence of a printable character at s, or 0.
size_t PrintableUtf8(std::string_view s)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 >= 0x20 && b0 < 0x7F) return 1;
    size_t n = 0;
    uint32_t cp = 0;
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
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;  // overlong, surrogate
    if (cp < 0xA0) return 0;                                                         // C1 controls
    return n;
}

}  // namespace

std::string ReadFileCapped(std::string_view what, const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                           bool prefixOnly)
{
    out.clear();
    const std::string named = std::string(what) + " " + Shown(path);
    // Non-blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + named + ": " + Reason();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return named + (folder ? " is a folder, not a file" : " is not a regular file");
    }
    // One byte more than allowed tells a file that is too long, whatever its size claims.
    const size_t want = prefixOnly ? maxBytes : maxBytes + 1;
    out.resize(want);
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, out.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string error = "cannot read " + named + ": " + Reason();
            ::close(fd);
            out.clear();
            return error;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    if (got > maxBytes) {
        out.clear();
        return named + " is larger than " + std::to_string(maxBytes) + " bytes";
    }
    return {};
}

std::string WriteFileWhole(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string temporary = path + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot write " + Shown(path) + ": " + Reason();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    std::string error;
    if (done != bytes.size() || ::fsync(fd) != 0) error = "cannot write " + Shown(path) + ": " + Reason();
    if (::close(fd) != 0 && error.empty()) error = "cannot write " + Shown(path) + ": " + Reason();
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = "cannot write " + Shown(path) + ": " + Reason();
    if (!error.empty()) ::unlink(temporary.c_str());
    return error;
}

std::string Shown(std::string_view text)
{
    constexpr size_t kShownChars = 60;
    std::string out;
    size_t chars = 0;
    while (!text.empty()) {
        if (chars == kShownChars) {
            out += "...";
            break;
        }
        if (const size_t n = PrintableUtf8(text)) {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += buf;
            text.remove_prefix(1);
        }
        ++chars;
    }
    return out;
}

}  // namespace sim
