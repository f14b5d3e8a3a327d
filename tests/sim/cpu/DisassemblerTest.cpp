// The decode table read back as text: what kkmsim's trace shows of a packet.
#include <gtest/gtest.h>

#include <vector>

#include "sim/cpu/Disassembler.h"

namespace testkit {
using namespace sim;
namespace {

std::vector<std::string> Lines(const std::vector<uint8_t>& bytes, uint16_t at)
{
    std::vector<std::string> out;
    for (const auto& d : Disassemble(bytes, at)) out.push_back(d.text);
    return out;
}

TEST(Disassembler, ReadsABlockReadFragmentAsItsAuthorWroteIt)
{
    // The fragment of a block-read packet (block 10h) where the monitor runs it.
    const std::vector<uint8_t> fragment = {0x75, 0x83, 0x10, 0x75, 0x05, 0x00, 0xE5, 0x05, 0xF5, 0x82,
                                           0xE0, 0xC2, 0x99, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0x05, 0x05,
                                           0xE5, 0x05, 0xB4, 0x00, 0xED, 0x22, 0x00, 0x00};
    EXPECT_EQ(Lines(fragment, 0x0792),
              (std::vector<std::string>{"MOV DPH,#10h", "MOV 05h,#00h", "MOV A,05h", "MOV DPL,A", "MOVX A,@DPTR",
                                        "CLR TI", "MOV SBUF,A", "JNB TI,07A1h", "INC 05h", "MOV A,05h",
                                        "CJNE A,#00h,0798h", "RET", "NOP", "NOP"}));
    const auto first = Disassemble(fragment, 0x0792);
    EXPECT_EQ(first[7].address, 0x07A1);
    EXPECT_EQ(first[7].bytes, (std::vector<uint8_t>{0x30, 0x99, 0xFD}));
}

TEST(Disassembler, OperandForms)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t at;
        const char* text;
    };
    const Case cases[] = {
        {{0x85, 0x82, 0x83}, 0, "MOV DPH,DPL"},  // encoded source first
        {{0x90, 0xC0, 0x00}, 0, "MOV DPTR,#0C000h"},
        {{0x11, 0x23}, 0x07FE, "ACALL 0823h"},  // the page of the next instruction
        {{0xE1, 0x05}, 0x1000, "AJMP 1705h"},
        {{0x02, 0x08, 0x01}, 0, "LJMP 0801h"},
        {{0xD2, 0x95}, 0, "SETB P1.5"},
        {{0xB0, 0xB2}, 0, "ANL C,/P3.2"},
        {{0xA2, 0x1B}, 0, "MOV C,23h.3"},
        {{0x92, 0xE7}, 0, "MOV ACC.7,C"},
        {{0xC2, 0xAF}, 0, "CLR EA"},
        {{0xD2, 0xAD}, 0, "SETB IE.5"},
        {{0xDD, 0xFE}, 0x0100, "DJNZ R5,0100h"},
        {{0xB7, 0x40, 0x02}, 0, "CJNE @R1,#40h,0005h"},
        {{0xD5, 0x07, 0xF6}, 0x0010, "DJNZ 07h,0009h"},
        {{0x93}, 0, "MOVC A,@A+DPTR"},
        {{0xE3}, 0, "MOVX A,@R1"},
        {{0x84}, 0, "DIV AB"},
        {{0x75, 0x99}, 0, "DB 75h"},  // cut off: the operand byte is missing
        {{0xA5}, 0, "DB 0A5h"},       // undefined
    };
    for (const auto& c : cases) EXPECT_EQ(DisassembleOne(c.bytes, c.at).text, c.text);
}

}  // namespace
}  // namespace testkit
