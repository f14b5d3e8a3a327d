// Replacing a file so that a reader sees either the old contents or the new,
// never a half-written file: the new bytes go to a temporary file in the same
// folder, are flushed to the disk, and the temporary file is renamed over the
// old one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// True when target now holds exactly bytes. On failure the old file (if any)
// is untouched, no temporary file is left behind and reason (when given)
// receives a Russian description for the user, with the system's reason.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* reason = nullptr);

// A Russian description of a system error number, for messages to the user.
std::string SystemErrorText(int error);

}  // namespace platform
