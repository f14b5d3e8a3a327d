// What kkmsim takes from its user and gives back: files read only when they
// are regular files and only up to a limit (a device, a FIFO or a directory
// named by mistake is refused instead of blocking or filling memory), files
// written whole or not at all, and text echoed in error messages kept to one
// short, printable line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Reads a regular file of at most maxBytes bytes into out. With prefixOnly,
// a longer file is fine and only its first maxBytes bytes are read. Returns
// an error text that names the file as `what` ("cannot open ROM image x: ...",
// "ROM image x is not a regular file", "... is larger than N bytes"), or empty.
std::string ReadFileCapped(std::string_view what, const std::string& path, size_t maxBytes, std::vector<uint8_t>& out,
                           bool prefixOnly = false);

// Writes bytes to path through a temporary file beside it that replaces it
// at the end, so that a failure leaves no half-written file. Returns an error text, or empty.
std::string WriteFileWhole(const std::string& path, std::span<const uint8_t> bytes);

// Text as it may appear in a one-line message: control characters and bytes
// that are not UTF-8 shown as \xNN, cut after about 60 characters with "...".
std::string Shown(std::string_view text);

}  // namespace sim
