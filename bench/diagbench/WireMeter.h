// What a run against kkmsim at wire speed should take: the bytes that crossed
// the line at the line's speed plus the unit's own work from kkmsim's trace.
// A benchmark compares its wall time with that.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/serial/SerialPort.h"

namespace benchkit {

// The unit's own work, from its trace: for every accepted packet, the time
// from taking it to being done, less the time its reply bytes spend on the
// wire (the fragments' loops between bytes).
inline double UnitWorkSeconds(const std::filesystem::path& trace, double byteSeconds)
{
    std::ifstream in(trace);
    double work = 0, accepted = -1;
    auto time = [](const std::string& line) { return std::strtod(line.c_str() + line.find("\"t\":") + 4, nullptr); };
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"ev\":\"packet\"") != std::string::npos && line.find("\"accepted\"") != std::string::npos) {
            accepted = time(line);
        } else if (line.find("\"ev\":\"done\"") != std::string::npos && accepted >= 0) {
            const auto from = line.find("\"reply\":\"") + 9;
            const auto hex = line.substr(from, line.find('"', from) - from);
            const double replyBytes = hex.empty() ? 0 : static_cast<double>((hex.size() + 1) / 3);
            work += std::max(0.0, time(line) - accepted - replyBytes * byteSeconds);
            accepted = -1;
        }
    }
    return work;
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
