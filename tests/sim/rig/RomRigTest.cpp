// The ROM rig on simulated time: block-read packets run on its processor
// against its memory, at the line speed of the firmware version, with the
// faults a comparer must survive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/rig/RomRig.h"
#include "tests/sim/rig/RigLine.h"
#include "tests/support/ScratchDir.h"

namespace {

using testkit::RigLine;
using Bytes = std::vector<uint8_t>;

// The comparer's block-read packet: MOV DPH,#block; then the 256 bytes of
// the block go out one by one (MOVX, SBUF, wait for TI); RET.
Bytes BlockRead(uint8_t block)
{
    Bytes p = {0x00, 0x01, 0x75, 0x83, block, 0x75, 0x05, 0x00, 0xE5, 0x05, 0xF5, 0x82, 0xE0, 0xC2, 0x99,
               0xF5, 0x99, 0x30, 0x99, 0xFD,  0x05, 0x05, 0xE5, 0x05, 0xB4, 0x00, 0xED, 0x22, 0x00, 0x00};
    // The last byte is the sum of all the others modulo 256.
    uint8_t sum = 0;
    for (const uint8_t b : p) sum = static_cast<uint8_t>(sum + b);
    p.push_back(sum);
    return p;
}

Bytes Block(const sim::XdataImage& memory, uint8_t block)
{
    // Block n covers addresses n*256 to n*256+255; block 0xFF ends at the image's last address,
    // 0xFFFF.
    return {memory.begin() + block * 256, memory.begin() + block * 256 + 256};
}

sim::RomRigScenario With(std::initializer_list<std::pair<const char*, const char*>> settings)
{
    sim::RomRigScenario s;
    // A non-empty reason is a refusal; it is reported with the key, and the scenario is still
    // returned.
    for (const auto& [key, value] : settings) EXPECT_EQ(sim::ApplyRomRigSetting(s, key, value).reason(), "") << key;
    return s;
}

TEST(RomRig, BlockReadsReturnTheImageAtWirePace)
{
    // Changing the block byte from 0x00 to 0xFF lowers the sum by one modulo 256, so 0x1A becomes
    // 0x19.
    ASSERT_EQ(BlockRead(0x00).back(), 0x1A);
    ASSERT_EQ(BlockRead(0xFF).back(), 0x19);
    std::ostringstream trace;
    sim::RomRig rig(sim::RomRigScenario{}, &trace);
    RigLine pc(rig.GetDevice());
    for (const uint8_t block : {0x00, 0x10, 0x7F, 0xFF}) {
        SCOPED_TRACE(int(block));
        const uint64_t sent = pc.Send(BlockRead(block), 4800);
        const auto reply = pc.Collect(700);
        // One acknowledgement byte, 0x01, followed by the 256 bytes of the block.
        ASSERT_EQ(reply.size(), 257u);
        EXPECT_EQ(reply[0].value, 0x01);
        EXPECT_EQ(RigLine::Values(reply), [&] {
            Bytes b = {0x01};
            const Bytes data = Block(rig.Image(), block);
            b.insert(b.end(), data.begin(), data.end());
            return b;
        }());
        // 257 bytes of 2.08 ms, plus the monitor's framing pause and the fragment's loop.
        const double ms = pc.Ms(reply.back().cycle - sent);
        // At 4800 baud a byte of 10 bits takes 10/4.8 ms, so 257 bytes take at least about 535.4
        // ms. The upper bound allows 15 ms more, and the 700 ms Collect covers both.
        EXPECT_GT(ms, 257 * 10.0 / 4.8);
        EXPECT_LT(ms, 257 * 10.0 / 4.8 + 15);
    }
    // The trace shows what each block read did and the rig's own part of its time.
    const std::string t = trace.str();
    EXPECT_NE(t.find("\"ev\":\"start\",\"rig\":\"rom\",\"version\":\"1.0.0\",\"speed\":4800"), std::string::npos);
    // The record of the read of block 0x10, which reads addresses 0x1000 to 0x10FF.
    const auto done = t.find("\"xdata\":\"1000-10FF\",\"xdata-reads\":256");
    ASSERT_NE(done, std::string::npos) << t;
    // Searching backward from that record finds the nearest "work-us" before it, which is taken to
    // belong to the same read.
    const auto work = t.rfind("\"work-us\":", done);
    ASSERT_NE(work, std::string::npos);
    // The offset of 10 skips the ten characters of "work-us": with its quotes and colon; stol
    // reads the digits after them.
    const long us = std::stol(t.substr(work + 10));
    EXPECT_GT(us, 2000) << "the fragment's loop between bytes";
    EXPECT_LT(us, 10000);
}

TEST(RomRig, LineSpeedFollowsTheVersion)
{
    struct Case {
        const char* version;
        int speed, other;
    };
    // Only 1.0.1 runs at 9600 baud. In each case, a packet at the other speed comes first and the
    // packet at the right speed follows.
    for (const Case c : {Case{"1.0.0", 4800, 9600}, Case{"1.0.1", 9600, 4800}, Case{"1.1.0", 4800, 9600}}) {
        SCOPED_TRACE(c.version);
        sim::RomRig rig(With({{"rom-version", c.version}}));
        RigLine pc(rig.GetDevice());
        pc.Send(BlockRead(0x20), c.other);
        // The rig must stay silent for the garbled packet and still answer the next one.
        EXPECT_TRUE(pc.Collect(700).empty()) << "a packet at another speed is garbage to the rig";
        pc.Send(BlockRead(0x20), c.speed);
        const auto reply = RigLine::Values(pc.Collect(700));
        ASSERT_EQ(reply.size(), 257u);
        EXPECT_EQ(Bytes(reply.begin() + 1, reply.end()), Block(rig.Image(), 0x20));
    }
}

TEST(RomRig, ServesDifferingBytesButKeepsTheImage)
{
    // Both xdata-differ settings take effect, giving three altered addresses: 0x0010 in block
    // 0x00, 0x10FF in block 0x10 and 0xFFFF in block 0xFF.
    sim::RomRig rig(With({{"xdata-differ", "0010:AA,10FF:00"}, {"xdata-differ", "FFFF:5A"}}));
    RigLine pc(rig.GetDevice());
    for (const uint8_t block : {0x00, 0x10, 0xFF}) {
        pc.Send(BlockRead(block), 4800);
        const auto reply = RigLine::Values(pc.Collect(700));
        ASSERT_EQ(reply.size(), 257u);
        Bytes expected = Block(rig.Image(), block);
        if (block == 0x00) expected[0x10] = 0xAA;
        if (block == 0x10) expected[0xFF] = 0x00;
        if (block == 0xFF) expected[0xFF] = 0x5A;
        EXPECT_EQ(Bytes(reply.begin() + 1, reply.end()), expected) << int(block);
    }
    // Image holds the unaltered memory; Served holds what the rig answers from.
    EXPECT_NE(rig.Image()[0x0010], 0xAA);
    EXPECT_EQ(rig.Served()[0x0010], 0xAA);
}

TEST(RomRig, Faults)
{
    struct Case {
        const char* name;
        sim::RomRigScenario scenario;
        std::vector<size_t> replySizes;  // per block read in turn
        uint8_t first = 0x01;
    };
    // Silence after two blocks leaves the third and fourth reads with no reply. wrong-ack 11 turns
    // the acknowledgement into 0x11. A short block of 100 gives 100 data bytes plus the
    // acknowledgement, 101 in all.
    const Case cases[] = {
        {"silent after two blocks", With({{"silent-after-blocks", "2"}}), {257, 257, 0, 0}},
        {"wrong acknowledgement", With({{"wrong-ack", "11"}}), {257, 257}, 0x11},
        {"short blocks", With({{"short-block", "100"}}), {101, 101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RomRig rig(c.scenario);
        RigLine pc(rig.GetDevice());
        for (size_t i = 0; i < c.replySizes.size(); ++i) {
            pc.Send(BlockRead(static_cast<uint8_t>(i)), 4800);
            const auto reply = RigLine::Values(pc.Collect(800));
            ASSERT_EQ(reply.size(), c.replySizes[i]) << "block " << i;
            if (reply.empty()) continue;
            EXPECT_EQ(reply[0], c.first);
            const Bytes data = Block(rig.Image(), static_cast<uint8_t>(i));
            // A short reply must still be the start of the block: its data is compared with the
            // first reply.size()-1 bytes of the image.
            EXPECT_EQ(Bytes(reply.begin() + 1, reply.end()), Bytes(data.begin(), data.begin() + reply.size() - 1));
        }
    }
}

TEST(RomRig, SlowAcknowledgement)
{
    sim::RomRig rig(With({{"slow-ms", "300"}}));
    RigLine pc(rig.GetDevice());
    const uint64_t sent = pc.Send(BlockRead(0x42), 4800);
    // 1000 ms covers the 300 ms delay and about 535 ms of reply.
    const auto reply = pc.Collect(1000);
    ASSERT_EQ(reply.size(), 257u);
    // Measured from the moment the last packet byte arrived to the end of the acknowledgement
    // byte.
    const double ack = pc.Ms(reply[0].cycle - sent);
    EXPECT_GT(ack, 300);
    EXPECT_LT(ack, 310);
}

TEST(RomRig, ImageFileAndReferenceFile)
{
    const testkit::ScratchDir dir("romrig");
    auto write = [&](const char* name, size_t size) {
        const auto path = dir / name;
        std::ofstream out(path, std::ios::binary);
        // The byte at address a is (a*7) ^ (a>>8), truncated to 8 bits; for 0x1234 this is
        // 0x1234*7 ^ 0x12, as checked below.
        for (size_t a = 0; a < size; ++a) out.put(static_cast<char>(a * 7 ^ a >> 8));
        return path.string();
    };
    const auto good = write("good.bin", 65536);
    const auto reference = (dir / "reference.bin").string();
    // The altered byte at 0x0100 must not reach the reference file.
    sim::RomRig rig(With({{"xdata", good.c_str()}, {"write-xdata", reference.c_str()}, {"xdata-differ", "0100:FF"}}));
    EXPECT_EQ(rig.Image()[0x1234], static_cast<uint8_t>(0x1234 * 7 ^ 0x12));
    ASSERT_EQ(rig.WriteReference().reason(), "");
    std::ifstream in(reference, std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, Bytes(rig.Image().begin(), rig.Image().end())) << "the image, not the served memory";
    // No name starting with a dot may remain in the folder after the reference is written.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left: " << entry.path();

    struct Bad {
        std::string path;
        const char* says;
    };
    // Each entry breaks one rule: wrong size (one short, one over, empty), a device that is not a
    // regular file, and a folder.
    const Bad bad[] = {
        {write("short.bin", 65535), "has 65535 bytes; expected 65536"},
        {write("long.bin", 65537), "is larger than 65536 bytes"},
        {write("empty.bin", 0), "has 0 bytes"},
        {"/dev/zero", "is not a regular file"},
        {dir.Path().string(), "is a folder"},
    };
    for (const auto& b : bad) {
        try {
            sim::RomRig refused(With({{"xdata", b.path.c_str()}}));
            // Reached only if the constructor does not throw.
            ADD_FAILURE() << b.path << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

TEST(RomRig, GeneratedImagesFollowTheirSeed)
{
    const auto one = sim::GenerateXdata(1), again = sim::GenerateXdata(1), other = sim::GenerateXdata(2);
    EXPECT_EQ(one, again);
    EXPECT_NE(one, other);
    // The last address must always hold 0xFF, and the first 0xF000 bytes must not all be 0xFF.
    EXPECT_EQ(one[0xFFFF], 0xFF);
    EXPECT_NE(std::count(one.begin(), one.begin() + 0xF000, 0xFF), 0xF000) << "code, not an erased chip";
}

TEST(RomRig, RefusesBadSettings)
{
    // Each pair is refused for one reason: an unknown version; an address above 16 bits; a value
    // above one byte; a missing value; an acknowledgement above one byte; a negative length; a
    // number in exponent form; an empty count; and speed, which is not a setting key, since the
    // version sets it.
    const std::pair<const char*, const char*> bad[] = {
        {"rom-version", "1.2.0"}, {"xdata-differ", "10000:01"}, {"xdata-differ", "0010:100"},
        {"xdata-differ", "0010"}, {"wrong-ack", "1FF"},         {"short-block", "-1"},
        {"slow-ms", "1e3"},       {"silent-after-blocks", ""},  {"speed", "9600"},
    };
    for (const auto& [key, value] : bad) {
        sim::RomRigScenario s;
        EXPECT_NE(sim::ApplyRomRigSetting(s, key, value).reason(), "") << key << " = " << value;
    }
}

}  // namespace
