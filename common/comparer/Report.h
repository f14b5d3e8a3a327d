// The report of a comparison run: an ordered list of text lines (UTF-8) that
// the run fills and the report window shows and saves. The comparers of ROM
// and processor images share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

// Where a run writes its report.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void Clear() = 0;
    virtual void Append(std::string line) = 0;
    virtual size_t Count() const = 0;
};

class Report : public ReportSink {
public:
    void Clear() override
    {
        lines_.clear();
        ++generation_;
    }
    void Append(std::string line) override
    {
        lines_.push_back(std::move(line));
        ++generation_;
    }
    size_t Count() const override { return lines_.size(); }

    const std::vector<std::string>& Lines() const { return lines_; }
    // Changes with every change of the lines, so that a window shows them anew only when needed.
    uint64_t Generation() const { return generation_; }

private:
    std::vector<std::string> lines_;
    uint64_t generation_ = 0;
};

}  // namespace common
