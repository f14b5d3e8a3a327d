#include "platform/files/AppDir.h"

#include <windows.h>

#include <string>

namespace platform {

std::filesystem::path AppDir()
{
    // The module name can exceed MAX_PATH (a long or \\?\ path): grow until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec) / "";
        }
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path() / "";
}

}  // namespace platform
