// Serial lines on the Win32 communications API.
//
// The handle is opened for overlapped I/O, so that every wait is a wait on an
// event: reads never spin and a pulled adapter ends them with an error. Like
// the POSIX backend, the port moves what the driver has received into its own
// queue, so that WaitForData() sleeps until *new* bytes arrive and a program
// may ask for room for more than the driver holds.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/serial/InputQueue.h"
#include "platform/serial/SerialPort.h"
#include "platform/windows/Win32Text.h"

namespace platform {

std::vector<std::string> SerialAdapters(const std::filesystem::path&)
{
    // The serial ports the system knows, as Device Manager lists them.
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t value[256];
        DWORD nameLength = 256;
        DWORD valueBytes = sizeof value;
        DWORD type = 0;
        const LONG r =
            RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(value), &valueBytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        value[std::min<DWORD>(valueBytes / sizeof(wchar_t), 255)] = L'\0';
        names.push_back(Utf8(value));
    }
    RegCloseKey(key);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// "COM5" for \\.\COM5: the name the user chose in the settings and sees in Device Manager.
std::string PortName(const std::filesystem::path& device)
{
    std::string name = PathText(device);
    if (name.starts_with("\\\\.\\")) name.erase(0, 4);
    return name;
}

std::string OpenErrorText(const std::filesystem::path& device, DWORD err)
{
    const std::string name = PortName(device);
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT: {
        std::string text = "нет такого устройства: " + name +
                           ". Проверьте, что адаптер подключён и номер COM-порта в настройке верен "
                           "(Диспетчер устройств, «Порты (COM и LPT)»)";
        const auto ports = SerialAdapters();
        if (ports.empty()) return text + ". Последовательные порты в системе не найдены";
        text += ". Порты в системе:";
        for (size_t i = 0; i < ports.size() && i < 8; ++i) text += (i ? ", " : " ") + ports[i];
        return ports.size() > 8 ? text + " и ещё " + std::to_string(ports.size() - 8) : text;
    }
    // A COM port another program holds refuses a second opening with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return "порт " + name + " занят другой программой. Закройте её и повторите";
    default: return "не удалось открыть порт " + name + " (" + Win32ErrorText(err) + ")";
    }
}

