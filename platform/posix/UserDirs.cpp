/*
 * Decides where a program keeps its settings and data: in its own folder when it runs unpacked, or
 * under the XDG config and data homes when it counts as installed. ThisProcess gathers the
 * program's folder, the real environment and the password-file home, then hands them to
 * ResolveUserDirs, which reads nothing itself. EnsureUserFolder then creates the folder that was
 * chosen.
 */
#include "platform/files/UserDirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/files/AppDir.h"

namespace platform {

namespace fs = std::filesystem;

bool IsInstalledFolder(const fs::path& appDir)
{
    std::error_code ec;
    if (fs::exists(appDir / kInstalledMarker, ec)) return true;
    // The added slash lets /usr itself match while /usrlocal does not; an empty result on error
    // becomes "/" and matches neither.
    const std::string dir = fs::weakly_canonical(appDir, ec).string() + "/";
    for (std::string_view system : {"/usr/", "/opt/"})
        if (std::string_view(dir).starts_with(system)) return true;
    // A folder this user cannot write to also counts as installed, so settings go under the home
    // folder.
    return ::access(appDir.c_str(), W_OK) != 0;
}

namespace {

// An XDG variable counts only when it holds an absolute path.
fs::path XdgBase(const EnvLookup& env, const char* name, const fs::path& home, const char* fallback)
{
    if (const char* value = env(name); value && value[0] == '/') return value;
    fs::path base = home;
    // With XDG_CONFIG_HOME unset or relative and HOME=/home/u, the result is /home/u/.config; the
    // home passed in is used only when HOME is unset or relative.
    if (const char* h = env("HOME"); h && h[0] == '/') base = h;
    return base / fallback;
}

fs::path Home()
{
    // With no password entry, or no home in it, /tmp is used.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

UserDirs ThisProcess()
{
    const fs::path app = AppDir();
    return ResolveUserDirs(
        app, IsInstalledFolder(app), [](const char* name) { return std::getenv(name); }, Home());
}

UserDirs ResolveUserDirs(const fs::path& appDir, bool installed, const EnvLookup& env, const fs::path& home)
{
    // Appending an empty element makes both paths end in a separator.
    if (!installed) return {false, appDir / "", appDir / ""};
    return {true, XdgBase(env, "XDG_CONFIG_HOME", home, ".config") / kUserFolderName / "",
            XdgBase(env, "XDG_DATA_HOME", home, ".local/share") / kUserFolderName / ""};
}

bool EnsureUserFolder(const fs::path& folder)
{
    fs::path partial;
    for (const auto& part : folder.lexically_normal()) {
        // A path that ends in a slash yields an empty last element, which is skipped.
        if (part.empty()) continue;
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::error_code ec;
    // A file with that name also makes mkdir report EEXIST, so this final check confirms the path
    // is a folder.
    return fs::is_directory(folder, ec);
}

}  // namespace platform
