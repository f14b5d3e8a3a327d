// Romcheck's comparison report from any device memory, reference file and
// file name: the whole run of "Сравнить" (no window; a view that shows
// nothing) against a monitor that answers block reads at once, with Cancel
// or a dead link at any block. The report must list exactly the addresses
// that differ in the blocks compared, in order, each line well-formed and
// naming the device's and the file's byte, stop listing at the 32000-line
// limit, end in the verdict the data calls for, and come back line for line
// from its saved Windows-1251 file.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/comparer/ReportFile.h"
#include "common/link/CommandPacket.h"
#include "platform/text/Cp1251.h"
#include "romcheck/run/CompareRun.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok)
{
    if (!ok) std::abort();
}

// The device: a monitor that answers a block-read packet with 01h and the
// 256 bytes of the block as soon as it is sent, until the link dies.
struct Device {
    Bytes memory = Bytes(kImageSize);
    int deadFrom = 0x100;     // blocks from this one go unanswered
    std::vector<int> served;  // blocks answered, in order
};

class InstantPort : public platform::SerialPort {
public:
    InstantPort(Device& device, testkit::VirtualClock& clock) : device_(device), clock_(clock) {}
    bool SetBaudRate(int baud) override { return baud_ = baud, true; }
    int ActualBaudRate() const override { return baud_; }
    void ClearDtr() override {}
    void Purge(bool received, bool) override
    {
        if (received) pending_.clear(), at_ = 0;
    }
    int BytesWaiting() override { return static_cast<int>(pending_.size() - at_); }
    size_t Write(std::span<const uint8_t> bytes) override
    {
        if (bytes.size() != 31 || common::PacketSum(bytes) != bytes[30]) return bytes.size();
        const int block = bytes[4];
        if (block >= device_.deadFrom) return bytes.size();
        device_.served.push_back(block);
        pending_.push_back(0x01);
        pending_.insert(pending_.end(), device_.memory.begin() + block * 256,
                        device_.memory.begin() + block * 256 + 256);
        return bytes.size();
    }
    size_t Read(std::span<uint8_t> bytes) override
    {
        const size_t n = std::min(bytes.size(), pending_.size() - at_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(at_), n, bytes.begin());
        at_ += n;
        return n;
    }
    // Nothing more will come: the whole wait passes.
    void WaitForData(uint32_t ms) override { clock_.Advance(ms); }
    bool LineFailed() const override { return false; }
    bool Close() override { return true; }

private:
    Device& device_;
    testkit::VirtualClock& clock_;
    Bytes pending_;
    size_t at_ = 0;
    int baud_ = 9600;
};

struct FixedSettings : RunSettings {
    int mode = 0;
    std::string path;
    int Port() const override { return 1; }
    int Mode() const override { return mode; }
    std::string ReferencePath(int) const override { return path; }
};

// Cancel pressed while a given block is compared: the run sees it at the next pump.
struct QuietView : RunView {
    CompareRunner* runner = nullptr;
    int cancelAtPump = -1, pumps = 0;
    void SetCommandsEnabled(bool) override {}
    void RunStarted() override {}
    void SetGaugeMaximum(int) override {}
    void SetLabelText(const std::string&) override {}
    void AdvanceGauge() override {}
    void ProcessEvents() override
    {
        if (pumps++ == cancelAtPump) runner->RequestCancel();
    }
    void RunEnded() override {}
    void ShowVerdict(const std::string&, Rgb) override {}
};

// Where the reference files and saved reports go; removed when the process ends.
const std::filesystem::path& Folder()
{
    static const testkit::ScratchDir folder("fuzz-report");
    return folder.Path();
}

