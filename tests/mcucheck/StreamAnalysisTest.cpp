// The stream analysis as a table of captures, and its agreement with the
// plain quadratic search on random and adversarial captures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mcucheck/run/StreamAnalysis.h"
#include "tests/mcucheck/QuadraticReference.h"

using namespace mcucheck;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// The image repeated without a gap, starting phase bytes into a copy.
Bytes Stream(const Bytes& image, size_t n, size_t phase)
{
    Bytes s(n);
    for (size_t i = 0; i < n; ++i) s[i] = image[(i + phase) % image.size()];
    return s;
}

struct Case {
    const char* name;
    Bytes capture;
    Bytes file;
    StreamVerdict::Kind kind;
    std::vector<int> differingOffsets;
};

TEST(StreamAnalysis, Verdicts)
{
    const Bytes file = RandomBytes(4096, 1);
    Bytes wrong = file;  // the processor's image, three bytes off past the signature
    for (int k : {0x14, 0x0A37, 0x0FFF}) wrong[k] ^= 0x5A;
    Bytes noSignature = file;
    noSignature[7] ^= 1;

    // One copy of a wrong image in noise: nothing to confirm it with.
    Bytes single = RandomBytes(16384, 2);
    std::copy(wrong.begin(), wrong.end(), single.begin() + 5000);

    // Every copy garbled somewhere else: a bad link, not a bad processor.
    Bytes garbled = Stream(file, 16384, 1000);
    for (size_t at = 3096 + 100; at < garbled.size(); at += 4096 + 37) garbled[at] ^= 0xFF;
    garbled[50] ^= 0xFF;

    const std::vector<Case> cases = {
        {"copies equal to the file", Stream(file, 16384, 1234), file, StreamVerdict::Equal, {}},
        {"longer capture, copy at offset 0", Stream(file, 20000, 0), file, StreamVerdict::Equal, {}},
        {"agreeing copies, three differences",
         Stream(wrong, 16384, 300),
         file,
         StreamVerdict::Different,
         {0x14, 0x0A37, 0x0FFF}},
        {"no signature", Stream(noSignature, 16384, 0), file, StreamVerdict::Different, {}},
        {"single mismatching candidate", single, file, StreamVerdict::LinkError, {}},
        {"every copy garbled differently", garbled, file, StreamVerdict::LinkError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = AnalyseStream(c.capture, c.file);
        EXPECT_EQ(v.kind, c.kind);
        std::vector<int> offsets;
        for (const auto& d : v.differences) offsets.push_back(d.offset);
        EXPECT_EQ(offsets, c.differingOffsets);
        EXPECT_EQ(v, testkit::AnalyseStreamQuadratic(c.capture, c.file));
    }
}

// Bytes past the capture are a previous run's: a copy reaching into them
// proves nothing, even when they would complete it into the right image.
TEST(StreamAnalysis, WindowsReachingPastTheCaptureTakeNoPart)
{
    const Bytes file = RandomBytes(4096, 3);
    Bytes buffer = Stream(file, 32768, 0);  // left by an earlier, good run
    Bytes noise = RandomBytes(16384, 4);
    std::copy(noise.begin(), noise.end(), buffer.begin());
    // This run: noise, then the start of a copy that the stale bytes would complete.
    const size_t at = 16384 - 1000;
    std::copy(file.begin(), file.begin() + 1000, buffer.begin() + at);
    for (size_t i = at + 1000; i < at + 4096; ++i) buffer[i] = file[i - at];
    ASSERT_EQ(AnalyseStream(buffer, file).kind, StreamVerdict::Equal);  // the whole buffer would pass

    const std::span captured(buffer.data(), 16384);
    EXPECT_TRUE(CopyCandidates(captured, file).empty());
    EXPECT_EQ(AnalyseStream(captured, file).kind, StreamVerdict::Different);
}

// Captures that give the pair search most work: long runs of one byte make
// a candidate at nearly every offset.
std::vector<std::pair<Bytes, Bytes>> AdversarialCaptures()
{
    std::vector<std::pair<Bytes, Bytes>> out;
    Bytes zeros(4096, 0);
    zeros[4095] = 1;  // every window of zeros looks like a copy, none is the file
    out.push_back({Bytes(16384, 0), zeros});
    out.push_back({Bytes(32768, 0), zeros});
    // Zeros with a marker every 4096 + 1 bytes: windows almost but not quite repeat.
    Bytes drift(32768, 0);
    for (size_t i = 4095; i < drift.size(); i += 4097) drift[i] = 1;
    out.push_back({drift, zeros});
    // Short period: every seventh offset is a candidate, all windows alike.
    Bytes period(20000);
    for (size_t i = 0; i < period.size(); ++i) period[i] = static_cast<uint8_t>(i % 7);
    Bytes periodFile(period.begin(), period.begin() + 4096);
    periodFile[4000] ^= 1;
    out.push_back({period, periodFile});
    // Noise with signatures sprinkled in, and one stretch repeated late: many
    // candidates, and the only agreeing pair far apart.
    Bytes sprinkled = RandomBytes(16384 + 4096, 9);
    std::mt19937 rng(9);
    for (int i = 0; i < 150; ++i)
        std::copy(periodFile.begin(), periodFile.begin() + 20, sprinkled.begin() + rng() % (sprinkled.size() - 20));
    std::copy(periodFile.begin(), periodFile.begin() + 20, sprinkled.begin() + 100);
    std::copy(sprinkled.begin() + 100, sprinkled.begin() + 4196, sprinkled.begin() + 9000);
    out.push_back({sprinkled, periodFile});
    return out;
}

TEST(StreamAnalysis, AgreesWithTheQuadraticSearch)
{
    int differing = 0, linkErrors = 0, equal = 0;
    auto check = [&](const Bytes& capture, const Bytes& file) {
        const auto fast = AnalyseStream(capture, file);
        ASSERT_EQ(fast, testkit::AnalyseStreamQuadratic(capture, file));
        differing += fast.kind == StreamVerdict::Different;
        linkErrors += fast.kind == StreamVerdict::LinkError;
        equal += fast.kind == StreamVerdict::Equal;
    };
    for (const auto& [capture, file] : AdversarialCaptures()) check(capture, file);

    // Random streams of a random image, each copy corrupted at random places
    // or not, at random lengths and phases.
    std::mt19937 rng(42);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const Bytes file = RandomBytes(4096, 100 + round);
        Bytes image = file;
        if (round % 3) image[20 + rng() % 4076] ^= static_cast<uint8_t>(1 + rng() % 255);
        const size_t n = 16384 + rng() % 16385;
        Bytes capture = Stream(image, n, rng() % 4096);
        const int faults = static_cast<int>(rng() % 6);
        for (int f = 0; f < faults; ++f) capture[rng() % n] ^= static_cast<uint8_t>(1 + rng() % 255);
        check(capture, file);
    }
    // Every kind of verdict was among them.
    EXPECT_GT(differing, 0);
    EXPECT_GT(linkErrors, 0);
    EXPECT_GT(equal, 0);
}

}  // namespace
