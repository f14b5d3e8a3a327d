// The stream analysis done the plain way: every candidate against the file,
// then every pair of candidates (a ascending, then b ascending) compared
// byte by byte. Slow (quadratic in the candidates) but obviously right; the
// fast analysis must agree with it on every capture.
#pragma once

#include <cstring>
#include <span>

#include "mcucheck/run/StreamAnalysis.h"

namespace testkit {

inline mcucheck::StreamVerdict AnalyseStreamQuadratic(std::span<const uint8_t> captured,
                                                      std::span<const uint8_t> reference)
{
    mcucheck::StreamVerdict v;
    const auto candidates = mcucheck::CopyCandidates(captured, reference);
    if (candidates.empty()) {
        v.kind = mcucheck::StreamVerdict::Different;
        return v;
    }
    for (int c : candidates) {
        int k = 0;
        while (k < mcucheck::kCopySize && captured[c + k] == reference[k]) ++k;
        if (k == mcucheck::kCopySize) {
            v.kind = mcucheck::StreamVerdict::Equal;
            return v;
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i)
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            const int a = candidates[i], b = candidates[j];
            int k = 0;
            while (k < mcucheck::kCopySize && captured[a + k] == captured[b + k]) ++k;
            if (k == mcucheck::kCopySize) {
                v.kind = mcucheck::StreamVerdict::Different;
                v.copyAt = a;
                v.twinAt = b;
                v.differences = mcucheck::Differences(captured.subspan(a, mcucheck::kCopySize), reference);
                return v;
            }
        }
    v.kind = mcucheck::StreamVerdict::LinkError;
    return v;
}

}  // namespace testkit
