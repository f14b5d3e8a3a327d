/*
 * Builds the ROM rig from a scenario. A table of named settings parses text into a RomRigScenario.
 * The constructor turns that scenario into the served memory, a Device at the crystal's cycle rate
 * and the version's line speed, and a Monitor over the rig's Board. The image is read from a file
 * of exactly 65536 bytes or generated from a seed, and the scenario's differing bytes are then
 * written over a copy of it, so Image() and Served() can differ. During each fragment the Board
 * notes the first and last external-data read address and the read count, which Report adds to
 * that fragment's trace event.
 */
#include "sim/rig/RomRig.h"

#include <stdexcept>

#include "sim/board/Files.h"
#include "sim/board/RomImage.h"

namespace sim {
namespace {

using namespace settings;

// Each entry pairs a help line (key, value form, meaning) with a parser that writes into the
// scenario and returns false to reject the value. The table is built once, on first use, and is
// shared by the help list and both apply functions.
const std::vector<Setting<RomRigScenario>>& Table()
{
    static const std::vector<Setting<RomRigScenario>> table = {
        {{"rom-version", "1.0.0|1.0.1|1.1.0",
          "firmware version the rig is set up for: 4800 baud, 9600, 4800 (default 1.0.0)"},
         [](RomRigScenario& s, std::string_view v) {
             // Only these three versions pass; Speed() then maps 1.0.1 to 9600 baud and the other
             // two to 4800.
             if (v != "1.0.0" && v != "1.0.1" && v != "1.1.0") return false;
             s.version = std::string(v);
             return true;
         }},
        {{"xdata", "FILE", "the memory's image: a file of exactly 65536 bytes (default: a generated image)"},
         [](RomRigScenario& s, std::string_view v) {
             s.xdata = std::string(v);
             // The path is stored even when empty, but an empty value is reported as rejected.
             return !v.empty();
         }},
        {{"xdata-seed", "N", "seed of the generated image (default 1)"},
         [](RomRigScenario& s, std::string_view v) { return Number<uint32_t>(v, s.xdataSeed); }},
        {{"write-xdata", "FILE", "write the image (without the differences) to FILE as a reference, then serve"},
         [](RomRigScenario& s, std::string_view v) {
             s.writeXdata = std::string(v);
             return !v.empty();
         }},
        {{"xdata-differ", "ADDR:VAL[,...]",
          "the served memory holds VAL at ADDR (hex) instead of the image's byte; repeatable"},
         [](RomRigScenario& s, std::string_view v) { return ByteChanges(v, 0x10000, s.differ); }},
        {{"silent-after-blocks", "N", "the rig answers nothing after serving N block reads (packets)"},
         [](RomRigScenario& s, std::string_view v) {
             // The optional is assigned only after the number parses, so a rejected value leaves
             // silentAfterBlocks as it was.
             uint64_t n = 0;
             if (!Number<uint64_t>(v, n)) return false;
             s.silentAfterBlocks = n;
             return true;
         }},
        {{"wrong-ack", "HH", "acknowledge packets with byte HH (hex) instead of 01h; the block still follows"},
         [](RomRigScenario& s, std::string_view v) { return Number<uint8_t>(v, s.ack, 16); }},
        {{"short-block", "N", "a block read's output is cut after N data bytes"},
         [](RomRigScenario& s, std::string_view v) {
             uint64_t n = 0;
             // Decimal, with 65536 passed to Number as the upper bound.
             if (!Number<uint64_t>(v, n, 10, 65536)) return false;
             s.shortBlock = n;
             return true;
         }},
        {{"slow-ms", "N", "the rig takes N ms before acknowledging each packet"},
         [](RomRigScenario& s, std::string_view v) {
             uint32_t n = 0;
             if (!Number<uint32_t>(v, n, 10, 600000)) return false;
             s.slowMs = n;
             return true;
         }},
        {{"crystal", "HZ", "the rig processor's crystal; 12 clocks a machine cycle (default 11059200)"},
         [](RomRigScenario& s, std::string_view v) {
             // The 120000 Hz floor keeps CyclesPerSecond() (crystal / 12) at 10000 or more; the
             // default 11059200 gives 921600.
             return Number<uint32_t>(v, s.crystalHz, 10, 100000000) && s.crystalHz >= 120000;
         }},
        {{"give-up", "SECONDS", "the monitor abandons a packet's code after this much time (default 2)"},
         [](RomRigScenario& s, std::string_view v) {
             // Fractional seconds are allowed; the accepted range is above 0 up to 600.
             return Seconds(v, s.giveUpSeconds) && s.giveUpSeconds > 0 && s.giveUpSeconds <= 600;
         }},
    };
    return table;
}

// Four uppercase hex digits, most significant first: 0x0F3A gives 0 (v>>12), F, 3, A, so "0F3A".
std::string HexWord(uint16_t v)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[v >> 12], digits[v >> 8 & 15], digits[v >> 4 & 15], digits[v & 15]};
}

}  // namespace

