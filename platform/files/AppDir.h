// The folder of the running program (its AppDir): settings files and the
// ports/COMn links live there.
#pragma once

#include <filesystem>

namespace platform {

// With a trailing separator.
std::filesystem::path AppDir();

}  // namespace platform
