// Serial lines on POSIX termios.
//
// The port reads everything the driver has received into its own queue, so
// that poll() blocks until *new* bytes arrive: a wait for 256 bytes sleeps
// between arrivals instead of spinning on a half-filled driver buffer. The
// queue is also what makes large input buffers possible at all: a Linux tty
// reports at most 4095 bytes as waiting and holds only about 20 KB, while a
// program may ask for room for 32 KiB and count every byte of it.
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/files/UserDirs.h"
#include "platform/posix/LineSpeed.h"
#include "platform/serial/InputQueue.h"
#include "platform/time/Clock.h"

namespace platform {
namespace {

// Why a port could not be opened, in words the person at the bench can act
// on, naming the path that was tried.
}  // namespace

std::vector<std::string> SerialAdapters(const std::filesystem::path& byId)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(byId, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string OpenErrorText(const std::filesystem::path& device, int err)
{
    const std::string path = device.string();
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: {
        std::string text = "нет такого устройства: " + path;
        std::error_code ec;
        if (std::filesystem::is_symlink(device, ec))
            text += " (ссылка на " + std::filesystem::read_symlink(device, ec).string() + ")";
        text += ". Проверьте, что адаптер подключён и номер COM-порта в настройке верен";
        // Name what is there, so the user can link the right adapter (scripts/ports).
        const auto adapters = SerialAdapters();
        if (adapters.empty()) return text + ". Адаптеры USB-RS232 в системе не найдены";
        text += ". Подключённые адаптеры:";
        for (size_t i = 0; i < adapters.size() && i < 4; ++i) text += (i ? ", " : " ") + adapters[i];
        return adapters.size() > 4 ? text + " и ещё " + std::to_string(adapters.size() - 4) : text;
    }
    case EACCES:
    case EPERM:
        return "нет прав на работу с портом " + path +
               ". Добавьте пользователя в группу dialout (sudo usermod -aG dialout имя_пользователя) "
               "и войдите в систему заново";
    case EBUSY:
    case EWOULDBLOCK: return "порт " + path + " занят другой программой. Закройте её и повторите";
    default:
        return "не удалось открыть порт " + path + " (код ошибки системы " + std::to_string(err) + ": " +
               std::system_category().message(err) + ")";
    }
}

class PosixSerialPort : public SerialPort {
public:
    explicit PosixSerialPort(int fd) : fd_(fd) {}
    ~PosixSerialPort() override
    {
        if (fd_ >= 0) ::close(fd_);
    }

    bool SetBaudRate(int baud) override { return fd_ >= 0 && SetLineSpeed(fd_, baud); }
    int ActualBaudRate() const override { return fd_ >= 0 ? GetLineSpeed(fd_) : 0; }
    // Bytes still in the descriptor are moved into the queue by every count,
    // so it polls readable only for bytes that came since.
    intptr_t ArrivalHandle() const override { return fd_; }

    void ClearDtr() override
    {
        int bits = TIOCM_DTR;
        if (fd_ >= 0) (void)ioctl(fd_, TIOCMBIC, &bits);  // a pseudo-terminal has no DTR
    }

    void Purge(bool received, bool transmitted) override
    {
        if (fd_ < 0) return;
        if (received) {
            tcflush(fd_, TCIFLUSH);
            queue_.Clear();
        }
        if (transmitted) tcflush(fd_, TCOFLUSH);
    }

    int BytesWaiting() override
    {
        Drain();
        return static_cast<int>(queue_.Size());
    }

    void SetInputBufferSize(size_t bytes) override
    {
        Drain();
        queue_.Resize(bytes);
    }

    size_t Write(std::span<const uint8_t> bytes) override
    {
        if (fd_ < 0 || failed_) return 0;
        // Like the driver's write time-out: 2 ms a byte plus 1 ms.
        Clock& clock = SystemClock();
        const uint32_t start = clock.TickCount();
        const uint32_t limit = static_cast<uint32_t>(2 * bytes.size() + 1);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                Fail();
                break;
            }
            const uint32_t elapsed = clock.TickCount() - start;
            if (elapsed >= limit) break;
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(limit - elapsed)) < 0 && errno != EINTR) break;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                Fail();
                break;
            }
        }
        return done;
    }

    size_t Read(std::span<uint8_t> bytes) override
    {
        Drain();
        return queue_.Take(bytes);
    }

    void WaitForData(uint32_t ms) override
    {
        if (fd_ < 0 || failed_) return;
        if (Drain() > 0 || failed_) return;
        pollfd p{fd_, POLLIN, 0};
        const int timeout = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
        const int r = ::poll(&p, 1, timeout);
        if (r > 0) {
            if (p.revents & (POLLERR | POLLNVAL)) Fail();
            // Readable yet nothing to read: the other end hung up for good.
            if (Drain() == 0 && (p.revents & POLLHUP)) Fail();
        }
    }

    bool LineFailed() const override { return failed_; }

    bool Close() override
    {
        if (fd_ < 0) return true;
        tcflush(fd_, TCIOFLUSH);
        const int r = ::close(fd_);
        fd_ = -1;
        queue_.Clear();
        return r == 0;
    }

private:
    void Fail() { failed_ = true; }

    // Moves whatever the driver holds into the queue, emptying the driver even
    // when the queue is full (what does not fit is lost), so that poll() keeps
    // sleeping until something new arrives. Returns the bytes taken from the driver.
    size_t Drain()
    {
        if (fd_ < 0 || failed_) return 0;
        uint8_t chunk[4096];
        size_t taken = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                queue_.Append(chunk, static_cast<size_t>(n));
                taken += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return taken;
            // 0 (end of file) or EIO/ENXIO: the device went away.
            Fail();
            return taken;
        }
    }

    int fd_;
    bool failed_ = false;
    InputQueue queue_{kDefaultQueueSize};
};

}  // namespace

std::filesystem::path ComPortPath(int number)
{
    const auto mapped = SettingsDir() / "ports" / ("COM" + std::to_string(number));
    std::error_code ec;
    // A link whose target is gone (adapter pulled out) still names the port:
    // opening it then fails with a clear reason instead of reaching another device.
    if (std::filesystem::symlink_status(mapped, ec).type() != std::filesystem::file_type::not_found && !ec)
        return mapped;
    return "/dev/ttyS" + std::to_string(number - 1);
}

Result OpenSerialDevice(const std::filesystem::path& device, std::unique_ptr<SerialPort>& port)
{
    port.reset();
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Result::Fail(OpenErrorText(device, errno));
    auto fail = [&](const std::string& why) {
        ::close(fd);
        return Result::Fail(why);
    };
    if (!isatty(fd)) return fail(device.string() + " не является последовательным портом. Проверьте номер COM-порта");
    // Exclusive use: the lock binds every program of ours, root included;
    // TIOCEXCL keeps out other programs that open the device later.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(OpenErrorText(device, errno));
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) return fail(OpenErrorText(device, errno));

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return fail(OpenErrorText(device, errno));
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // VMIN 1 with O_NONBLOCK: an empty queue reads as EAGAIN, so a read of 0
    // bytes can only mean that the line was hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail(OpenErrorText(device, errno));
    port = std::make_unique<PosixSerialPort>(fd);
    return Result::Ok();
}

Result OpenComPort(int number, std::unique_ptr<SerialPort>& port)
{
    port.reset();
    if (number < 1) return Result::Fail("нет COM-порта с номером " + std::to_string(number));
    return OpenSerialDevice(ComPortPath(number), port);
}

}  // namespace platform
