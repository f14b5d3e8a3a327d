// Paths between the programs and the system. The programs build paths from
// UTF-8 text (what Qt, their settings and the command line hand them); the
// system may name them otherwise (UTF-16 on Windows). Every std::filesystem
// call on such a path, and every message that names one, goes through here.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The path as the system knows it, for std::filesystem calls.
std::filesystem::path SystemPath(const std::filesystem::path& path);

// The path as UTF-8 text, for messages and settings files. Never throws,
// whatever the system named its folders.
std::string PathText(const std::filesystem::path& path);

}  // namespace platform
