// Where a program keeps what its user makes: the settings files, the
// ports/COMn links and Romcheck's default reference images.
//
// A portable build (build/bin) keeps them beside the program, as it always
// did. An installed program's folder belongs to the system, so they move to the
// user's own folders: settings and ports/ to $XDG_CONFIG_HOME/zernik7-bench/
// (~/.config/zernik7-bench/), reference images, which are data the user brings
// rather than configuration, to $XDG_DATA_HOME/zernik7-bench/
// (~/.local/share/zernik7-bench/).
#pragma once

#include <filesystem>
#include <functional>

namespace platform {

inline constexpr const char* kUserFolderName = "zernik7-bench";
// Put by `cmake --install` at <prefix>/share/zernik7-bench/installed: whatever
// the prefix and whoever runs the program (root can write anywhere), a
// program beside it is an installed one.
inline constexpr const char* kInstalledMarker = "../share/zernik7-bench/installed";

struct UserDirs {
    bool installed = false;
    std::filesystem::path settings;  // settings files and ports/, with a trailing separator
    std::filesystem::path data;      // default reference images, with a trailing separator
};

// Whether the program in appDir is an installed one: the install marker lies
// beside it, or it sits under /usr or /opt, or its folder is not writable
// (access(W_OK), so a read-only medium counts too).
bool IsInstalledFolder(const std::filesystem::path& appDir);

// The rule apart from the process. env looks a variable up (null when unset);
// home is the fallback when HOME is unset too.
using EnvLookup = std::function<const char*(const char*)>;
UserDirs ResolveUserDirs(const std::filesystem::path& appDir, bool installed, const EnvLookup& env,
                         const std::filesystem::path& home);

// Creates a folder and its missing parents with mode 0700 (the user's own
// files; the XDG rule for folders it creates). False when it cannot.
bool EnsureUserFolder(const std::filesystem::path& folder);

// The running program's folders, by the rule above (each backend's own way
// to the program folder, the environment and the home folder).
UserDirs ThisProcess();

// This process's folders; an installed program creates them when asked for.
std::filesystem::path SettingsDir();
std::filesystem::path DataDir();

}  // namespace platform
