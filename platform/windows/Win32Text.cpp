/*
 * Converts text between UTF-8 and UTF-16 at Win32 calls and repairs paths whose UTF-8 bytes were
 * widened one byte per unit. Utf8 and Wide first ask the system for the converted length, then
 * convert into a string of exactly that size. NativePath splits a path at either separator and
 * judges each name alone through NativeName, keeping the separators as they were. Win32ErrorText
 * turns error codes into messages for the user.
 */
#include "platform/windows/Win32Text.h"

#include <algorithm>

namespace platform {

std::string Utf8(std::wstring_view text)
{
    // Empty input returns at once, since a size query's 0 would be indistinguishable from failure;
    // a failed query also yields an empty string.
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

namespace {

// One name between separators, taken back to its bytes when they are UTF-8.
std::wstring NativeName(std::wstring_view name)
{
    // A unit above 0xFF cannot come from a widened byte, so such a name is already real UTF-16 and
    // stays.
    bool high = false;
    for (wchar_t c : name) {
        if (c > 0xFF) return std::wstring(name);
        high = high || c >= 0x80;
    }
    // A name of only ASCII units reads the same either way.
    if (!high) return std::wstring(name);
    // Narrowing each unit to a char loses nothing, since every unit here is at most 0xFF.
    const std::string bytes(name.begin(), name.end());
    // Example: "é" in UTF-8 is bytes C3 A9; widened they became units 00C3 00A9, which are
    // narrowed back to C3 A9 and decoded to the single unit 00E9.
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // MB_ERR_INVALID_CHARS makes the conversion fail when the bytes are not UTF-8, so a genuine
    // name such as a lone 00E9 (byte E9 alone is incomplete) is kept as it was.
    if (n <= 0) return std::wstring(name);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

}  // namespace

std::wstring NativePath(const std::filesystem::path& path)
{
    // Name by name: a folder the system named (a user's profile in Cyrillic)
    // may carry a file name the program built from UTF-8.
    const std::wstring& full = path.native();
    std::wstring out;
    size_t start = 0;
    // The <= and the clamp of end to the size let an empty path or a trailing separator still pass
    // one empty final name; "a\b" yields "a", the separator, then "b".
    while (start <= full.size()) {
        const size_t end = std::min(full.find_first_of(L"\\/", start), full.size());
        out += NativeName(std::wstring_view(full).substr(start, end - start));
        if (end == full.size()) break;
        // The separator found is copied as it was, slash or backslash.
        out += full[end];
        start = end + 1;
    }
    return out;
}

std::filesystem::path SystemPath(const std::filesystem::path& path)
{
    return std::filesystem::path(NativePath(path));
}

std::string PathText(const std::filesystem::path& path)
{
    return Utf8(NativePath(path));
}

std::string Win32ErrorText(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED: return "нет прав доступа";
    case ERROR_WRITE_PROTECT: return "диск доступен только для чтения";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "на диске нет свободного места";
    case ERROR_FILE_TOO_LARGE: return "превышен допустимый размер файла";
    case ERROR_DIRECTORY: return "на месте файла находится папка";
    case ERROR_FILE_NOT_FOUND: return "файл не найден";
    case ERROR_PATH_NOT_FOUND: return "папка не найдена";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "файл открыт другой программой";
    case ERROR_FILENAME_EXCED_RANGE: return "слишком длинное имя файла";
    case ERROR_INVALID_NAME: return "недопустимое имя файла";
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE: return "ошибка ввода-вывода";
    case ERROR_NOT_READY: return "устройство не готово";
    // Codes without a message of their own carry their number.
    default: return "код ошибки системы " + std::to_string(error);
    }
}

}  // namespace platform
