// Picks numbers out of a simulator's log: every number that follows an
// occurrence of prefix ("Simulated 1234 ticks", "Stop at 0x07f0").
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testkit {

inline std::vector<uint64_t> NumbersAfter(const std::string& text, const std::string& prefix, int base = 10)
{
    std::vector<uint64_t> numbers;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const char* start = text.c_str() + at + prefix.size();
        char* end = nullptr;
        const uint64_t n = std::strtoull(start, &end, base);
        if (end != start) numbers.push_back(n);
    }
    return numbers;
}

}  // namespace testkit
