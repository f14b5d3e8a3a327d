// The packet templates read back by the simulator's disassembler: every line of
// a code packet in ConstUnit.h must carry the offset and mnemonic of exactly the
// instruction its bytes make, so the comments cannot drift from the bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "diagbench/link/ConstUnit.h"
#include "sim/cpu/Disassembler.h"

namespace testkit {
namespace {

namespace cu = diagbench::ConstUnit;

// One source line of a packet block: the bytes found before any // and the comment text after it.
struct Line {
    std::vector<uint8_t> bytes;
    std::string comment;
};

// Every `constexpr std::array<uint8_t, N> Name = {` of the header, as its lines.
std::map<std::string, std::vector<Line>> ReadListing()
{
    // CONST_UNIT_HEADER is a macro naming the header file's path.
    std::ifstream in(CONST_UNIT_HEADER);
    // EXPECT rather than ASSERT: on failure the function still returns an empty map, and the test
    // then fails on the missing template.
    EXPECT_TRUE(in) << CONST_UNIT_HEADER;
    // The opening must end the line with {, so only blocks written one element per line are
    // collected.
    const std::regex opening(R"(constexpr std::array<uint8_t, \d+> (\w+) = \{\s*$)");
    const std::regex byte(R"(0x([0-9A-Fa-f]{2}))");
    std::map<std::string, std::vector<Line>> listing;
    std::vector<Line>* current = nullptr;
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_search(text, m, opening)) {
            // operator[] creates the entry. Pointers into a std::map stay valid as later blocks
            // are inserted.
            current = &listing[m[1]];
            continue;
        }
        if (!current) continue;
        // The line holding }; ends the block and is not searched for bytes, so a closing line must
        // carry none.
        if (text.find("};") != std::string::npos) {
            current = nullptr;
            continue;
        }
        const auto slashes = text.find("//");
        // Bytes are read only from the text before //, so hex values in a comment are not counted.
        const std::string code = text.substr(0, slashes);
        Line line;
        for (std::sregex_iterator it(code.begin(), code.end(), byte), end; it != end; ++it)
            line.bytes.push_back(static_cast<uint8_t>(std::stoul((*it)[1], nullptr, 16)));
        // The comment starts at the first character after the slashes that is neither / nor a
        // space.
        if (slashes != std::string::npos) line.comment = text.substr(text.find_first_not_of("/ ", slashes));
        current->push_back(line);
    }
    return listing;
}

std::string Hex4(unsigned value)
{
    char buf[8];
    // Four uppercase hex digits and an h, e.g. 2 gives "0002h".
    std::snprintf(buf, sizeof buf, "%04Xh", value);
    return buf;
}

// The fragment of a code packet, disassembled where its offsets are its addresses.
std::vector<sim::Disassembled> Fragment(std::span<const uint8_t> packet)
{
    // Drops the 2-byte header and a 5-byte trailer and disassembles from address 2. Each
    // instruction's address then equals its offset within the whole packet.
    return sim::Disassemble(packet.subspan(2, packet.size() - 5), 2);
}

struct Template {
    const char* name;
    std::span<const uint8_t> bytes;
    // When false, only byte equality with the listing is checked, not instructions.
    bool code;
};

const Template kTemplates[] = {
    {"WritePinPacket", cu::WritePinPacket, true},
    {"ReadPinPacket", cu::ReadPinPacket, true},
    {"WriteBytePacket", cu::WriteBytePacket, true},
    {"ReadBytePacket", cu::ReadBytePacket, true},
    {"ReadRamPagePacket", cu::ReadRamPagePacket, true},
    {"FillRamPagePacket", cu::FillRamPagePacket, true},
    {"ReadRomPagePacket", cu::ReadRomPagePacket, true},
    {"RamPatternPage1Packet", cu::RamPatternPage1Packet, true},
    {"RamPatternPage2Packet", cu::RamPatternPage2Packet, true},
    {"MonitorRamTestPacket", cu::MonitorRamTestPacket, false},
    {"BeepPacket", cu::BeepPacket, true},
    {"FiscalMemoryProbePacket", cu::FiscalMemoryProbePacket, true},
    {"JournalTestPacket", cu::JournalTestPacket, false},
    {"ReadClockPacket", cu::ReadClockPacket, true},
    {"WriteClockPacket", cu::WriteClockPacket, true},
};

TEST(ConstUnitListing, EveryLineOfEveryTemplateIsTheInstructionItsCommentNames)
{
    const auto listing = ReadListing();
    for (const auto& t : kTemplates) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(listing.contains(t.name)) << "no one-line-per-instruction block in the header";
        const auto& lines = listing.at(t.name);

        // The listing's bytes are the bytes sent.
        std::vector<uint8_t> listed;
        for (const auto& line : lines) listed.insert(listed.end(), line.bytes.begin(), line.bytes.end());
        // The concatenated bytes of all lines, header and trailer included, must equal the array
        // compiled from the header.
        EXPECT_EQ(listed, std::vector<uint8_t>(t.bytes.begin(), t.bytes.end()));
        if (!t.code) continue;

        // Header line, one line per instruction, the two NOPs, the checksum.
        const auto instructions = Fragment(t.bytes);
        ASSERT_EQ(lines.size(), instructions.size() + 3);
        EXPECT_EQ(lines.front().bytes, (std::vector<uint8_t>{0x00, 0x01}));
        for (size_t i = 0; i < instructions.size(); ++i) {
            const auto& d = instructions[i];
            const auto& line = lines[i + 1];
            SCOPED_TRACE(line.comment);
            EXPECT_EQ(line.bytes, d.bytes) << "a line must hold exactly one instruction";
            // For example, a RET at offset 2 must have a comment beginning "0002h  RET".
            const std::string expected = Hex4(d.address) + "  " + d.text;
            EXPECT_EQ(line.comment.substr(0, expected.size()), expected);
            // The comment either ends right after the mnemonic or continues with two spaces before
            // a note.
            EXPECT_TRUE(line.comment.size() == expected.size() || line.comment.compare(expected.size(), 2, "  ") == 0)
                << "a note follows the mnemonic after two spaces";
        }
        // A fragment ends in RET or in a jump back into itself, never runs into the trailer.
        const auto& last = instructions.back().text;
        EXPECT_TRUE(last == "RET" || last.starts_with("SJMP ")) << last;
    }
}

// Disassembles each base and V17 packet pair and requires the same number of instructions in both.
TEST(ConstUnitListing, V17ClockPacketsMoveOnlyTheClockLineToP32)
{
    const std::pair<std::span<const uint8_t>, std::span<const uint8_t>> pairs[] = {
        {cu::ReadClockPacket, cu::ReadClockV17Packet},
        {cu::WriteClockPacket, cu::WriteClockV17Packet},
    };
    for (const auto& [base, v17] : pairs) {
        const auto expected = Fragment(base);
        const auto actual = Fragment(v17);
        ASSERT_EQ(actual.size(), expected.size());
        int moved = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            auto text = expected[i].text;
            // Each P1.6 in the base text is replaced by P3.2 and must then match the V17 text
            // exactly. Any other difference fails the test, and at least one line must have been
            // replaced.
            if (const auto at = text.find("P1.6"); at != std::string::npos) {
                text.replace(at, 4, "P3.2");
                ++moved;
            }
            EXPECT_EQ(actual[i].text, text) << "at " << Hex4(actual[i].address);
        }
        EXPECT_GT(moved, 0);
    }
}

}  // namespace
}  // namespace testkit