// An event for one overlapped operation at a time, reset before each use.
class Overlapped {
public:
    Overlapped() { ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped()
    {
        if (ov_.hEvent) CloseHandle(ov_.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    OVERLAPPED* Fresh()
    {
        HANDLE event = ov_.hEvent;
        ov_ = OVERLAPPED{};
        ov_.hEvent = event;
        ResetEvent(event);
        return &ov_;
    }
    bool Ready() const { return ov_.hEvent != nullptr; }

private:
    OVERLAPPED ov_{};
};

// Errors that mean the device itself is gone, not that one call failed.
bool DeviceGone(DWORD err)
{
    switch (err) {
    case ERROR_OPERATION_ABORTED:  // the driver aborts pending I/O when the adapter goes
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:  // a hung-up line (under Wine, a pseudo-terminal's EIO)
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BROKEN_PIPE: return true;
    default: return false;
    }
}

class Win32SerialPort : public SerialPort {
public:
    Win32SerialPort(HANDLE handle, HANDLE claim) : handle_(handle), claim_(claim) {}
    ~Win32SerialPort() override { (void)Close(); }

    bool SetBaudRate(int baud) override
    {
        if (!Open() || baud <= 0) return false;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb)) return false;
        dcb.BaudRate = static_cast<DWORD>(baud);
        if (!SetCommState(handle_, &dcb)) return false;
        baud_ = baud;
        return SetTimeouts(false, 0);
    }

    int ActualBaudRate() const override
    {
        if (!Open()) return 0;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        return GetCommState(handle_, &dcb) ? static_cast<int>(dcb.BaudRate) : 0;
    }

    void ClearDtr() override
    {
        if (Open()) (void)EscapeCommFunction(handle_, CLRDTR);  // some virtual ports have no DTR
    }

    void Purge(bool received, bool transmitted) override
    {
        if (!Open()) return;
        DWORD flags = 0;
        if (received) flags |= PURGE_RXCLEAR | PURGE_RXABORT;
        if (transmitted) flags |= PURGE_TXCLEAR | PURGE_TXABORT;
        if (flags) (void)PurgeComm(handle_, flags);
        if (received) queue_.Clear();
    }

    int BytesWaiting() override
    {
        Drain();
        return static_cast<int>(queue_.Size());
    }

    void SetInputBufferSize(size_t bytes) override
    {
        Drain();
        // The driver's own buffer too, so that it holds a stream between our reads.
        if (Open()) (void)SetupComm(handle_, static_cast<DWORD>(std::min<size_t>(bytes, 1u << 20)), 4096);
        queue_.Resize(bytes);
    }

    size_t Write(std::span<const uint8_t> bytes) override
    {
        if (!Open() || failed_ || bytes.empty() || !write_.Ready()) return 0;
        OVERLAPPED* ov = write_.Fresh();
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, ov)) {
            const DWORD err = GetLastError();
            if (err != ERROR_IO_PENDING) {
                if (DeviceGone(err)) failed_ = true;
                return 0;
            }
            // The write time-outs end it; the driver never keeps it longer.
            if (!GetOverlappedResult(handle_, ov, &written, TRUE)) {
                if (DeviceGone(GetLastError())) failed_ = true;
            }
        }
        return written;
    }

    size_t Read(std::span<uint8_t> bytes) override
    {
        Drain();
        return queue_.Take(bytes);
    }

    void WaitForData(uint32_t ms) override
    {
        if (!Open() || failed_) return;
        if (Drain() > 0 || failed_ || ms == 0) return;
        // A read of one byte under a total time-out: the driver ends it when
        // the first byte arrives (its buffer is full) or the time is up, and
        // the thread sleeps on the event meanwhile; Drain() then takes the
        // rest. (The "first byte" time-outs, both at MAXDWORD, are not kept
        // by Wine: it ends such a read only at its time-out, a slice late.)
        if (!SetTimeouts(true, std::min<uint32_t>(ms, MAXDWORD - 1))) {
            failed_ = DeviceGone(GetLastError());
            return;
        }
        // The event wait has the same limit: a driver that misses the
        // time-out must not hang the wait.
        ReadInto(ms, 1);
        (void)SetTimeouts(false, 0);
        Drain();
    }

    bool LineFailed() const override { return failed_; }

    bool Close() override
    {
        if (!Open()) return true;
        (void)PurgeComm(handle_, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
        const bool ok = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        if (claim_) CloseHandle(claim_);
        claim_ = nullptr;
        queue_.Clear();
        return ok;
    }

    // Reads arrive through ReadInto() only; time-outs say whether it waits.
    bool SetTimeouts(bool waitForFirstByte, uint32_t ms)
    {
        COMMTIMEOUTS t{};
        if (waitForFirstByte) {
            t.ReadTotalTimeoutConstant = ms;  // no interval time-out: only the total
        } else {
            t.ReadIntervalTimeout = MAXDWORD;  // return at once with what is there
        }
        // A write may take the wire time of its bytes and a margin: ten bit
        // times a byte at the line speed, doubled.
        t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(20000 / std::max(baud_, 300) + 1);
        t.WriteTotalTimeoutConstant = 100;
        return SetCommTimeouts(handle_, &t) != 0;
    }

private:
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

    // One overlapped read of at most maxBytes into the queue; waits at most
    // waitMs for it to end, then cancels it (what it had read by then still
    // counts).
    size_t ReadInto(DWORD waitMs, DWORD maxBytes = 4096)
    {
        if (!read_.Ready()) return 0;
        uint8_t chunk[4096];
        OVERLAPPED* ov = read_.Fresh();
        DWORD got = 0;
        if (!ReadFile(handle_, chunk, std::min<DWORD>(maxBytes, sizeof chunk), &got, ov)) {
            const DWORD err = GetLastError();
            if (err != ERROR_IO_PENDING) {
                if (DeviceGone(err)) failed_ = true;
                return 0;
            }
            bool cancelled = false;
            if (WaitForSingleObject(ov->hEvent, waitMs) != WAIT_OBJECT_0) {
                CancelIo(handle_);
                cancelled = true;
            }
            if (!GetOverlappedResult(handle_, ov, &got, TRUE)) {
                const DWORD e = GetLastError();
                if (!(cancelled && e == ERROR_OPERATION_ABORTED) && DeviceGone(e)) failed_ = true;
            }
        }
        queue_.Append(chunk, got);
        return got;
    }

    // Moves whatever the driver holds into the queue, emptying the driver
    // even when the queue is full (what does not fit is lost). Returns the
    // bytes taken from the driver.
    size_t Drain()
    {
        if (!Open() || failed_) return 0;
        size_t taken = 0;
        for (;;) {
            DWORD errors = 0;
            COMSTAT stat{};
            if (!ClearCommError(handle_, &errors, &stat)) {
                if (DeviceGone(GetLastError())) failed_ = true;
                return taken;
            }
            if (stat.cbInQue == 0) return taken;
            const size_t got = ReadInto(1000);
            if (got == 0) return taken;
            taken += got;
        }
    }

    HANDLE handle_;
    HANDLE claim_;
    int baud_ = 9600;
    bool failed_ = false;
    Overlapped read_, write_;
    InputQueue queue_{kDefaultQueueSize};
};

}  // namespace

