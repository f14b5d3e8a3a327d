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

std::string Quoted(const std::filesystem::path& p)
{
    return "«" + p.string() + "»";
}

// Reasons in the caller's language, naming the file as the caller wants.
class Words {
public:
    Words(const std::filesystem::path& path, const FileWords& words) : path_(path), words_(words) {}
    std::string Named() const { return words_.english ? words_.name : Quoted(path_); }
    std::string ErrorText(int error) const { return words_.english ? std::strerror(error) : SystemErrorText(error); }
    platform::Result Fail(const std::string& russian, const std::string& english) const
    {
        return platform::Result::Fail(words_.english ? english : russian);
    }
    // "cannot <verb> <file>: <reason>" in either language.
    platform::Result Cannot(const std::string& russian, const std::string& english, int error) const
    {
        return Fail(russian + " " + Named() + ": " + ErrorText(error),
                    english + " " + Named() + ": " + ErrorText(error));
    }

private:
    const std::filesystem::path& path_;
    const FileWords& words_;
};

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

platform::Result WriteFileAtomically(const std::filesystem::path& requested, std::string_view bytes,
                                     const FileWords& fileWords)
{
    const Words words(requested, fileWords);
    auto cannotWrite = [&](int error) { return words.Cannot("не удалось записать файл", "cannot write", error); };
    // Write through a symbolic link to the file it names, so that a settings
    // file kept elsewhere and linked here stays where its owner put it.
    std::filesystem::path target = requested;
    std::error_code ec;
    for (int hops = 0; std::filesystem::is_symlink(target, ec); ++hops) {
        if (hops == 40) return cannotWrite(ELOOP);
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) return cannotWrite(ec.value());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    // Keep the permissions of the file being replaced; a new file gets rw-r--r--.
    mode_t mode = 0644;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return words.Fail("не удалось записать файл " + Quoted(target) + ": " + SystemErrorText(EISDIR),
                              words.Named() + " is a folder, not a file");
        if (!S_ISREG(old.st_mode))
            return words.Fail("не удалось записать файл " + Quoted(target) +
                                  ": на его месте находится не обычный файл (устройство или канал)",
                              words.Named() + " is not a regular file (a device or a pipe)");
        mode = old.st_mode & 07777;
    }

    // The temporary file's name has a short fixed length of its own: built
    // from the target's name it would be longer than the longest name the
    // folder takes whenever the target's name is near that limit.
    std::string name = (folder / ".z7w.XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        if ((error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return words.Fail("нет прав на запись в папку " + Quoted(folder) + ": файл " + Quoted(target) +
                                  " доступен для записи, но заменяется целиком через новый файл в той же "
                                  "папке, поэтому нужна запись в саму папку",
                              "cannot write " + words.Named() + ": its folder is not writable");
        return words.Cannot("не удалось записать файл", "cannot write", error);
    }
    auto fail = [&](int error, bool closeFd) {
        if (closeFd) ::close(fd);
        ::unlink(name.c_str());
        return cannotWrite(error);
    };

    ::fchmod(fd, mode);
    if (!WriteAll(fd, bytes)) return fail(errno, true);
    if (::fsync(fd) != 0) return fail(errno, true);
    if (::close(fd) != 0) return fail(errno, false);
    if (::rename(name.c_str(), target.c_str()) != 0) return fail(errno, false);

    // Make the rename itself durable; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return platform::Result::Ok();
}

namespace {

// Reads a regular file without blocking: whole (refusing more than maxBytes)
// or only its first maxBytes (prefixOnly).
platform::Result ReadRegular(const std::filesystem::path& path, size_t maxBytes, bool prefixOnly, std::string& bytes,
                             bool* missing, const FileWords& fileWords)
{
    const Words words(path, fileWords);
    auto cannotRead = [&](int error) {
        bytes.clear();
        return words.Cannot("не удалось прочитать файл", "cannot read", error);
    };
    bytes.clear();
    if (missing) *missing = false;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // For a reference image a path that leads through a file names no
        // file either.
        if (missing) *missing = error == ENOENT || (prefixOnly && error == ENOTDIR);
        return words.Cannot("не удалось прочитать файл", "cannot open", error);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return cannotRead(errno);
    if (S_ISDIR(st.st_mode)) {
        // A reference image that is a folder is no file at all.
        if (missing && prefixOnly) *missing = true;
        return words.Fail("не удалось прочитать файл " + Quoted(path) + ": " + SystemErrorText(EISDIR),
                          words.Named() + " is a folder, not a file");
    }
    if (!S_ISREG(st.st_mode))
        return words.Fail("не удалось прочитать файл " + Quoted(path) + ": это не обычный файл, а устройство или канал",
                          words.Named() + " is not a regular file");
    auto tooLarge = [&](uint64_t size) {
        bytes.clear();
        return words.Fail("файл " + Quoted(path) + " слишком велик (" + std::to_string(size) +
                              " байт, допустимо не более " + std::to_string(maxBytes) + ")",
                          words.Named() + " is larger than " + std::to_string(maxBytes) + " bytes");
    };
    if (!prefixOnly && static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge(static_cast<uint64_t>(st.st_size));
    // The file may grow while it is read: never take more than the limit (one
    // byte more shows a whole file that grew). Room for the size it has now,
    // more only when it does: a limit of megabytes costs nothing for a small file.
    const size_t want = prefixOnly ? maxBytes : maxBytes + 1;
    bytes.resize(std::min(want, static_cast<size_t>(st.st_size) + 1));
    size_t got = 0;
    while (got < want) {
        if (got == bytes.size()) bytes.resize(std::min(want, std::max<size_t>(bytes.size() * 2, 1)));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return cannotRead(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes) return tooLarge(got);
    bytes.resize(got);
    return platform::Result::Ok();
}

}  // namespace

platform::Result ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes, bool* missing,
                                 const FileWords& words)
{
    return ReadRegular(path, maxBytes, false, bytes, missing, words);
}

platform::Result ReadRegularFilePrefix(const std::filesystem::path& path, size_t maxBytes, std::string& bytes,
                                       bool* missing, const FileWords& words)
{
    return ReadRegular(path, maxBytes, true, bytes, missing, words);
}

}  // namespace platform
