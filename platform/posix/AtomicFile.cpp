#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

platform::Result Failure(const std::string& what, int error)
{
    return platform::Result::Fail(what + ": " + SystemErrorText(error));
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
    // Reads fail with it as writes do: "no right to write" would mislead
    // whoever cannot read a reference file.
    case EACCES:
    case EPERM: return "нет прав доступа";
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

platform::Result WriteFileAtomically(const std::filesystem::path& requested, std::string_view bytes)
{
    // Write through a symbolic link to the file it names, so that a settings
    // file kept elsewhere and linked here stays where its owner put it.
    std::filesystem::path target = requested;
    std::error_code ec;
    for (int hops = 0; std::filesystem::is_symlink(target, ec); ++hops) {
        if (hops == 40) return Failure("не удалось записать файл " + Quoted(requested), ELOOP);
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) return Failure("не удалось записать файл " + Quoted(requested), ec.value());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    // Keep the permissions of the file being replaced; a new file gets rw-r--r--.
    mode_t mode = 0644;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return Failure("не удалось записать файл " + Quoted(target), EISDIR);
        if (!S_ISREG(old.st_mode))
            return platform::Result::Fail("не удалось записать файл " + Quoted(target) +
                                          ": на его месте находится не обычный файл (устройство или канал)");
        mode = old.st_mode & 07777;
    }

    std::string hidden = target.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden += ".XXXXXX";
    std::string name = (folder / hidden).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        if ((error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return platform::Result::Fail("нет прав на запись в папку " + Quoted(folder) + ": файл " + Quoted(target) +
                                          " доступен для записи, но заменяется целиком через новый файл в той же "
                                          "папке, поэтому нужна запись в саму папку");
        return Failure("не удалось создать временный файл в папке " + Quoted(folder), error);
    }
    auto fail = [&](const std::string& what, int error, bool closeFd) {
        if (closeFd) ::close(fd);
        ::unlink(name.c_str());
        return Failure(what, error);
    };

    ::fchmod(fd, mode);
    if (!WriteAll(fd, bytes)) return fail("не удалось записать файл " + Quoted(target), errno, true);
    if (::fsync(fd) != 0) return fail("не удалось записать файл " + Quoted(target) + " на диск", errno, true);
    if (::close(fd) != 0) return fail("не удалось записать файл " + Quoted(target) + " на диск", errno, false);
    if (::rename(name.c_str(), target.c_str()) != 0)
        return fail("не удалось заменить файл " + Quoted(target), errno, false);

    // Make the rename itself durable; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return platform::Result::Ok();
}

platform::Result ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes, bool* missing)
{
    bytes.clear();
    if (missing) *missing = false;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (missing) *missing = error == ENOENT;
        return Failure("не удалось прочитать файл " + Quoted(path), error);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Failure("не удалось прочитать файл " + Quoted(path), errno);
    if (S_ISDIR(st.st_mode)) return Failure("не удалось прочитать файл " + Quoted(path), EISDIR);
    if (!S_ISREG(st.st_mode))
        return platform::Result::Fail("не удалось прочитать файл " + Quoted(path) +
                                      ": это не обычный файл, а устройство или канал");
    auto tooLarge = [&](uint64_t size) {
        return platform::Result::Fail("файл " + Quoted(path) + " слишком велик (" + std::to_string(size) +
                                      " байт, допустимо не более " + std::to_string(maxBytes) + ")");
    };
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge(static_cast<uint64_t>(st.st_size));
    // The file may grow while it is read: never take more than the limit.
    // Room for the size it has now (and one byte to see it grow), more only
    // when it does: a limit of megabytes costs nothing for a small file.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < maxBytes + 1) {
        if (got == bytes.size()) bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            bytes.clear();
            return Failure("не удалось прочитать файл " + Quoted(path), error);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) {
        bytes.clear();
        return tooLarge(got);
    }
    bytes.resize(got);
    return platform::Result::Ok();
}

}  // namespace platform
