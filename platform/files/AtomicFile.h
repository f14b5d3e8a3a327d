// Reading and replacing the small files the programs keep (settings, reference
// images, saved reports) so that nothing a user hands them can hang or exhaust
// the program, and a reader sees either the old contents or the new, never a
// half-written file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace platform {

// How the reasons below name the file. The programs' users read Russian,
// with the path in «»; kkmsim's command line writes English and names the
// file in its own words ("ROM image /tmp/x.bin"), already made printable.
struct FileWords {
    bool english = false;
    std::string name;  // English only: what the file is called in a message
};

// Replaces target with bytes: the new bytes go to a temporary file in the
// target's folder, are flushed to the disk, and the temporary file is renamed
// over the old one. A symbolic link stays a link: the file it points to is
// replaced. Anything but a regular file standing at the path (a folder, a
// device, a FIFO) is refused and left alone. On failure the old file (if any)
// is untouched, no temporary file is left behind, and the reason names the
// target, never the temporary file.
platform::Result WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                     const FileWords& words = {});

// Reads a whole regular file of at most maxBytes into bytes, never blocking: a
// folder, FIFO, device or a larger file is refused with a reason. missing
// (when given) tells a file that does not exist from one that cannot be read.
platform::Result ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes,
                                 bool* missing = nullptr, const FileWords& words = {});

// Reads at most the first maxBytes of a regular file into bytes, whatever its
// size, never blocking: what lies beyond is never read. A folder, or a path
// that leads through a file, counts as missing (there is no file there); a
// FIFO or device is refused with a reason.
platform::Result ReadRegularFilePrefix(const std::filesystem::path& path, size_t maxBytes, std::string& bytes,
                                       bool* missing = nullptr, const FileWords& words = {});

// A Russian description of a system error number, for messages to the user.
std::string SystemErrorText(int error);

}  // namespace platform