// A file name from the input: any bytes but "/" and NUL (control characters,
// CR and LF, bytes that are not UTF-8 and characters outside Windows-1251 among them).
std::string FileName(testkit::FuzzInput& in)
{
    std::string name = in.Text(40);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "Z7K_100.prg";
    return name;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "1A2BH    FFH  00H": the address and both bytes, or -1 when the line is not of that form.
long ParseDifference(const std::string& line, uint8_t& device, uint8_t& file)
{
    static const char shape[] = "xxxxH    xxH  xxH";
    if (line.size() != sizeof shape - 1) return -1;
    long fields[3] = {0, 0, 0};
    int field = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (shape[i] != 'x') {
            if (line[i] != shape[i]) return -1;
            if (line[i] == 'H') ++field;
            continue;
        }
        const int digit = HexDigit(line[i]);
        if (digit < 0) return -1;
        fields[field] = fields[field] * 16 + digit;
    }
    device = static_cast<uint8_t>(fields[1]);
    file = static_cast<uint8_t>(fields[2]);
    return fields[0];
}

std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    Check(from == text.size());  // the last line ends in CR LF too
    return lines;
}

void CheckSavedFile(const std::vector<std::string>& lines, bool throughDisk)
{
    const std::string bytes = common::ReportFileBytes(lines);
    const auto decoded = SplitCrLf(platform::Utf8FromCp1251(bytes));
    Check(decoded.size() == lines.size());
    // A line Windows-1251 can hold comes back as it was, but for a line
    // break inside it, which comes back as "?".
    std::string encoded;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool ascii = std::all_of(lines[i].begin(), lines[i].end(), [](char c) { return c > 0; });
        if (!ascii && !platform::Cp1251FromUtf8(lines[i], encoded)) continue;
        std::string flat = lines[i];
        std::replace_if(
            flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
        Check(decoded[i] == flat);
    }
    if (!throughDisk) return;
    const auto path = Folder() / "report.txt";
    Check(static_cast<bool>(common::SaveReport(path, lines)));
    std::ifstream in(path, std::ios::binary);
    Check(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testkit::FuzzInput in(data, size);
    const uint8_t shape = in.Byte();
    FixedSettings settings;
    static const int kModes[] = {0, 1, 2, 0, 1, 2, 3, -1};
    settings.mode = kModes[shape & 7];
    enum { Whole, Missing, Folder_, Short } fileKind = Whole;
    if ((shape & 0x18) == 0x18) fileKind = static_cast<decltype(fileKind)>(1 + (shape >> 5) % 3);
    const uint8_t events = in.Byte();
    QuietView view;
    if (events & 0x01) view.cancelAtPump = in.Byte();
    const std::string name = FileName(in);
    settings.path = (Folder() / name).string();

    // The reference image, and the device's memory made from it by flips of
    // whole stretches and of single bytes.
    Device device;
    if (events & 0x02) device.deadFrom = static_cast<int>((shape ^ events) & 0xF0) + (events >> 4);
    Bytes file(kImageSize + (events & 0x80 ? in.Byte() : 0));
    uint32_t x = in.Word() * 2654435761u + 1;
    const uint8_t period = in.Byte();
    for (size_t i = 0; i < file.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        file[i] = period ? static_cast<uint8_t>(i % period) : static_cast<uint8_t>(x >> 24);
    }
    std::copy_n(file.begin(), kImageSize, device.memory.begin());
    const bool equalInputs = !in.More();
    while (in.More()) {
        const uint8_t op = in.Byte();
        // Mostly short stretches, so that most reports stay short and the
        // runs are many; now and then the whole image, past the line limit.
        const size_t at = op == 0xFF ? 0 : in.Word();
        const size_t length = op == 0xFF ? kImageSize : op & 1 ? size_t{in.Byte()} << ((op >> 5) & 3) : 1;
        const uint8_t flip = static_cast<uint8_t>(in.Byte() | 1);
        for (size_t i = at; i < std::min(kImageSize, at + length); ++i) device.memory[i] ^= flip;
    }

    std::error_code ignored;
    std::filesystem::remove_all(settings.path, ignored);
    if (fileKind == Folder_) {
        std::filesystem::create_directory(settings.path);
    } else if (fileKind != Missing) {
        const size_t n = fileKind == Short ? (size_t{x & 0xFFFF}) : file.size();
        std::ofstream(settings.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(n));
    }

    testkit::VirtualClock clock(1000);
    RomLink link(
        [&](int, std::unique_ptr<platform::SerialPort>& port) {
            port = std::make_unique<InstantPort>(device, clock);
            return platform::Result::Ok();
        },
        clock);
    Check(link.OpenComPort(1));
    common::Report report;
    CompareRunner runner(link, settings, report, view);
    runner.pauseAfterMs = 0;
    view.runner = &runner;
    const Outcome outcome = runner.Run();
    std::filesystem::remove_all(settings.path, ignored);

    const auto& lines = report.Lines();
    Check(lines.size() <= kReportLineLimit + 3);
    CheckSavedFile(lines, (events & 0x3C) == 0x3C);  // through the disk now and then: it syncs

    const VersionRow* row = VersionOf(settings.mode);
    if (!row) {
        Check(outcome.result == CompareResult::None && lines.empty() && device.served.empty());
        return 0;
    }
    Check(lines.size() >= 5 && lines[0] == row->titleLine && lines[1] == "файлом " + settings.path && lines[2].empty());
    Check(lines[lines.size() - 2].empty() && lines.back() == outcome.verdict && !outcome.verdict.empty());
    if (fileKind != Whole) {  // the file cannot serve: no traffic, no differences
        Check(lines.size() == 5 && device.served.empty());
        // A folder in its place is no file either.
        const bool missing = fileKind == Missing || fileKind == Folder_;
        Check(outcome.result == (missing ? CompareResult::FileMissing : CompareResult::FileUnusable));
        if (missing) Check(outcome.verdict == "Не найден файл " + settings.path);
        return 0;
    }

    // Every differing address of the blocks read, in order.
    std::vector<unsigned> differing;
    for (size_t i = 0; i < device.served.size(); ++i) {
        const int block = device.served[i];
        Check(block == row->firstBlock + static_cast<int>(i));
        for (unsigned a = block * 256u; a < block * 256u + 256; ++a)
            if (device.memory[a] != file[a]) differing.push_back(a);
    }
    if (equalInputs) Check(differing.empty());

    const size_t bodyEnd = lines.size() - 2;
    size_t at = 3, listed = 0;
    if (bodyEnd > at) {
        Check(lines[3] == kHeaderLine && lines[4] == kRuleLine);
        for (at = 5; at < bodyEnd && lines[at] != kLimitLine; ++at, ++listed) {
            uint8_t dev = 0, fil = 0;
            const long address = ParseDifference(lines[at], dev, fil);
            Check(listed < differing.size() && address == static_cast<long>(differing[listed]));
            Check(dev == device.memory[differing[listed]] && fil == file[differing[listed]]);
        }
        if (at < bodyEnd) {  // the limit line, only once the report is full
            Check(at == kReportLineLimit && lines[at] == kLimitLine && at + 1 == bodyEnd);
            Check(listed < differing.size());
        } else {
            Check(listed == differing.size() && listed > 0);
        }
    } else {
        Check(differing.empty());
    }

    // The link is dead from this block of the run on (the end when it never dies).
    const int blocks = 0x100 - row->firstBlock;
    const int deadAt = std::max(device.deadFrom - row->firstBlock, 0);
    if (view.cancelAtPump >= 0 && view.cancelAtPump < blocks && view.cancelAtPump <= deadAt) {
        Check(outcome.result == CompareResult::Cancelled &&
              device.served.size() == static_cast<size_t>(view.cancelAtPump));
    } else if (deadAt < blocks) {
        Check(outcome.result == CompareResult::LinkError && device.served.size() == static_cast<size_t>(deadAt));
    } else {
        Check(device.served.size() == static_cast<size_t>(blocks));
        Check(outcome.result == (differing.empty() ? CompareResult::Equal : CompareResult::Different));
    }
    return 0;
}
