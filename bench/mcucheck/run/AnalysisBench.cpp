// The stream analysis on the hardest captures we can build: the time of the
// analysis (target 20 ms at most) beside the plain quadratic pair search,
// which is given a minute per capture in a child process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mcucheck/run/StreamAnalysis.h"
#include "tests/mcucheck/QuadraticReference.h"

using namespace mcucheck;
using Bytes = std::vector<uint8_t>;

namespace {

struct Capture {
    std::string name;
    Bytes bytes;
    Bytes file;
};

const char* KindName(StreamVerdict::Kind k)
{
    return k == StreamVerdict::Equal ? "equal" : k == StreamVerdict::Different ? "different" : "link error";
}

// Zeros with a byte 2 at gaps of spacing, spacing + 1, spacing + 2, ...: a
// candidate at nearly every offset, no two windows alike (the gaps differ),
// and two windows agreeing up to the first byte 2 in either, which is what
// makes the pair search long.
Bytes DistinctGaps(size_t n, size_t spacing)
{
    Bytes b(n, 0);
    size_t gap = spacing;
    for (size_t at = 30; at < n; at += gap++) b[at] = 2;
    return b;
}

std::vector<Capture> Captures()
{
    std::vector<Capture> out;
    Bytes zeros(4096, 0);
    zeros[4095] = 1;  // every window of zeros looks like a copy; none is the file
    out.push_back({"all zeros, 32768 bytes", Bytes(32768, 0), zeros});
    for (size_t spacing : {40, 250, 500, 1000, 2000})
        out.push_back(
            {"zeros, a byte every " + std::to_string(spacing) + "+, 32768 bytes", DistinctGaps(32768, spacing), zeros});
    out.push_back({"zeros, a byte every 2000+, 16384 bytes", DistinctGaps(16384, 2000), zeros});
    // The same, with the last window repeating the one at 5000: the only
    // agreeing pair comes after every other window has been looked at.
    {
        Bytes late = DistinctGaps(32768, 1000);
        std::copy(late.begin() + 5000, late.begin() + 5000 + 4096, late.begin() + 16363);
        out.push_back({"zeros, a byte every 1000+, one late pair", late, zeros});
    }
    // A right image streamed, each copy one byte off somewhere else (bad link).
    {
        Bytes image(4096);
        std::mt19937 rng(3);
        for (auto& b : image) b = static_cast<uint8_t>(rng());
        Bytes garbled(32768);
        for (size_t i = 0; i < garbled.size(); ++i) garbled[i] = image[i % 4096];
        for (size_t at = 100; at < garbled.size(); at += 4096 + 97) garbled[at] ^= 0xFF;
        out.push_back({"image streamed, every copy garbled, 32768 bytes", garbled, image});
    }
    return out;
}

double MillisecondsOf(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The quadratic search in a child, given limitSeconds; its time, or a negative number when it ran out.
double QuadraticSeconds(const Capture& c, int limitSeconds, StreamVerdict::Kind& kind)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        double ms = 0;
        StreamVerdict v;
        ms = MillisecondsOf([&] { v = testkit::AnalyseStreamQuadratic(c.bytes, c.file); });
        const double report[2] = {ms / 1000.0, static_cast<double>(v.kind)};
        (void)!write(fds[1], report, sizeof report);
        _exit(0);
    }
    close(fds[1]);
    double report[2] = {-1, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            if (read(fds[0], report, sizeof report) != sizeof report) report[0] = -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            report[0] = -1;
            break;
        }
        usleep(20000);
    }
    close(fds[0]);
    kind = static_cast<StreamVerdict::Kind>(static_cast<int>(report[1]));
    return report[0];
}

}  // namespace

int main(int argc, char** argv)
{
    const int limit = argc > 1 ? std::atoi(argv[1]) : 60;
    bool allFast = true, allAgree = true;
    double worst = 0;
    std::printf("%-52s %10s %10s %19s %12s\n", "capture", "candidates", "verdict", "analysis median/max", "quadratic");
    for (const auto& c : Captures()) {
        StreamVerdict fast;
        std::vector<double> times;
        for (int i = 0; i < 21; ++i) times.push_back(MillisecondsOf([&] { fast = AnalyseStream(c.bytes, c.file); }));
        std::sort(times.begin(), times.end());
        const double slowest = times.back();
        worst = std::max(worst, slowest);
        allFast = allFast && slowest <= 20.0;
        StreamVerdict::Kind slowKind{};
        const double q = QuadraticSeconds(c, limit, slowKind);
        if (q >= 0 && slowKind != fast.kind) allAgree = false;
        char quadratic[32];
        if (q >= 0)
            std::snprintf(quadratic, sizeof quadratic, "%10.3f s", q);
        else
            std::snprintf(quadratic, sizeof quadratic, "  > %d s", limit);
        std::printf("%-52s %10zu %10s %7.2f / %6.2f ms %12s\n", c.name.c_str(), CopyCandidates(c.bytes, c.file).size(),
                    KindName(fast.kind), times[times.size() / 2], slowest, quadratic);
    }
    std::printf("slowest analysis %.2f ms (target at most 20 ms)%s\n", worst, allAgree ? "" : "; VERDICTS DISAGREE");
    return allFast && allAgree ? 0 : 1;
}
