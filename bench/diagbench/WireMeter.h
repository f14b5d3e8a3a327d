// What a run against kkmsim at wire speed should take: the bytes that crossed
// the line at the line's speed plus the unit's own work from kkmsim's trace.
// A benchmark compares its wall time with that, and its CPU time with the
// wall time.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/serial/SerialPort.h"

namespace benchkit {

// The unit's own work, from its trace: kkmsim gives it with every packet's
// "done" line as "work-us" (the time from taking the packet to done that its
// reply bytes did not spend on the wire: a fragment's loop between bytes, a
// slow acknowledgement, a built-in test's run).
inline double ReadUnitWorkSeconds(const std::filesystem::path& trace)
{
    std::ifstream in(trace);
    const std::string field = "\"work-us\":";
    double seconds = 0;
    int without = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"ev\":\"done\"") == std::string::npos) continue;
        if (const auto at = line.find(field); at != std::string::npos)
            seconds += std::strtod(line.c_str() + at + field.size(), nullptr) / 1e6;
        else
            ++without;
    }
    if (without > 0)
        std::fprintf(stderr, "%d \"done\" lines of the trace give no work-us: the unit's work is short\n", without);
    return seconds;
}

// The CPU time the process has used so far, user and system.
inline double ProcessCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Counts what crosses the line.
class CountingPort : public platform::SerialPort {
public:
    CountingPort(std::unique_ptr<platform::SerialPort> inner, uint64_t& out, uint64_t& in)
        : inner_(std::move(inner)), out_(out), in_(in)
    {
    }
    bool SetBaudRate(int baud) override { return inner_->SetBaudRate(baud); }
    int ActualBaudRate() const override { return inner_->ActualBaudRate(); }
    void ClearDtr() override { inner_->ClearDtr(); }
    void Purge(bool r, bool t) override { inner_->Purge(r, t); }
    int BytesWaiting() override { return inner_->BytesWaiting(); }
    size_t Write(std::span<const uint8_t> b) override
    {
        const size_t n = inner_->Write(b);
        out_ += n;
        return n;
    }
    size_t Read(std::span<uint8_t> b) override
    {
        const size_t n = inner_->Read(b);
        in_ += n;
        return n;
    }
    void WaitForData(uint32_t ms) override { inner_->WaitForData(ms); }
    bool LineFailed() const override { return inner_->LineFailed(); }
    bool Close() override { return inner_->Close(); }

private:
    std::unique_ptr<platform::SerialPort> inner_;
    uint64_t& out_;
    uint64_t& in_;
};

}  // namespace benchkit
