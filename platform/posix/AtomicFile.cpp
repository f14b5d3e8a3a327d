#include "platform/files/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void SetReason(std::string* reason, const std::string& what, int error)
{
    if (reason) *reason = what + ": " + SystemErrorText(error);
}

std::string Quoted(const std::filesystem::path& p)
{
    return "«" + p.string() + "»";
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "нет прав на запись";
    case EROFS: return "диск доступен только для чтения";
    case ENOSPC: return "на диске нет свободного места";
#ifdef EDQUOT
    case EDQUOT: return "превышена дисковая квота";
#endif
    case EFBIG: return "превышен допустимый размер файла";
    case EISDIR: return "на месте файла находится папка";
    case ENOENT: return "папка не найдена";
    case ENOTDIR: return "путь к файлу проходит через файл, а не папку";
    case EIO: return "ошибка ввода-вывода";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    default: return std::strerror(error);
    }
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* reason)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    // Keep the permissions of the file being replaced; a new file gets rw-r--r--.
    mode_t mode = 0644;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            SetReason(reason, "не удалось записать файл " + Quoted(target), EISDIR);
            return false;
        }
        mode = old.st_mode & 07777;
    }

    std::string hidden = target.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden += ".XXXXXX";
    std::string name = (folder / hidden).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        SetReason(reason, "не удалось создать временный файл в папке " + Quoted(folder), errno);
        return false;
    }
    auto fail = [&](const std::string& what, int error, bool closeFd) {
        if (closeFd) ::close(fd);
        ::unlink(name.c_str());
        SetReason(reason, what, error);
        return false;
    };

    ::fchmod(fd, mode);
    if (!WriteAll(fd, bytes)) return fail("не удалось записать файл " + Quoted(target), errno, true);
    if (::fsync(fd) != 0) return fail("не удалось записать файл " + Quoted(target) + " на диск", errno, true);
    if (::close(fd) != 0) return fail("не удалось записать файл " + Quoted(target) + " на диск", errno, false);
    if (::rename(name.c_str(), target.c_str()) != 0)
        return fail("не удалось заменить файл " + Quoted(target), errno, false);

    // Make the rename itself durable; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace platform
