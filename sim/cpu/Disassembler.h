// MCS-51 instructions as a person reads them, from the core's decode table:
// "MOV DPH,#10h", "JNB TI,07A3h", "CJNE A,#00h,079Ah". SFRs and their bits
// go by name (DPH, SBUF, TI, P1.5), jump targets are absolute addresses,
// numbers are hex with a trailing h (and a leading 0 before a letter).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct Disassembled {
    uint16_t address;
    std::vector<uint8_t> bytes;  // the instruction's bytes
    std::string text;
};

// The instruction at the start of `bytes`, which sit at `address`. When the
// instruction runs past the end of `bytes`, the first byte alone is shown as
// "DB xxh".
Disassembled DisassembleOne(std::span<const uint8_t> bytes, uint16_t address);

// Every instruction of `bytes` in turn, the first one at `address`.
std::vector<Disassembled> Disassemble(std::span<const uint8_t> bytes, uint16_t address);

// Names of a direct address ("DPH", "05h") and of a bit address ("TI", "P1.5", "20h.3").
std::string DirectName(uint8_t address);
std::string BitName(uint8_t bitAddress);

}  // namespace sim
