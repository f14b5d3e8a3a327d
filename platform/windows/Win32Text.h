// Text at the Win32 boundary: the programs speak UTF-8, the system UTF-16.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/PathText.h"

namespace platform {

std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view utf8);

// The name a path gives the system. The programs build paths from UTF-8
// (what Qt and their settings hand them, and the command line under the
// UTF-8 code page of their manifest), but this C++ library widens a narrow
// string byte by byte: such a path is taken back to its bytes and read as
// UTF-8. A name whose units are all below 100h and do not form UTF-8 stays.
// SystemPath() is this name as a path; PathText() the same name as UTF-8.
std::wstring NativePath(const std::filesystem::path& path);

// A Russian description of a Win32 error code, for messages to the user.
std::string Win32ErrorText(DWORD error);

}  // namespace platform
