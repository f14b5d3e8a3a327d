#include "platform/files/PathText.h"

namespace platform {

// POSIX names are the bytes the programs build them from.
std::filesystem::path SystemPath(const std::filesystem::path& path)
{
    return path;
}

std::string PathText(const std::filesystem::path& path)
{
    return path.string();
}

}  // namespace platform
