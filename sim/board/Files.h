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

#include "platform/Result.h"

namespace sim {

// Reads a regular file of at most maxBytes bytes into out. With prefixOnly,
// a longer file is fine and only its first maxBytes bytes are read. The
// reason of a failure names the file as `what` ("cannot open ROM image x: ...",
// "ROM image x is not a regular file", "... is larger than N bytes").
platform::Result ReadFileCapped(std::string_view what, const std::string& path, size_t maxBytes,
                                std::vector<uint8_t>& out, bool prefixOnly = false);

// A file the simulator reads, named as in messages ("processor image").
struct InputFile {
    std::string_view what;
    std::string path;
};

// Refuses an output path that is the same file (device and inode, by whatever
// name) as one of the inputs, which writing it would destroy.
platform::Result NotAnInput(std::string_view what, const std::string& path, const std::vector<InputFile>& inputs);

// Writes bytes to an output the user named (a reference file) in one
// replacement: only to a regular file or a new path, through a symbolic link
// to the file it names; a folder, device or FIFO at the path is refused and
// left alone, and so is a path that is the same file (device and inode, by
// whatever name) as one of the inputs, which the output would destroy.
platform::Result WriteOutputFile(std::string_view what, const std::string& path, std::span<const uint8_t> bytes,
                                 const std::vector<InputFile>& inputs);

// Text as it may appear in a one-line message: control characters and bytes
// that are not UTF-8 shown as \xNN, cut after about 60 characters with "...".
std::string Shown(std::string_view text);

}  // namespace sim