std::filesystem::path ComPortPath(int number)
{
    // The device namespace reaches every port, COM10 and above included.
    return std::filesystem::path(L"\\\\.\\COM" + std::to_wstring(number));
}

namespace {

// A named object per port that every program of ours holds while it uses the
// port: Windows itself refuses a second opening (share mode 0), but some
// virtual ports and Wine's do not. Null when another program holds it.
HANDLE ClaimPort(const std::filesystem::path& device)
{
    std::wstring name = L"Global\\zernik7-bench-" + Wide(PortName(device));
    HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
    if (claim && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        return nullptr;
    }
    // Without the object (no right to create it) the system's own rule stands.
    return claim ? claim : INVALID_HANDLE_VALUE;
}

}  // namespace

namespace {

std::unique_ptr<SerialPort> OpenDevice(const std::filesystem::path& device, std::string& error)
{
    HANDLE claim = ClaimPort(device);
    if (!claim) {
        error = OpenErrorText(device, ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (claim == INVALID_HANDLE_VALUE) claim = nullptr;
    // Share mode 0: exclusive use; a second opener gets ERROR_ACCESS_DENIED.
    HANDLE h = CreateFileW(NativePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = OpenErrorText(device, GetLastError());
        if (claim) CloseHandle(claim);
        return nullptr;
    }
    auto fail = [&](const std::string& why) {
        error = why;
        CloseHandle(h);
        if (claim) CloseHandle(claim);
        return nullptr;
    };
    if (GetFileType(h) != FILE_TYPE_CHAR)
        return fail(PortName(device) + " не является последовательным портом. Проверьте номер COM-порта");

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb))
        return fail(PortName(device) + " не является последовательным портом. Проверьте номер COM-порта");
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;  // a framing error must not stall every later read
    if (!SetCommState(h, &dcb)) return fail(OpenErrorText(device, GetLastError()));
    (void)SetupComm(h, 1u << 16, 4096);
    (void)PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);

    auto port = std::make_unique<Win32SerialPort>(h, claim);
    if (!port->SetTimeouts(false, 0)) {
        error = OpenErrorText(device, GetLastError());
        return nullptr;  // the port closes its handle
    }
    return port;
}

}  // namespace

Result OpenSerialDevice(const std::filesystem::path& device, std::unique_ptr<SerialPort>& port)
{
    std::string error;
    port = OpenDevice(device, error);
    return port ? Result::Ok() : Result::Fail(error);
}

Result OpenComPort(int number, std::unique_ptr<SerialPort>& port)
{
    if (number < 1) {
        port.reset();
        return Result::Fail("нет COM-порта с номером " + std::to_string(number));
    }
    return OpenSerialDevice(ComPortPath(number), port);
}

}  // namespace platform
