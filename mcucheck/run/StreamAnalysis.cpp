#include "mcucheck/run/StreamAnalysis.h"

#include <algorithm>
#include <cstring>

namespace mcucheck {
namespace {

// Polynomial hashes modulo the Mersenne prime 2^61 - 1: unlike hashes modulo
// 2^64, no simple byte pattern (Thue-Morse strings) makes them collide, and
// a collision costs only one extra byte-by-byte comparison anyway.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kBase = 0x1F2E3D4C5B6A79ull % kPrime;

uint64_t MulMod(uint64_t a, uint64_t b)
{
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    uint64_t r = static_cast<uint64_t>(p & kPrime) + static_cast<uint64_t>(p >> 61);
    if (r >= kPrime) r -= kPrime;
    return r;
}

uint64_t AddMod(uint64_t a, uint64_t b)
{
    uint64_t r = a + b;
    if (r >= kPrime) r -= kPrime;
    return r;
}

// Hashes of every window of one length, from prefix hashes.
class WindowHashes {
public:
    explicit WindowHashes(std::span<const uint8_t> bytes) : prefix_(bytes.size() + 1, 0)
    {
        for (size_t i = 0; i < bytes.size(); ++i) prefix_[i + 1] = AddMod(MulMod(prefix_[i], kBase), bytes[i] + 1u);
        power_ = 1;
        for (int i = 0; i < kCopySize; ++i) power_ = MulMod(power_, kBase);
    }
    // The window of kCopySize bytes at offset at.
    uint64_t At(size_t at) const { return AddMod(prefix_[at + kCopySize], kPrime - MulMod(prefix_[at], power_)); }

private:
    std::vector<uint64_t> prefix_;
    uint64_t power_ = 1;
};

uint64_t HashOf(std::span<const uint8_t> bytes)
{
    uint64_t h = 0;
    for (uint8_t b : bytes) h = AddMod(MulMod(h, kBase), b + 1u);
    return h;
}

StreamVerdict Verdict(StreamVerdict::Kind kind)
{
    StreamVerdict v;
    v.kind = kind;
    return v;
}

bool SameWindow(std::span<const uint8_t> captured, size_t a, size_t b)
{
    return std::memcmp(captured.data() + a, captured.data() + b, kCopySize) == 0;
}

}  // namespace

std::vector<int> CopyCandidates(std::span<const uint8_t> captured, std::span<const uint8_t> reference)
{
    std::vector<int> found;
    if (reference.size() < static_cast<size_t>(kSignatureSize) || captured.size() < static_cast<size_t>(kCopySize))
        return found;
    const auto signature = reference.first(kSignatureSize);
    const int last = std::min<int>(kLastCandidate, static_cast<int>(captured.size()) - kCopySize);
    for (int m = 0; m <= last; ++m)
        if (std::memcmp(captured.data() + m, signature.data(), kSignatureSize) == 0) found.push_back(m);
    return found;
}

std::vector<Difference> Differences(std::span<const uint8_t> image, std::span<const uint8_t> reference)
{
    std::vector<Difference> out;
    for (int k = 0; k < kCopySize; ++k)
        if (image[k] != reference[k]) out.push_back({k, image[k], reference[k]});
    return out;
}

StreamVerdict AnalyseStream(std::span<const uint8_t> captured, std::span<const uint8_t> reference)
{
    if (reference.size() < static_cast<size_t>(kCopySize)) return Verdict(StreamVerdict::LinkError);
    const auto candidates = CopyCandidates(captured, reference);
    if (candidates.empty()) return Verdict(StreamVerdict::Different);

    const WindowHashes hashes(captured);
    const auto file = reference.first(kCopySize);

    // First pass: the first copy equal to the file.
    const uint64_t fileHash = HashOf(file);
    for (int c : candidates)
        if (hashes.At(c) == fileHash && std::memcmp(captured.data() + c, file.data(), kCopySize) == 0)
            return Verdict(StreamVerdict::Equal);

    // Second pass: the first pair a < b of identical copies. Identical
    // copies form classes; the pair sought is the first two members of the
    // class whose first member comes earliest. Copies are sorted by hash, so
    // that each class lies within one run of equal hashes (a run holds more
    // than one class only when hashes collide), and the runs are taken in the
    // order of their first copy: once a pair (a, b) is known, a run beginning
    // at a or later cannot give an earlier one.
    struct Entry {
        uint64_t hash;
        int at;
    };
    std::vector<Entry> entries;
    entries.reserve(candidates.size());
    for (int c : candidates) entries.push_back({hashes.At(static_cast<size_t>(c)), c});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.hash < y.hash; });
    struct Run {
        size_t begin, end;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < entries.size();) {
        size_t j = i + 1;
        while (j < entries.size() && entries[j].hash == entries[i].hash) ++j;
        if (j - i >= 2) runs.push_back({i, j});
        i = j;
    }
    std::sort(runs.begin(), runs.end(),
              [&](const Run& x, const Run& y) { return entries[x.begin].at < entries[y.begin].at; });

    int bestA = -1, bestB = -1;
    std::vector<int> open;  // first copies of the run's classes that have no twin yet
    for (const Run& run : runs) {
        const int first = entries[run.begin].at;
        if (bestA >= 0 && first >= bestA) break;
        open.clear();
        for (size_t i = run.begin; i < run.end; ++i) {
            const int c = entries[i].at;
            bool joined = false;
            for (auto it = open.begin(); it != open.end(); ++it) {
                if (!SameWindow(captured, static_cast<size_t>(*it), static_cast<size_t>(c))) continue;
                if (bestA < 0 || *it < bestA) {
                    bestA = *it;
                    bestB = c;
                }
                open.erase(it);
                joined = true;
                break;
            }
            if (bestA == first) break;  // the run's first copy has its twin: nothing here comes earlier
            if (!joined && (bestA < 0 || c < bestA)) open.push_back(c);
        }
    }
    if (bestA < 0) return Verdict(StreamVerdict::LinkError);
    return {StreamVerdict::Different, bestA, bestB,
            Differences(captured.subspan(static_cast<size_t>(bestA), kCopySize), file)};
}

}  // namespace mcucheck
