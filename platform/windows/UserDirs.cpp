/*
 * Decides where the program keeps its settings and the user's files on Windows. ThisProcess takes
 * the program folder, asks IsInstalledFolder whether it counts as installed, and passes that
 * verdict, an environment lookup and the profile folder to ResolveUserDirs. An installed program
 * gets one folder under the roaming profile for both settings and data; otherwise both are the
 * program folder itself. EnsureUserFolder creates the chosen folder when it is needed.
 */
#include "platform/files/UserDirs.h"

#include <shlobj.h>
#include <windows.h>

#include <cwctype>
#include <string>

#include "platform/files/AppDir.h"
#include "platform/windows/Win32Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path KnownFolder(REFKNOWNFOLDERID id)
{
    // On failure the result stays empty, which callers read as unknown: Under() then answers false
    // and ThisProcess falls back to C:\.
    PWSTR path = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) result = path;
    CoTaskMemFree(path);
    return result;
}

std::wstring Lower(std::wstring text)
{
    // Case is folded unit by unit so that the prefix test in Under() ignores case, as Windows
    // paths do.
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool Under(const fs::path& dir, const fs::path& root)
{
    if (root.empty()) return false;
    // Appending an empty element gives root a trailing separator, so "C:\Program Files" becomes
    // "c:\program files\" and does not claim "C:\Program Files Extra" as lying under it.
    const std::wstring d = Lower(dir.wstring()), r = Lower((root / "").wstring());
    return d.starts_with(r);
}

// Whether this user may create files in dir: the test Windows offers is to try.
bool Writable(const fs::path& dir)
{
    // The process id in the probe's name keeps two running copies apart; CREATE_NEW fails rather
    // than reuse an existing file, and the delete-on-close flag removes the probe at CloseHandle.
    const fs::path probe =
        fs::path(NativePath(dir)) / (L"~zernik7-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

}  // namespace

UserDirs ThisProcess()
{
    const fs::path app = AppDir();
    // The converted value must outlive the lambda's return, since the caller gets a raw pointer;
    // it stays valid until the next lookup on the same thread.
    static thread_local std::string value;
    const EnvLookup env = [](const char* name) -> const char* {
        const wchar_t* wide = _wgetenv(Wide(name).c_str());
        if (!wide) return nullptr;
        value = Utf8(wide);
        return value.c_str();
    };
    fs::path home = KnownFolder(FOLDERID_Profile);
    if (home.empty()) home = "C:\\";
    return ResolveUserDirs(app, IsInstalledFolder(app), env, home);
}

bool IsInstalledFolder(const fs::path& appDir)
{
    std::error_code ec;
    // The error_code overloads never throw: a failed check counts as no marker, and a failed
    // canonicalisation gives an empty path that Under() never places under a root.
    if (fs::exists(appDir / kInstalledMarker, ec)) return true;
    const fs::path dir = fs::weakly_canonical(fs::path(NativePath(appDir)), ec);
    for (const auto& id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86})
        if (Under(dir, KnownFolder(id))) return true;
    // Last test: a program folder this user cannot write to is treated as installed.
    return !Writable(appDir);
}

UserDirs ResolveUserDirs(const fs::path& appDir, bool installed, const EnvLookup& env, const fs::path& home)
{
    if (!installed) return {false, appDir / "", appDir / ""};
    // %APPDATA% (the roaming profile) holds both: on Windows settings and the
    // files a user brings travel together.
    fs::path base = home / "AppData" / "Roaming";
    // APPDATA is used only when it is set and absolute; a missing or relative value keeps
    // home\AppData\Roaming.
    if (const char* value = env("APPDATA"); value && fs::path(Wide(value)).is_absolute()) base = Wide(value);
    const fs::path folder = base / kUserFolderName / "";
    return {true, folder, folder};
}

bool EnsureUserFolder(const fs::path& folder)
{
    // A new folder inherits the profile's permissions: the user's own.
    const fs::path native = NativePath(folder);
    std::error_code ec;
    fs::create_directories(native, ec);
    // Success is judged by the folder existing afterwards, so one that already existed counts, and
    // a file of that name fails.
    return fs::is_directory(native, ec);
}

}  // namespace platform
