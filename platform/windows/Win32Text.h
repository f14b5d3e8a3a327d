// Text at the Win32 boundary: the programs speak UTF-8, the system UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view utf8);

// A Russian description of a Win32 error code, for messages to the user.
std::string Win32ErrorText(DWORD error);

}  // namespace platform
