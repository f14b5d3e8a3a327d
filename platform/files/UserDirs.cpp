/*
 * Gives this process's settings and data folders, creating a folder first only when the program
 * counts as installed.
 */
#include "platform/files/UserDirs.h"

namespace platform {

namespace fs = std::filesystem;

fs::path SettingsDir()
{
    const UserDirs dirs = ThisProcess();
    if (dirs.installed) EnsureUserFolder(dirs.settings);
    return dirs.settings;
}

fs::path DataDir()
{
    const UserDirs dirs = ThisProcess();
    if (dirs.installed) EnsureUserFolder(dirs.data);
    return dirs.data;
}

}  // namespace platform
