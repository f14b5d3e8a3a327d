/*
 * Simulates a processor test rig on the line. It serves a processor image, read from a file or
 * generated from a seed, with the configured byte changes applied. The peripheral processor (pv)
 * sends copies back to back without end, and the main processor (mv) sends one dump per request
 * byte. The device drives the rig through Busy, NextEvent and ProcessDue, and hands it incoming
 * bytes through Take. ProcessDue sends the byte due at nextAt_, then moves nextAt_ one byte time
 * on. StartCopy builds the next copy from served_, applies that copy's corruption or dropped
 * bytes, and counts it in copies_, which Copy uses to tell copies apart.
 */
#include "sim/rig/McuRig.h"

#include <algorithm>
#include <stdexcept>

#include "sim/board/Files.h"
#include "sim/board/RomImage.h"

namespace sim {
namespace {

using namespace settings;

// The one byte the main processor answers with a dump.
constexpr uint8_t kRequest = 0xAA;
// Filler sent in mv once a dump's bytes run out, while surplus bytes are still owed.
constexpr uint8_t kSurplusByte = 0xFF;
constexpr double kReactionMs = 1.0;  // from the request to the first byte of the dump
// The signature is the first kSignature bytes of a generated image.
constexpr size_t kSignature = 20;

// Each setting pairs its help entry with a parser that stores the value and returns false to
// refuse it. The table is built once and shared by help, single settings and scenario text.
const std::vector<Setting<McuRigScenario>>& Table()
{
    using S = McuRigScenario;
    static const std::vector<Setting<S>> table = {
        {{"cpu", "pv|mv", "the processor under test: peripheral (streams) or main (answers AAh) (default pv)"},
         [](S& s, std::string_view v) {
             if (v == "pv")
                 s.cpu = S::Cpu::Pv;
             else if (v == "mv")
                 s.cpu = S::Cpu::Mv;
             else
                 return false;
             return true;
         }},
        {{"image", "FILE", "the processor's image: the first 4096 bytes of FILE (default: a generated image)"},
         [](S& s, std::string_view v) {
             s.image = std::string(v);
             return !v.empty();
         }},
        {{"image-seed", "N", "seed of the generated image (default 1)"},
         [](S& s, std::string_view v) { return Number<uint32_t>(v, s.imageSeed); }},
        {{"write-image", "FILE", "write the image (without the differences) to FILE as a reference, then serve"},
         [](S& s, std::string_view v) {
             s.writeImage = std::string(v);
             return !v.empty();
         }},
        {{"start-delay-ms", "N", "pv: the stream starts N ms after kkmsim starts (default 0)"},
         [](S& s, std::string_view v) {
             uint32_t n = 0;
             // Base 10, at most 86,400,000 ms, which is one day.
             if (!Number<uint32_t>(v, n, 10, 86400000)) return false;
             s.startDelayMs = n;
             return true;
         }},
        {{"image-differ", "OFF:VAL[,...]",
          "the processor holds VAL at image offset OFF (hex, below 1000h); repeatable"},
         [](S& s, std::string_view v) { return ByteChanges(v, kProcessorImageSize, s.differ); }},
        {{"corrupt-copies", "K[,K...]",
          "in copies K (0 = the first of the stream, or the first dump) the byte at 0800h + K mod 0800h is inverted"},
         [](S& s, std::string_view v) {
             // The numbers are gathered first, so a bad entry leaves the list as it was. A
             // repeated setting appends to the copies already named.
             std::vector<uint64_t> copies;
             for (const auto k : Split(v, ',')) {
                 uint64_t n = 0;
                 if (!Number<uint64_t>(k, n, 10, 1000000000)) return false;
                 copies.push_back(n);
             }
             s.corruptCopies.insert(s.corruptCopies.end(), copies.begin(), copies.end());
             return true;
         }},
        {{"drop-bytes", "N", "copy 1 lacks its N bytes from offset 0400h on (N at most 3072)"},
         [](S& s, std::string_view v) {
             // The bound keeps the erased range inside the copy: kDropOffset plus N never passes
             // the image's end.
             return Number<uint32_t>(v, s.dropBytes, 10, kProcessorImageSize - kDropOffset);
         }},
        {{"stop-after-bytes", "N", "pv: the stream ends after N bytes; mv: each dump ends after N bytes"},
         [](S& s, std::string_view v) {
             uint64_t n = 0;
             // Zero is kept as a real limit: in pv the constructor then never starts the stream,
             // and in mv Take then counts a dump but sends nothing.
             if (!Number<uint64_t>(v, n)) return false;
             s.stopAfterBytes = n;
             return true;
         }},
        {{"surplus", "N", "mv: N bytes FFh follow each dump"},
         [](S& s, std::string_view v) { return Number<uint32_t>(v, s.surplus, 10, 1000000); }},
        {{"mv-speed", "9600|10416",
          "mv: the only line speed at which the main processor hears a request (default 9600)"},
         [](S& s, std::string_view v) {
             if (v != "9600" && v != "10416") return false;
             s.mvSpeed = v == "9600" ? 9600 : 10416;
             return true;
         }},
    };
    return table;
}

}  // namespace

const std::vector<SettingHelp>& McuRigSettings()
{
    static const std::vector<SettingHelp> help = Help(Table());
    return help;
}

platform::Result ApplyMcuRigSetting(McuRigScenario& scenario, std::string_view key, std::string_view value)
{
    return Apply(Table(), scenario, key, value);
}

platform::Result ApplyMcuRigText(McuRigScenario& scenario, std::string_view text)
{
    return ApplyText(Table(), scenario, text);
}

ProcessorImage GenerateProcessorImage(uint32_t seed)
{
    ProcessorImage image{};
    // The filler's seed is derived from the same seed as the signature's, so both change together.
    FillProgramLike(image, seed * 2246822519u + 0x3C6Eu);
    // A signature of twenty different bytes ...
    uint32_t x = seed ^ 0x9E3779B9u;
    // Rejecting a byte already drawn makes all twenty signature bytes differ; the loop ends, since
    // 256 values exceed twenty.
    std::array<bool, 256> used{};
    for (size_t i = 0; i < kSignature;) {
        x = x * 1664525u + 1013904223u;
        const auto b = static_cast<uint8_t>(x >> 24);
        if (used[b]) continue;
        used[b] = true;
        image[i++] = b;
    }
    // ... found nowhere else in the stream of copies. Its bytes all differ, so
    // another occurrence starts at offset 20 or later: change its first byte.
    for (bool again = true; again;) {
        again = false;
        for (size_t m = kSignature; m < image.size(); ++m) {
            size_t j = 0;
            while (j < kSignature && image[(m + j) % image.size()] == image[j]) ++j;
            if (j < kSignature) continue;
            image[m] ^= 0x55;
            again = true;
        }
    }
    return image;
}

ProcessorImage McuRig::LoadImage(const McuRigScenario& scenario)
{
    if (scenario.image.empty()) return GenerateProcessorImage(scenario.imageSeed);
    std::vector<uint8_t> bytes;
    ProcessorImage image{};
    // A read failure or a short file is thrown as runtime_error, which the caller turns into a
    // usage error.
    if (auto read = ReadFileCapped("processor image", scenario.image, image.size(), bytes, true); !read)
        throw std::runtime_error(read.reason());
    if (bytes.size() < image.size())
        throw std::runtime_error("processor image " + Shown(scenario.image) + " has " + std::to_string(bytes.size()) +
                                 " bytes; expected at least 4096");
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

McuRig::McuRig(const McuRigScenario& scenario, std::ostream* trace)
    : scenario_(scenario), image_(LoadImage(scenario_)), served_(image_),
      device_(kCyclesPerSecond, scenario_.Speed(), trace), trace_(device_.GetTrace()),
      byteCycles_(device_.ByteCycles(scenario_.Speed()))
{
    // Only served_ gets the changes; image_ stays as loaded, so the reference file and the traced
    // signature are the image without the differences.
    for (const auto& c : scenario_.differ) served_[c.address] = c.value;
    device_.Attach(*this);
    const bool pv = scenario_.cpu == McuRigScenario::Cpu::Pv;
    trace_(0, "start")
        .Str("rig", "mcu")
        .Str("cpu", pv ? "pv" : "mv")
        .Num("speed", scenario_.Speed())
        .Str("image",
             scenario_.image.empty() ? "generated, seed " + std::to_string(scenario_.imageSeed) : scenario_.image)
        .Num("differing-bytes", static_cast<int64_t>(scenario_.differ.size()))
        .Hex("signature", std::span(image_).first(kSignature));
    // In pv the stream starts when the rig is built. nextAt_ is the cycle at which the first
    // byte's stop bit ends, one byte time after the delay; with no delay, that is byteCycles_.
    if (pv && scenario_.stopAfterBytes != 0u) {
        // The rig is switched on: the first byte starts after the delay.
        sending_ = true;
        nextAt_ = device_.MsToCycles(scenario_.startDelayMs) + byteCycles_;
        StartCopy();
    }
}

std::vector<uint8_t> McuRig::Copy(uint64_t k) const
{
    // Copy k is inverted at CorruptOffset(k) when k is listed, and only copy 1 loses dropped
    // bytes, so it is shorter than the others.
    std::vector<uint8_t> copy(served_.begin(), served_.end());
    if (std::find(scenario_.corruptCopies.begin(), scenario_.corruptCopies.end(), k) != scenario_.corruptCopies.end())
        copy[CorruptOffset(k)] ^= 0xFF;
    if (k == 1 && scenario_.dropBytes)
        copy.erase(copy.begin() + kDropOffset, copy.begin() + kDropOffset + scenario_.dropBytes);
    return copy;
}

platform::Result McuRig::WriteReference(std::vector<InputFile> alsoRead) const
{
    // The image read is added to alsoRead, so the reference file can never be written over it.
    // alsoRead is taken by value, so the caller's list is not changed.
    alsoRead.push_back({"processor image", scenario_.image});
    if (scenario_.writeImage.empty()) return platform::Result::Ok();
    return WriteOutputFile("reference file", scenario_.writeImage, image_, alsoRead);
}

void McuRig::StartCopy()
{
    copy_ = Copy(copies_);
    offset_ = 0;
    sentInCopy_ = 0;
    const bool pv = scenario_.cpu == McuRigScenario::Cpu::Pv;
    // The trace time is nextAt_ less one byte time: when the copy's first byte starts on the wire.
    trace_(nextAt_ - byteCycles_, pv ? "copy" : "dump")
        .Num("index", static_cast<int64_t>(copies_))
        .Num("bytes", static_cast<int64_t>(copy_.size()));
    ++copies_;
}

bool McuRig::Busy() const
{
    // Before the stream starts there is nothing to hurry through: the delay is the user's.
    return sending_ && nextAt_ - byteCycles_ <= device_.Now();
}

std::optional<uint64_t> McuRig::NextEvent() const
{
    if (!sending_) return std::nullopt;
    return nextAt_;
}

bool McuRig::ProcessDue(std::optional<uint64_t>)
{
    const uint64_t now = device_.Now();
    bool did = false;
    const bool pv = scenario_.cpu == McuRigScenario::Cpu::Pv;
    // Every byte whose end time has passed goes out, each stamped with its own end cycle.
    while (sending_ && nextAt_ <= now) {
        device_.Send(offset_ < copy_.size() ? copy_[offset_++] : kSurplusByte, nextAt_);
        did = true;
        ++sent_;
        ++sentInCopy_;
        if (pv) {
            // The pv limit counts bytes over the whole stream, not per copy.
            if (scenario_.stopAfterBytes && sent_ >= *scenario_.stopAfterBytes) {
                sending_ = false;
                trace_(nextAt_, "stream ends").Num("bytes", static_cast<int64_t>(sent_));
            } else if (offset_ == copy_.size()) {
                // The next copy's first byte follows at once. nextAt_ is moved on before StartCopy
                // so its trace shows that byte's start, and continue skips the second move at the
                // loop's end.
                nextAt_ += byteCycles_;
                StartCopy();
                continue;
            }
        } else {
            // For example, a copy of 4096 bytes with surplus 2 makes 4098 bytes, the last two of
            // them FFh, unless stopAfterBytes is smaller.
            uint64_t length = copy_.size() + scenario_.surplus;
            if (scenario_.stopAfterBytes) length = std::min(length, *scenario_.stopAfterBytes);
            if (sentInCopy_ >= length) {
                sending_ = false;
                trace_(nextAt_, "done").Num("bytes", static_cast<int64_t>(sentInCopy_));
            }
        }
        nextAt_ += byteCycles_;
    }
    return did;
}

void McuRig::Take(const LineByte& input)
{
    const bool pv = scenario_.cpu == McuRigScenario::Cpu::Pv;
    auto ignored = [&](std::string_view why) {
        trace_(input.cycle, "ignored").Hex("byte", input.value, 2).Str("why", why);
    };
    // The checks run in this order, so the trace names the first reason a byte went unanswered. A
    // request heard during a dump starts no second dump.
    if (pv) return ignored("the peripheral processor only sends");
    if (input.garbage) return ignored("garbage: sent at another speed than the processor's");
    if (sending_) return ignored("the processor is sending its image");
    if (input.value != kRequest) return ignored("not a request");
    trace_(input.cycle, "request");
    // The dump's first byte ends the reaction time plus one byte time after the request's stop
    // bit.
    nextAt_ = input.cycle + device_.MsToCycles(kReactionMs) + byteCycles_;
    StartCopy();
    sending_ = scenario_.stopAfterBytes != 0u;
}

}  // namespace sim
