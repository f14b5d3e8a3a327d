#include "sim/board/RomImage.h"

#include <algorithm>
#include <vector>

#include "sim/board/Files.h"

namespace sim {

void FillProgramLike(std::span<uint8_t> out, uint32_t seed)
{
    // Instructions a program of this kind is made of: opcode and length.
    struct Op {
        uint8_t opcode, length;
    };
    static constexpr Op ops[] = {
        {0x74, 2}, {0x90, 3}, {0xE0, 1}, {0xF0, 1}, {0x12, 3}, {0x22, 1}, {0x80, 2}, {0xE5, 2},
        {0xF5, 2}, {0x75, 3}, {0xB4, 3}, {0x60, 2}, {0x70, 2}, {0x02, 3}, {0xA3, 1}, {0x04, 1},
        {0x14, 1}, {0xC0, 2}, {0xD0, 2}, {0x24, 2}, {0x54, 2}, {0x44, 2}, {0x30, 3}, {0x20, 3},
        {0xD2, 2}, {0xC2, 2}, {0xE4, 1}, {0x93, 1}, {0xFF, 1}, {0xEF, 1}, {0xD5, 3}, {0x32, 1},
    };
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return static_cast<uint8_t>(x >> 16);
    };
    size_t a = 0;
    while (a < out.size()) {
        const Op& op = ops[next() % std::size(ops)];
        out[a++] = op.opcode;
        for (int i = 1; i < op.length && a < out.size(); ++i) out[a++] = next();
    }
}

void FillDefaultRom(CodeMemory& code)
{
    // Generated once: every simulated unit starts from it, and a fuzz run
    // makes thousands of units a second.
    static const CodeMemory image = [] {
        CodeMemory c{};
        // Code from 2000h, then an erased tail.
        FillProgramLike(std::span(c).subspan(0x2000, 0xF000 - 0x2000), 0x2E7A1u);
        std::fill(c.begin() + 0xF000, c.end(), 0xFF);
        return c;
    }();
    // Below 2000h the caller's bytes stay as they were.
    std::copy(image.begin() + 0x2000, image.end(), code.begin() + 0x2000);
}

platform::Result LoadRom(const std::string& path, CodeMemory& code)
{
    std::vector<uint8_t> bytes;
    if (auto read = ReadFileCapped("ROM image", path, code.size(), bytes); !read) return read;
    if (bytes.size() == code.size()) {
        std::copy(bytes.begin(), bytes.end(), code.begin());
    } else if (bytes.size() == code.size() - 0x2000) {
        std::copy(bytes.begin(), bytes.end(), code.begin() + 0x2000);
    } else {
        return platform::Result::Fail("ROM image " + Shown(path) + " has " + std::to_string(bytes.size()) +
                                      " bytes; expected 65536 or 57344");
    }
    return platform::Result::Ok();
}

uint16_t RomChecksum(const CodeMemory& code)
{
    uint16_t sum = 0;
    for (size_t a = 0x2000; a < code.size(); ++a) sum = static_cast<uint16_t>(sum + code[a]);
    return sum;
}

}  // namespace sim