const std::vector<SettingHelp>& RomRigSettings()
{
    static const std::vector<SettingHelp> help = Help(Table());
    return help;
}

platform::Result ApplyRomRigSetting(RomRigScenario& scenario, std::string_view key, std::string_view value)
{
    return Apply(Table(), scenario, key, value);
}

platform::Result ApplyRomRigText(RomRigScenario& scenario, std::string_view text)
{
    return ApplyText(Table(), scenario, text);
}

XdataImage GenerateXdata(uint32_t seed)
{
    XdataImage image{};
    // Only the first 0xF000 bytes get program-like fill; its seed is seed * 2654435761 + 0x5A17,
    // wrapping in 32 bits.
    FillProgramLike(std::span(image).first(0xF000), seed * 2654435761u + 0x5A17u);
    std::fill(image.begin() + 0xF000, image.end(), 0xFF);
    return image;
}

XdataImage RomRig::LoadImage(const RomRigScenario& scenario)
{
    if (scenario.xdata.empty()) return GenerateXdata(scenario.xdataSeed);
    std::vector<uint8_t> bytes;
    XdataImage image{};
    // The file's expected size is the read cap; a failed read throws its own reason as the
    // one-line error.
    if (auto read = ReadFileCapped("memory image", scenario.xdata, image.size(), bytes); !read)
        throw std::runtime_error(read.reason());
    // A short file is rejected, not padded: 32768 bytes gives "... has 32768 bytes; expected
    // 65536".
    if (bytes.size() != image.size())
        throw std::runtime_error("memory image " + Shown(scenario.xdata) + " has " + std::to_string(bytes.size()) +
                                 " bytes; expected 65536");
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// Copies the scenario's monitor faults and give-up time across unchanged; unset optional limits
// stay unset.
MonitorSettings RomRig::Settings(const RomRigScenario& scenario)
{
    MonitorSettings m;
    m.giveUpSeconds = scenario.giveUpSeconds;
    m.silentAfter = scenario.silentAfterBlocks;
    m.ack = scenario.ack;
    m.ackDelayMs = scenario.slowMs;
    m.cutAfter = scenario.shortBlock;
    return m;  // the rig's monitor has no built-in tests
}

// scenario_ is declared first, so LoadImage and the Device read the stored copy; board_ is built
// before monitor_, and its memory is filled in the body.
RomRig::RomRig(const RomRigScenario& scenario, std::ostream* trace)
    : scenario_(scenario), image_(LoadImage(scenario_)), device_(scenario_.CyclesPerSecond(), scenario_.Speed(), trace),
      monitor_(device_, board_, Settings(scenario_))
{
    board_.memory = image_;
    // Each change overwrites one served byte; a later change to the same address wins.
    for (const auto& c : scenario_.differ) board_.memory[c.address] = c.value;
    // A 16-bit wrapping sum of all 65536 served bytes is traced as served-sum; a memory of all FFh
    // sums to 65536 * 255 mod 65536 = 0000.
    uint16_t sum = 0;
    for (const uint8_t b : board_.memory) sum = static_cast<uint16_t>(sum + b);
    device_.GetTrace()(0, "start")
        .Str("rig", "rom")
        .Str("version", scenario_.version)
        .Num("speed", scenario_.Speed())
        .Num("crystal", scenario_.crystalHz)
        .Str("xdata",
             scenario_.xdata.empty() ? "generated, seed " + std::to_string(scenario_.xdataSeed) : scenario_.xdata)
        .Num("differing-bytes", static_cast<int64_t>(scenario_.differ.size()))
        .Hex("served-sum", sum, 4);
}

platform::Result RomRig::WriteReference(std::vector<InputFile> alsoRead) const
{
    // The source image joins the protected list before the empty check. Only image_ is written,
    // without the differences, and with no write-xdata nothing is written and the result is Ok.
    alsoRead.push_back({"memory image", scenario_.xdata});
    if (scenario_.writeXdata.empty()) return platform::Result::Ok();
    return WriteOutputFile("reference file", scenario_.writeXdata, image_, alsoRead);
}

uint8_t RomRig::Board::XdataRead(uint16_t address)
{
    // FragmentStarted zeroes reads, so the post-increment makes a fragment's first read set
    // `first`; every read moves `last`.
    if (reads++ == 0) first = address;
    last = address;
    return memory[address];
}

// What the block read did: the span of memory it read and how many reads.
void RomRig::Board::Report(Trace::Event& done)
{
    // A fragment that read no memory adds nothing to its event.
    if (reads == 0) return;
    done.Str("xdata", HexWord(first) + "-" + HexWord(last)).Num("xdata-reads", reads);
}

}  // namespace sim
