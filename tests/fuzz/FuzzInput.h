// Reads a fuzz input as a stream of small decisions; past the end every read
// gives zeros, so any input, however short, is a complete scenario.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> out;
        while (n-- && More()) out.push_back(Byte());
        return out;
    }
    // A string of up to max bytes, length first.
    std::string Text(size_t max)
    {
        const auto b = Bytes(Byte() % (max + 1));
        return {b.begin(), b.end()};
    }
    std::string Rest()
    {
        std::string out(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace testkit
