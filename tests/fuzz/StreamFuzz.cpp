// Mcucheck's stream analysis on any capture: a reference built from the input
// and a capture assembled from copies of it (true, damaged, or of one wrong
// image that repeats), noise, repeats of earlier stretches and runs of one
// byte, so that signatures, twins and hash classes are all reached. The
// verdict must be one the capture proves (every Difference real, every copy
// named really a copy) and, while there are few candidates, the very verdict
// of the plain quadratic search kept with the unit tests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mcucheck/run/StreamAnalysis.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/mcucheck/QuadraticReference.h"

using namespace mcucheck;

namespace {

using Bytes = std::vector<uint8_t>;

// The capture buffer of the link holds a little more than the last candidate's window.
constexpr size_t kMaxCapture = kLastCandidate + kCopySize + 4096;
// Beyond this many candidates the quadratic search is too slow to run on every input.
constexpr size_t kQuadraticCandidates = 24;

void Check(bool ok)
{
    if (!ok) std::abort();
}

Bytes Reference(testkit::FuzzInput& in)
{
    const uint8_t shape = in.Byte();
    Bytes ref(kCopySize + (shape >> 4) * 17);  // the file may be longer than the image
    std::string seed = in.Text(32);
    if (seed.empty()) seed.push_back('\x5A');  // not = "\x5A": GCC 12's false -Wrestrict (GCC bug 105329)
    uint32_t x = 0x9E3779B9u;
    for (char c : seed) x = (x ^ static_cast<uint8_t>(c)) * 16777619u;
    for (size_t i = 0; i < ref.size(); ++i) {
        switch (shape & 3) {
        case 0:  // the seed repeated: short periods give overlapping signatures
            ref[i] = static_cast<uint8_t>(seed[i % seed.size()]);
            break;
        case 1:  // random after the seed's signature
            x = x * 1664525u + 1013904223u;
            ref[i] = i < seed.size() ? static_cast<uint8_t>(seed[i]) : static_cast<uint8_t>(x >> 24);
            break;
        default:  // random throughout
            x = x * 1664525u + 1013904223u;
            ref[i] = static_cast<uint8_t>(x >> 24);
        }
    }
    return ref;
}

void Append(Bytes& capture, const uint8_t* from, size_t n)
{
    n = std::min(n, kMaxCapture - capture.size());
    capture.insert(capture.end(), from, from + n);
}

Bytes Capture(testkit::FuzzInput& in, const Bytes& ref)
{
    // One wrong image that may be copied many times: its copies are twins.
    Bytes wrong(ref.begin(), ref.begin() + kCopySize);
    for (int n = in.Byte() % 4; n-- > 0;) wrong[in.Word() % kCopySize] ^= static_cast<uint8_t>(in.Byte() | 1);

    Bytes capture;
    while (in.More() && capture.size() < kMaxCapture) {
        const uint8_t op = in.Byte();
        // A copy starts anywhere in the image and may be cut short.
        const size_t start = (op & 0x80) ? in.Word() % kCopySize : 0;
        const size_t length = (op & 0x40) ? in.Word() % (kCopySize + 1) : kCopySize - start;
        switch (op & 7) {
        case 0:
        case 1:  // the file's image
            Append(capture, ref.data() + start, std::min(length, kCopySize - start));
            break;
        case 2:  // the wrong image
            Append(capture, wrong.data() + start, std::min(length, kCopySize - start));
            break;
        case 3: {  // the file's image, damaged in a few places
            const size_t at = capture.size();
            Append(capture, ref.data(), kCopySize);
            for (int n = in.Byte() % 4; n-- > 0 && capture.size() > at;)
                capture[at + in.Word() % (capture.size() - at)] ^= static_cast<uint8_t>(in.Byte() | 1);
            break;
        }
        case 4: {  // noise taken from the input
            const auto noise = in.Bytes(in.Byte());
            Append(capture, noise.data(), noise.size());
            break;
        }
        case 5: {  // a run of one byte
            const Bytes run(length % 2048, in.Byte());
            Append(capture, run.data(), run.size());
            break;
        }
        case 6:  // the signature alone
            Append(capture, ref.data(), kSignatureSize);
            break;
        default:  // a stretch of the capture so far again
            if (!capture.empty()) {
                const size_t from = in.Word() % capture.size();
                const Bytes again(capture.begin() + static_cast<std::ptrdiff_t>(from),
                                  capture.begin() +
                                      static_cast<std::ptrdiff_t>(std::min(capture.size(), from + length)));
                Append(capture, again.data(), again.size());
            }
        }
    }
    return capture;
}

bool WindowEquals(const Bytes& capture, int at, const uint8_t* other)
{
    return std::memcmp(capture.data() + at, other, kCopySize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testkit::FuzzInput in(data, size);
    const Bytes ref = Reference(in);
    const Bytes capture = Capture(in, ref);

    const StreamVerdict v = AnalyseStream(capture, ref);
    const auto candidates = CopyCandidates(capture, ref);
    for (int c : candidates) {
        Check(c >= 0 && c <= kLastCandidate && static_cast<size_t>(c) + kCopySize <= capture.size());
        Check(std::memcmp(capture.data() + c, ref.data(), kSignatureSize) == 0);
    }
    const auto isCandidate = [&](int at) { return std::binary_search(candidates.begin(), candidates.end(), at); };
    const bool someCopyEqual =
        std::any_of(candidates.begin(), candidates.end(), [&](int c) { return WindowEquals(capture, c, ref.data()); });

    switch (v.kind) {
    case StreamVerdict::Equal: Check(someCopyEqual && v.copyAt == -1 && v.twinAt == -1 && v.differences.empty()); break;
    case StreamVerdict::Different:
        Check(!someCopyEqual);
        if (v.copyAt == -1) {  // no signature at all
            Check(candidates.empty() && v.twinAt == -1 && v.differences.empty());
            break;
        }
        // Two candidates whose windows agree byte for byte, and every offset
        // at which that window differs from the file, with both bytes.
        Check(v.copyAt < v.twinAt && isCandidate(v.copyAt) && isCandidate(v.twinAt));
        Check(WindowEquals(capture, v.twinAt, capture.data() + v.copyAt));
        {
            size_t next = 0;
            for (int k = 0; k < kCopySize; ++k) {
                const uint8_t device = capture[static_cast<size_t>(v.copyAt + k)];
                if (device == ref[static_cast<size_t>(k)]) continue;
                Check(next < v.differences.size());
                const Difference& d = v.differences[next++];
                Check(d.offset == k && d.device == device && d.file == ref[static_cast<size_t>(k)]);
            }
            Check(next == v.differences.size() && next > 0);
        }
        break;
    case StreamVerdict::LinkError:
        Check(!candidates.empty() && !someCopyEqual && v.copyAt == -1 && v.twinAt == -1 && v.differences.empty());
        break;
    }

    if (candidates.size() <= kQuadraticCandidates) Check(v == testkit::AnalyseStreamQuadratic(capture, ref));
    return 0;
}
