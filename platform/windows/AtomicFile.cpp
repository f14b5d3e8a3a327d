#include "platform/files/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/windows/Win32Text.h"

namespace platform {

namespace {

std::string Quoted(const std::filesystem::path& p)
{
    return "«" + PathText(p) + "»";
}

platform::Result Failure(const std::string& what, DWORD error)
{
    return platform::Result::Fail(what + ": " + Win32ErrorText(error));
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    bool Close()
    {
        if (!valid()) return true;
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// A file that is a file: not a folder, and not a device or pipe reached by a
// reserved name (NUL, COM1, \\.\pipe\…).
platform::Result CheckRegular(HANDLE h, const std::filesystem::path& path, const std::string& what)
{
    if (GetFileType(h) != FILE_TYPE_DISK)
        return platform::Result::Fail(what + " " + Quoted(path) + ": это не обычный файл, а устройство или канал");
    return platform::Result::Ok();
}

}  // namespace

std::string SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EROFS: return "диск доступен только для чтения";
    case ENOSPC: return "на диске нет свободного места";
    case EFBIG: return "превышен допустимый размер файла";
    case EISDIR: return "на месте файла находится папка";
    case ENOENT: return "папка не найдена";
    case ENOTDIR: return "путь к файлу проходит через файл, а не папку";
    case EIO: return "ошибка ввода-вывода";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    default: return std::strerror(error);
    }
}

namespace {

platform::Result WriteAtomically(const std::filesystem::path& requested, std::string_view bytes)
{
    // Through a symbolic link to the file it names, as on every system.
    std::filesystem::path target = NativePath(requested);
    std::error_code ec;
    for (int hops = 0; std::filesystem::is_symlink(target, ec); ++hops) {
        if (hops == 40)
            return platform::Result::Fail("не удалось записать файл " + Quoted(requested) +
                                          ": слишком много символических ссылок");
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) return Failure("не удалось записать файл " + Quoted(requested), static_cast<DWORD>(ec.value()));
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failure("не удалось записать файл " + Quoted(target), ERROR_DIRECTORY);
    if (exists) {
        Handle probe(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
        if (probe.valid()) {
            if (auto r = CheckRegular(probe.get(), target, "не удалось записать файл"); !r) return r;
        }
    }

    // The new bytes go to a hidden file beside the target, named after it.
    std::filesystem::path temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (unsigned attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder / (L"~" + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(GetTickCount64() + attempt) + L".tmp");
        created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        error = GetLastError();
        if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
    }
    if (created == INVALID_HANDLE_VALUE)
        return Failure("не удалось создать временный файл в папке " + Quoted(folder), error);
    Handle file(created);
    auto fail = [&](const std::string& what, DWORD err) {
        file.Close();
        DeleteFileW(temp.c_str());
        return Failure(what, err);
    };

    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
            return fail("не удалось записать файл " + Quoted(target), GetLastError());
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get()))
        return fail("не удалось записать файл " + Quoted(target) + " на диск", GetLastError());
    if (!file.Close()) return fail("не удалось записать файл " + Quoted(target) + " на диск", GetLastError());

    // The write-through rename replaces the file in one step and returns
    // once the new name is on the disk. ReplaceFileW would also carry the old
    // file's permissions over, but when it fails (a file held open) it may
    // leave a temporary file of its own behind; the files replaced here
    // (settings, reports) inherit their folder's permissions anyway.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteFileW(temp.c_str());
        if (exists &&
            (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION))
            return platform::Result::Fail("не удалось заменить файл " + Quoted(target) +
                                          ": файл открыт другой программой или защищён от записи");
        return Failure("не удалось заменить файл " + Quoted(target), error);
    }
    return platform::Result::Ok();
}

// Reads a regular file: whole (refusing more than maxBytes) or only its first
// maxBytes (prefixOnly, where a folder counts as no file at all).
platform::Result ReadRegular(const std::filesystem::path& requested, size_t maxBytes, bool prefixOnly,
                             std::string& bytes, bool* missing)
{
    const std::filesystem::path path = NativePath(requested);
    bytes.clear();
    if (missing) *missing = false;
    const std::string what = "не удалось прочитать файл";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (missing && prefixOnly) *missing = true;
        return Failure(what + " " + Quoted(path), ERROR_DIRECTORY);
    }
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (missing) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return Failure(what + " " + Quoted(path), error);
    }
    if (auto r = CheckRegular(file.get(), path, what); !r) return r;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Failure(what + " " + Quoted(path), GetLastError());
    auto tooLarge = [&](uint64_t n) {
        return platform::Result::Fail("файл " + Quoted(path) + " слишком велик (" + std::to_string(n) +
                                      " байт, допустимо не более " + std::to_string(maxBytes) + ")");
    };
    if (!prefixOnly && static_cast<uint64_t>(size.QuadPart) > maxBytes)
        return tooLarge(static_cast<uint64_t>(size.QuadPart));
    // The file may grow while it is read: never take more than the limit (one
    // byte more shows a whole file that grew).
    const size_t limit = prefixOnly ? maxBytes : maxBytes + 1;
    bytes.resize(std::min(limit, static_cast<size_t>(size.QuadPart) + 1));
    size_t got = 0;
    while (got < limit) {
        if (got == bytes.size()) bytes.resize(std::min(limit, std::max<size_t>(bytes.size() * 2, 1)));
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 30));
        if (!ReadFile(file.get(), bytes.data() + got, want, &n, nullptr)) {
            const DWORD error = GetLastError();
            bytes.clear();
            return Failure(what + " " + Quoted(path), error);
        }
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) {
        bytes.clear();
        return tooLarge(got);
    }
    bytes.resize(got);
    return platform::Result::Ok();
}

}  // namespace

// The reasons are Russian here: only kkmsim's command line asks for English
// words, and kkmsim is not built for Windows.
platform::Result WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, const FileWords&)
{
    return WriteAtomically(target, bytes);
}

platform::Result ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes, bool* missing,
                                 const FileWords&)
{
    return ReadRegular(path, maxBytes, false, bytes, missing);
}

platform::Result ReadRegularFilePrefix(const std::filesystem::path& path, size_t maxBytes, std::string& bytes,
                                       bool* missing, const FileWords&)
{
    return ReadRegular(path, maxBytes, true, bytes, missing);
}

}  // namespace platform
