/*
 * Takes the program folder from /proc/self/exe, or the current folder when that link cannot be
 * read, with a separator appended.
 */
#include "platform/files/AppDir.h"

namespace platform {

std::filesystem::path AppDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec) / "";
    return exe.parent_path() / "";
}

}  // namespace platform
