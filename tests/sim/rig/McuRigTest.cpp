// The processor rig on simulated time: the peripheral processor's endless
// stream and the main processor's dump, with the faults a comparer must
// tell from a wrong image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/rig/McuRig.h"
#include "tests/sim/rig/RigLine.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SimLine.h"

namespace {

using testkit::RigLine;
using Bytes = std::vector<uint8_t>;

// A refused setting fails the test, naming its key; an empty reason() means the setting was
// accepted.
sim::McuRigScenario With(std::initializer_list<std::pair<const char*, const char*>> settings)
{
    sim::McuRigScenario s;
    for (const auto& [key, value] : settings) EXPECT_EQ(sim::ApplyMcuRigSetting(s, key, value).reason(), "") << key;
    return s;
}

Bytes Image(const sim::ProcessorImage& image)
{
    return {image.begin(), image.end()};
}

// The copies the stream is made of, one after the other.
Bytes Stream(const sim::McuRig& rig, int copies)
{
    // Concatenates rig.Copy(k) for k from 0 to copies-1: the rig's own account of its stream, copy
    // by copy.
    Bytes all;
    for (int k = 0; k < copies; ++k) {
        const Bytes c = rig.Copy(static_cast<uint64_t>(k));
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

TEST(McuRig, PeripheralStreamsItsImageOverAndOverAtWirePace)
{
    sim::McuRig rig(sim::McuRigScenario{});
    RigLine line(rig.GetDevice());
    const auto got = line.Collect(9000);
    const uint64_t byte = rig.GetDevice().ByteCycles(9600);
    // Bytes run back to back, so 9000 ms holds exactly MsToCycles(9000) / ByteCycles(9600) whole
    // bytes.
    ASSERT_EQ(got.size(), rig.GetDevice().MsToCycles(9000) / byte);
    // Byte i ends at (i+1) byte times: the first byte completes one byte time after cycle 0.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].cycle, (i + 1) * byte) << "back to back from switch-on";
    const Bytes image = Image(rig.Image());
    // The stream wraps every 4096 bytes, the image length, so byte 4096 is image[0] again.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].value, image[i % 4096]) << i;
}

TEST(McuRig, GeneratedImagesHaveASignatureFoundOnlyAtTheStartOfEachCopy)
{
    for (const uint32_t seed : {1u, 2u, 77u, 4096u}) {
        SCOPED_TRACE(seed);
        const auto image = sim::GenerateProcessorImage(seed);
        EXPECT_EQ(image, sim::GenerateProcessorImage(seed));
        Bytes signature(image.begin(), image.begin() + 20);
        std::sort(signature.begin(), signature.end());
        // Once sorted, any repeat would sit next to another copy of itself, so unique leaving the
        // end in place means all 20 leading bytes differ.
        EXPECT_EQ(std::unique(signature.begin(), signature.end()), signature.end()) << "twenty different bytes";
        Bytes twice(image.begin(), image.end());
        twice.insert(twice.end(), image.begin(), image.end());
        std::vector<size_t> found;
        // Searching two copies joined also catches a match that straddles the end of one copy and
        // the start of the next. Only offsets 0 and 4096 may match.
        for (size_t m = 0; m + 20 <= twice.size(); ++m)
            if (std::equal(image.begin(), image.begin() + 20, twice.begin() + m)) found.push_back(m);
        EXPECT_EQ(found, (std::vector<size_t>{0, 4096}));
    }
    EXPECT_NE(sim::GenerateProcessorImage(1), sim::GenerateProcessorImage(2));
}

TEST(McuRig, StreamStartsAfterTheDelayAndMayStop)
{
    sim::McuRig rig(With({{"start-delay-ms", "1500"}, {"stop-after-bytes", "5000"}}));
    RigLine line(rig.GetDevice());
    EXPECT_TRUE(line.Collect(1499).empty());
    EXPECT_FALSE(rig.GetDevice().Busy()) << "nothing to hurry: the delay passes in real time, even in fast mode";
    const auto got = line.Collect(20000);
    ASSERT_EQ(got.size(), 5000u);
    // The first byte ends one byte time after the 1500 ms delay: ten bits at 9600 baud, about 1.04
    // ms.
    EXPECT_NEAR(line.Ms(got[0].cycle), 1500 + 1.04, 0.05);
    // After the 5000th byte the device is neither busy nor has any event scheduled.
    EXPECT_FALSE(rig.GetDevice().Busy());
    EXPECT_FALSE(rig.GetDevice().NextEvent());
}

TEST(McuRig, StreamFaults)
{
    struct Case {
        const char* name;
        sim::McuRigScenario scenario;
        std::function<void(const sim::McuRig&, const Bytes&)> check;
    };
    const Case cases[] = {
        {"differing bytes in every copy", With({{"image-differ", "0014:00,0FFF:5A"}}),
         [](const sim::McuRig& rig, const Bytes& stream) {
             Bytes served = Image(rig.Image());
             served[0x14] = 0x00;
             served[0xFFF] = 0x5A;
             EXPECT_NE(rig.Image()[0x14], 0x00);
             for (size_t i = 0; i < stream.size(); ++i) ASSERT_EQ(stream[i], served[i % 4096]) << i;
         }},
        {"corrupt copies", With({{"corrupt-copies", "1,3"}}),
         [](const sim::McuRig& rig, const Bytes& stream) {
             const Bytes image = Image(rig.Image());
             for (size_t i = 0; i < stream.size(); ++i) {
                 const size_t copy = i / 4096, offset = i % 4096;
                 // In the cases shown, copy 1 has its byte at 0x801 inverted and copy 3 its byte
                 // at 0x803; every other byte matches the image.
                 const bool altered = (copy == 1 && offset == 0x801) || (copy == 3 && offset == 0x803);
                 ASSERT_EQ(stream[i], altered ? static_cast<uint8_t>(~image[offset]) : image[offset]) << i;
             }
         }},
        {"bytes dropped from copy 1", With({{"drop-bytes", "256"}}),
         [](const sim::McuRig& rig, const Bytes& stream) {
             Bytes expected = Image(rig.Image());
             Bytes copy1 = expected;
             // drop-bytes 256 removes bytes 0x400 to 0x4FF from copy 1 only. Copy 0 and the copies
             // after it are whole.
             copy1.erase(copy1.begin() + 0x400, copy1.begin() + 0x500);
             expected.insert(expected.end(), copy1.begin(), copy1.end());
             for (int k = 0; k < 3; ++k) expected.insert(expected.end(), rig.Image().begin(), rig.Image().end());
             // Collection may stop anywhere, so only the received prefix of the expected stream is
             // compared.
             ASSERT_LE(stream.size(), expected.size());
             EXPECT_TRUE(std::equal(stream.begin(), stream.end(), expected.begin()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::McuRig rig(c.scenario);
        RigLine line(rig.GetDevice());
        // At about 1.04 ms a byte, 17500 ms gives roughly 16800 bytes, more than the 16384 of four
        // copies.
        const Bytes stream = RigLine::Values(line.Collect(17500));  // four copies and more
        ASSERT_GT(stream.size(), 4 * 4096u);
        // Under every fault the stream must equal what Copy reports, so Copy and the wire agree.
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), Stream(rig, 5).begin()));
        c.check(rig, stream);
    }
}

TEST(McuRig, MainProcessorAnswersEachRequestWithItsImage)
{
    std::ostringstream trace;
    // cpu mv makes the rig answer requests with a dump. surplus 4 adds four bytes after the image,
    // which the expected dump below makes 0xFF. corrupt-copies counts dumps.
    sim::McuRig rig(With({{"cpu", "mv"}, {"surplus", "4"}, {"corrupt-copies", "1"}}), &trace);
    RigLine line(rig.GetDevice());
    EXPECT_TRUE(line.Collect(1000).empty()) << "silent until asked";
    const uint64_t asked = line.Send({0xAA}, 9600);
    // This second request arrives while the dump is being sent; the trace check below shows it is
    // ignored and logged.
    line.Send({0xAA}, 9600);  // while it is sending: not heard
    const auto dump = line.Collect(5000);
    ASSERT_EQ(dump.size(), 4100u);
    // The first dump byte ends about 1 ms plus one byte time after the request's send time.
    EXPECT_NEAR(line.Ms(dump[0].cycle - asked), 1 + 1.04, 0.05);
    Bytes expected = Image(rig.Image());
    expected.insert(expected.end(), 4, 0xFF);
    EXPECT_EQ(RigLine::Values(dump), expected);

    line.Send({0x55}, 9600);
    EXPECT_TRUE(line.Collect(500).empty()) << "only AAh is a request";
    line.Send({0xAA}, 9600);
    const Bytes second = RigLine::Values(line.Collect(5000));
    ASSERT_EQ(second.size(), 4100u);
    // The second dump is dump 1 when counting from 0, so its byte 0x801 is inverted.
    EXPECT_EQ(second[0x801], static_cast<uint8_t>(~rig.Image()[0x801])) << "dump 1 is corrupt";
    EXPECT_NE(trace.str().find("\"ev\":\"ignored\",\"byte\":\"AA\",\"why\":\"the processor is sending its image\""),
              std::string::npos);
}

TEST(McuRig, MainProcessorHearsOnlyItsSpeed)
{
    for (const int speed : {9600, 10416}) {
        SCOPED_TRACE(speed);
        const int other = speed == 9600 ? 10416 : 9600;
        sim::McuRig rig(With({{"cpu", "mv"}, {"mv-speed", speed == 9600 ? "9600" : "10416"}}));
        RigLine line(rig.GetDevice());
        line.Send({0xAA}, other);
        // A request sent at the other speed arrives garbled and gets no answer.
        EXPECT_TRUE(line.Collect(5000).empty()) << "garbage at " << other;
        line.Send({0xAA}, speed);
        const auto dump = line.Collect(5000);
        ASSERT_EQ(dump.size(), 4096u);
        // The first and last of 4096 bytes are 4095 ten-bit byte times apart, which is 4095 *
        // 10000 / speed ms.
        EXPECT_NEAR(line.Ms(dump.back().cycle - dump.front().cycle), 4095 * 10000.0 / speed, 1);
    }
}

TEST(McuRig, MainProcessorDumpCutShort)
{
    sim::McuRig rig(With({{"cpu", "mv"}, {"stop-after-bytes", "1000"}, {"surplus", "10"}}));
    RigLine line(rig.GetDevice());
    line.Send({0xAA}, 9600);
    // stop-after-bytes cuts every dump at 1000 bytes, so the surplus is never reached.
    EXPECT_EQ(line.Collect(5000).size(), 1000u);
    line.Send({0xAA}, 9600);
    EXPECT_EQ(line.Collect(5000).size(), 1000u) << "every dump";
}

// A comparer left at 10416 baud by a main-processor run hears the stream as garbage.
TEST(McuRig, StreamHeardAtAnotherSpeedIsGarbage)
{
    for (int b = 0; b < 256; ++b) ASSERT_EQ(sim::Garbled(static_cast<uint8_t>(b), 9600, 9600), b);
    EXPECT_EQ(sim::Garbled(0x55, 9600, 10416), 0xB5);  // the receiver's sixth sample lands on bit 4 again

    sim::McuRig rig(sim::McuRigScenario{});
    testkit::SimLine line(rig.GetDevice());
    std::unique_ptr<platform::SerialPort> port;
    ASSERT_TRUE(line.Opener()(1, port));
    for (const int baud : {10416, 9600}) {
        port->SetBaudRate(baud);
        // Purging drops what arrived at the previous speed, so each pass reads only bytes heard at
        // the new one.
        port->Purge(true, true);
        line.Sleep(1000);
        Bytes got(port->BytesWaiting());
        got.resize(port->Read(got));
        // One second at 9600 baud holds about 960 bytes.
        ASSERT_GT(got.size(), 900u);
        Bytes twice = Image(rig.Image());
        twice.insert(twice.end(), rig.Image().begin(), rig.Image().end());
        // The first 64 bytes received are looked for in two joined copies, so a read that starts
        // near the end of a copy still matches. They are found only at the stream's own speed.
        const bool inStream = std::search(twice.begin(), twice.end(), got.begin(), got.begin() + 64) != twice.end();
        EXPECT_EQ(inStream, baud == 9600) << baud;
    }
}

TEST(McuRig, ImageFileAndReferenceFile)
{
    const testkit::ScratchDir dir("mcurig");
    auto write = [&](const char* name, size_t size) {
        const auto path = dir / name;
        std::ofstream out(path, std::ios::binary);
        // Byte a holds a*13 + (a>>8) truncated to 8 bits, so byte 4095 is (4095*13 + 15) mod 256.
        for (size_t a = 0; a < size; ++a) out.put(static_cast<char>(a * 13 + (a >> 8)));
        return path.string();
    };
    const auto longer = write("Z7_PV20.051", 5000);
    const auto reference = (dir / "reference.051").string();
    sim::McuRig rig(With({{"image", longer.c_str()}, {"write-image", reference.c_str()}, {"image-differ", "0100:FF"}}));
    // Of the 5000-byte file only the first 4096 bytes are taken.
    EXPECT_EQ(rig.Image()[4095], static_cast<uint8_t>(4095 * 13 + 15)) << "the first 4096 bytes";
    ASSERT_EQ(rig.WriteReference().reason(), "");
    std::ifstream in(reference, std::ios::binary);
    // The reference file holds rig.Image(), which the image-differ change at 0100h does not alter.
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), Image(rig.Image()));

    // Each bad image makes the constructor throw a runtime_error whose message contains the given
    // text.
    const std::pair<std::string, const char*> bad[] = {
        {write("short.051", 4095), "has 4095 bytes; expected at least 4096"},
        {"/dev/zero", "is not a regular file"},
        {(dir / "missing.051").string(), "cannot open processor image"},
    };
    for (const auto& [path, says] : bad) {
        try {
            sim::McuRig refused(With({{"image", path.c_str()}}));
            ADD_FAILURE() << path << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

// The reference file is written only where nothing but a file of the user's
// is replaced, and never over a file the rig reads.
TEST(McuRig, ReferenceFileGoesOnlyToARegularFileOrANewPath)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs apart.
    const auto dir = fs::temp_directory_path() / ("mcurig-out-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    const auto image = dir / "Z7_PV20.051";
    std::ofstream(image, std::ios::binary) << std::string(5000, 'i');
    // The hard link and the symbolic link both reach the image's own file, and each must be
    // refused like the image path itself.
    fs::create_hard_link(image, dir / "same-inode.051");
    fs::create_symlink(image, dir / "link-to-image.051");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto size = [](const fs::path& p) { return fs::file_size(p); };

    std::vector<std::pair<fs::path, const char*>> refused = {
        {image, "same file as the processor image"},
        {dir / "same-inode.051", "same file as the processor image"},
        {dir / "link-to-image.051", "same file as the processor image"},
        {dir / "fifo", "is not a regular file"},
        {dir / "folder", "is a folder"},
    };
    // A device node of our own (the null device's numbers): only root may make one.
    const bool device = ::mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // The device case is checked only when mknod succeeded.
    if (device) refused.push_back({dir / "device", "is not a regular file"});
    for (const auto& [path, says] : refused) {
        SCOPED_TRACE(path);
        sim::McuRig rig(With({{"image", image.c_str()}, {"write-image", path.c_str()}}));
        const auto written = rig.WriteReference();
        ASSERT_FALSE(written);
        EXPECT_NE(written.reason().find(says), std::string::npos) << written.reason();
        // The reason stays on one line.
        EXPECT_EQ(written.reason().find('\n'), std::string::npos) << written.reason();
    }
    // No refused write may have truncated the 5000-byte image.
    EXPECT_EQ(size(image), 5000u) << "the image read was cut";
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir / "device"));
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-image.051"));
    // Another file the simulator reads (its scenario file) is kept the same way.
    const auto scenario = dir / "rig.scenario";
    std::ofstream(scenario) << "cpu = pv\n";
    sim::McuRig other(With({{"write-image", scenario.c_str()}}));
    // WriteReference also takes named paths that it must refuse to overwrite, here the scenario
    // file.
    EXPECT_FALSE(other.WriteReference({{"scenario file", scenario.string()}}));

    // Through a link to a file of the user's: written there, the link stays.
    const auto kept = dir / "kept.051";
    std::ofstream(kept) << "old";
    fs::create_symlink(kept, dir / "link-to-kept.051");
    // Both a link to a user's file and a path that does not exist yet are accepted.
    for (const fs::path& path : {dir / "link-to-kept.051", dir / "new.051"}) {
        SCOPED_TRACE(path);
        sim::McuRig rig(With({{"image", image.c_str()}, {"write-image", path.c_str()}}));
        ASSERT_EQ(rig.WriteReference().reason(), "");
    }
    // The link itself survives, and its target is rewritten with the 4096-byte image.
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-kept.051"));
    EXPECT_EQ(size(kept), 4096u);
    EXPECT_EQ(size(dir / "new.051"), 4096u);
    fs::remove_all(dir);
}

TEST(McuRig, RefusesBadSettings)
{
    // Each pair is refused on its own. Offset 1000h lies past the last image offset, 0FFFh.
    const std::pair<const char*, const char*> bad[] = {
        {"cpu", "mv2"},           {"image-differ", "1000:00"}, {"corrupt-copies", "1,,2"},
        {"drop-bytes", "3073"},   {"mv-speed", "14400"},       {"surplus", "x"},
        {"start-delay-ms", "-5"}, {"stop-after-bytes", ""},    {"xdata-seed", "1"},
    };
    for (const auto& [key, value] : bad) {
        sim::McuRigScenario s;
        EXPECT_NE(sim::ApplyMcuRigSetting(s, key, value).reason(), "") << key << " = " << value;
    }
}

}  // namespace
