/*
 * Turns MCS-51 machine code into assembler text, using the lengths, mnemonics and operand patterns
 * of the core's decode table. DisassembleOne walks the comma-separated operand pattern and
 * consumes operand bytes in order, formatting each by its kind. Disassemble repeats this,
 * advancing by each instruction's byte count. Direct and bit addresses take names from the SFR
 * tables here and fall back to hex.
 */
#include "sim/cpu/Disassembler.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "sim/cpu/Mcs51.h"

namespace sim {
namespace {

// "10h", "0FFh", "07A3h": hex with the assembler's leading zero before a letter.
std::string Hex(unsigned value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*Xh", digits, value);
    std::string s = buf;
    // 0xFF with two digits prints "FFh" and becomes "0FFh", so the text reads as a number rather
    // than a name.
    if (s[0] >= 'A' && s[0] <= 'F') s.insert(s.begin(), '0');
    return s;
}

const char* SfrName(uint8_t address)
{
    switch (address) {
    case sfr::P0: return "P0";
    case sfr::SP: return "SP";
    case sfr::DPL: return "DPL";
    case sfr::DPH: return "DPH";
    case sfr::PCON: return "PCON";
    case sfr::TCON: return "TCON";
    case sfr::TMOD: return "TMOD";
    case sfr::TL0: return "TL0";
    case sfr::TL1: return "TL1";
    case sfr::TH0: return "TH0";
    case sfr::TH1: return "TH1";
    case sfr::P1: return "P1";
    case sfr::SCON: return "SCON";
    case sfr::SBUF: return "SBUF";
    case sfr::P2: return "P2";
    case sfr::IE: return "IE";
    case sfr::P3: return "P3";
    case sfr::IP: return "IP";
    case sfr::PSW: return "PSW";
    case sfr::ACC: return "ACC";
    case sfr::B: return "B";
    default: return nullptr;
    }
}

// Bits with a name of their own, bit 0 first; empty where the manual has none.
const char* const* NamedBits(uint8_t sfrAddress)
{
    static const char* const tcon[8] = {"IT0", "IE0", "IT1", "IE1", "TR0", "TF0", "TR1", "TF1"};
    static const char* const scon[8] = {"RI", "TI", "RB8", "TB8", "REN", "SM2", "SM1", "SM0"};
    static const char* const ie[8] = {"EX0", "ET0", "EX1", "ET1", "ES", "", "", "EA"};
    static const char* const ip[8] = {"PX0", "PT0", "PX1", "PT1", "PS", "", "", ""};
    static const char* const psw[8] = {"P", "", "OV", "RS0", "RS1", "F0", "AC", "CY"};
    switch (sfrAddress) {
    case sfr::TCON: return tcon;
    case sfr::SCON: return scon;
    case sfr::IE: return ie;
    case sfr::IP: return ip;
    case sfr::PSW: return psw;
    default: return nullptr;
    }
}

}  // namespace

std::string DirectName(uint8_t address)
{
    // Addresses below 80h are RAM and print as hex even if they equal an SFR value.
    if (const char* name = address >= 0x80 ? SfrName(address) : nullptr) return name;
    return Hex(address, 2);
}

std::string BitName(uint8_t bitAddress)
{
    const int n = bitAddress & 7;
    // RAM bits lie eight to a byte: the bit address divided by 8 picks the byte above kRamBitBase,
    // and the low three bits pick the bit.
    if (bitAddress < bit::kFirstSfrBit) return Hex(bit::kRamBitBase + (bitAddress >> 3), 2) + "." + std::to_string(n);
    const auto byte = static_cast<uint8_t>(bitAddress & 0xF8);
    // An SFR bit belongs to the SFR at its address with the low three bits cleared. 99h is SCON
    // bit 1, named TI. 95h is P1 bit 5, which has no name and so reads "P1.5".
    if (const char* const* names = NamedBits(byte); names && *names[n]) return names[n];
    return DirectName(byte) + "." + std::to_string(n);
}

Disassembled DisassembleOne(std::span<const uint8_t> bytes, uint16_t address)
{
    Disassembled d{address, {}, {}};
    if (bytes.empty()) return d;
    const uint8_t opcode = bytes[0];
    const Mcs51::OpcodeInfo info = Mcs51::Describe(opcode);
    // An undefined A5h and a truncated instruction both come out as one byte, so Disassemble
    // always advances by at least one.
    if (info.length > bytes.size() || opcode == 0xA5) {
        d.bytes = {opcode};
        d.text = "DB " + Hex(opcode, 2);
        return d;
    }
    d.bytes.assign(bytes.begin(), bytes.begin() + info.length);
    const auto next = static_cast<uint16_t>(address + info.length);
    size_t at = 1;  // the next operand byte
    auto take = [&] { return d.bytes[at++]; };
    // MOV direct,direct is encoded source first.
    std::string sourceFirst;
    if (opcode == 0x85) {
        sourceFirst = DirectName(d.bytes[1]);
        // With the source name saved, the first "direct" operand takes byte 2, the destination,
        // and the second prints the saved source.
        at = 2;
    }

    // Operands are appended piece by piece: GCC 12 warns falsely on
    // "literal" + std::string&& (-Wrestrict, GCC bug 105651).
    std::string text = info.mnemonic;
    const std::string_view operands = info.operands;
    size_t from = 0;
    for (int index = 0; from < operands.size(); ++index) {
        const size_t comma = std::min(operands.find(',', from), operands.size());
        const std::string_view o = operands.substr(from, comma - from);
        from = comma + 1;
        text += index == 0 ? " " : ",";
        if (o == "direct")
            text += !sourceFirst.empty() && index == 1 ? sourceFirst : DirectName(take());
        else if (o == "#data")
            text.append("#").append(Hex(take(), 2));
        else if (o == "#data16") {
            const uint8_t high = take();
            text.append("#").append(Hex(static_cast<unsigned>(high << 8 | take()), 4));
        } else if (o == "rel")
            text += Hex(static_cast<uint16_t>(next + static_cast<int8_t>(take())), 4);
        else if (o == "bit")
            text += BitName(take());
        else if (o == "/bit")
            text.append("/").append(BitName(take()));
        else if (o == "addr11")
            text += Hex(static_cast<unsigned>((next & 0xF800) | (opcode & 0xE0) << 3 | take()), 4);
        else if (o == "addr16") {
            const uint8_t high = take();
            text += Hex(static_cast<unsigned>(high << 8 | take()), 4);
        } else if (o == "Rn")
            text.append("R").append(std::to_string(opcode & 7));
        else if (o == "@Ri")
            text.append("@R").append(std::to_string(opcode & 1));
        else
            text += o;  // A, C, AB, DPTR, @DPTR, @A+DPTR ...
    }
    d.text = text;
    return d;
}

std::vector<Disassembled> Disassemble(std::span<const uint8_t> bytes, uint16_t address)
{
    std::vector<Disassembled> out;
    size_t offset = 0;
    while (offset < bytes.size()) {
        out.push_back(DisassembleOne(bytes.subspan(offset), static_cast<uint16_t>(address + offset)));
        offset += out.back().bytes.size();
    }
    return out;
}

}  // namespace sim
