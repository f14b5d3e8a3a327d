/*
 * Holds the one owned platform port, and a LivePort that forwards every line call to whatever port
 * ComPort holds at the moment of the call, falling back to a harmless default when none is open.
 * Waits hold the LivePort, so Close, Abort or Open run from inside a wait change port_ under them
 * without leaving a pointer dangling.
 */
#include "common/link/ComPort.h"

namespace common {

class ComPort::LivePort : public platform::SerialPort {
public:
    explicit LivePort(ComPort& holder) : holder_(holder) {}
    bool SetBaudRate(int baud) override { return Port() && Port()->SetBaudRate(baud); }
    int ActualBaudRate() const override { return Port() ? Port()->ActualBaudRate() : 0; }
    void ClearDtr() override
    {
        if (Port()) Port()->ClearDtr();
    }
    void Purge(bool received, bool transmitted) override
    {
        if (Port()) Port()->Purge(received, transmitted);
    }
    int BytesWaiting() override { return Port() ? Port()->BytesWaiting() : 0; }
    void SetInputBufferSize(size_t bytes) override
    {
        if (Port()) Port()->SetInputBufferSize(bytes);
    }
    size_t Write(std::span<const uint8_t> bytes) override { return Port() ? Port()->Write(bytes) : 0; }
    size_t Read(std::span<uint8_t> bytes) override { return Port() ? Port()->Read(bytes) : 0; }
    void WaitForData(uint32_t ms) override
    {
        if (Port())
            Port()->WaitForData(ms);
        else
            holder_.clock_.Sleep(ms);  // nothing arrives on a closed line
    }
    intptr_t ArrivalHandle() const override { return Port() ? Port()->ArrivalHandle() : -1; }
    // aborted_ makes the line read as failed even with no port, which is what ends WaitForBytes
    // and DrainLateAnswers at once after Abort.
    bool LineFailed() const override { return holder_.aborted_ || (Port() && Port()->LineFailed()); }
    bool Close() override { return true; }  // the holder closes, not a wait

private:
    platform::SerialPort* Port() const { return holder_.port_.get(); }
    ComPort& holder_;
};

ComPort::ComPort(PortOpener opener, platform::Clock& clock, int lastNumber)
    : opener_(std::move(opener)), clock_(clock), lastNumber_(lastNumber), live_(std::make_unique<LivePort>(*this))
{
}

ComPort::~ComPort()
{
    Close();
}

platform::Result ComPort::Open(int number)
{
    // A number out of range touches no device, and leaves the port as it was.
    if (number < 1 || number > lastNumber_) {
        lastOpenError_ =
            "COM" + std::to_string(number) + ": номер порта должен быть от 1 до " + std::to_string(lastNumber_);
        return platform::Result::Fail(lastOpenError_);
    }
    // Nobody should open an open port; if it happens, the old one is let go rather than leaked.
    if (port_ && !Close()) port_.reset();
    // Clearing the abort here lets waits on the new port run normally again.
    aborted_ = false;
    number_ = number;
    std::unique_ptr<platform::SerialPort> opened;
    platform::Result result = opener_(number, opened);
    // An opener that reports success but leaves opened empty counts as a failure, so a successful
    // Open always leaves a port held.
    if (result && !opened) result = platform::Result::Fail("COM" + std::to_string(number) + " не открыт");
    // On failure the previous port is already gone, so IsOpen is false, while number_ keeps the
    // requested number for Reopen.
    if (!result) {
        lastOpenError_ = result.reason();
        return result;
    }
    lastOpenError_.clear();
    port_ = std::move(opened);
    return result;
}

bool ComPort::Close()
{
    if (!port_) return true;
    port_->Purge(true, true);
    if (!port_->Close()) return false;
    port_.reset();
    return true;
}

void ComPort::Abort()
{
    aborted_ = true;
    // Unlike Close, a refused close still discards the port, so nothing stays held once the window
    // is going away.
    if (!Close()) port_.reset();
}

bool ComPort::LineFailed()
{
    if (!port_) return false;
    (void)port_->BytesWaiting();
    return port_->LineFailed();
}

platform::SerialPort& ComPort::Live()
{
    return *live_;
}

bool ComPort::SetBaudRate(int baud)
{
    return live_->SetBaudRate(baud);
}
int ComPort::ActualBaudRate() const
{
    return live_->ActualBaudRate();
}
void ComPort::ClearDtr()
{
    live_->ClearDtr();
}
void ComPort::Purge(bool received, bool transmitted)
{
    live_->Purge(received, transmitted);
}
void ComPort::SetInputBufferSize(size_t bytes)
{
    live_->SetInputBufferSize(bytes);
}
size_t ComPort::Write(std::span<const uint8_t> bytes)
{
    return live_->Write(bytes);
}
size_t ComPort::Read(std::span<uint8_t> bytes)
{
    return live_->Read(bytes);
}

}  // namespace common
