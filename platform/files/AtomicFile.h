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

// Replaces target with bytes: the new bytes go to a temporary file in the
// target's folder, are flushed to the disk, and the temporary file is renamed
// over the old one. A symbolic link stays a link: the file it points to is
// replaced. On failure the old file (if any) is untouched, no temporary file
// is left behind, and the reason is a Russian description for the user.
platform::Result WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole regular file of at most maxBytes into bytes, never blocking: a
// folder, FIFO, device or a larger file is refused with a reason. missing
// (when given) tells a file that does not exist from one that cannot be read.
platform::Result ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes,
                                 bool* missing = nullptr);

// A Russian description of a system error number, for messages to the user.
std::string SystemErrorText(int error);

}  // namespace platform
