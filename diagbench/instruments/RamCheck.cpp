/*
 * Carries out the three RAM tests against the device link page by page and reports each cell that
 * differs to a RamView. Run opens the port and resets the stop and failure flags. It then loops
 * over the 32 pages with the test's link command, passes each page read back to Compare, and moves
 * the progress bar one step per page step. Compare collects the differing cells of one page into
 * rows_, which is reused, and marks that a failure was found. One finish lambda closes the port,
 * enables the controls and decides between the verdict and the hidden progress.
 */
#include "diagbench/instruments/RamCheck.h"

#include <array>
#include <cstdio>

namespace diagbench {

std::string AddressText(uint16_t address)
{
    char text[8];
    // "FFFFH" plus its terminator fits in 8 bytes. ByteText's "FFH" fits in 4 the same way.
    std::snprintf(text, sizeof text, "%04XH", address);
    return text;
}

std::string ByteText(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02XH", value);
    return text;
}

void RamCheck::Compare(uint8_t page, std::span<const uint8_t, 256> read, const uint8_t* expected, uint8_t same,
                       RamView& view)
{
    rows_.clear();
    for (int offset = 0; offset < 256; ++offset) {
        // A null expected means every cell must equal same, for example the pattern or the page
        // number.
        const uint8_t want = expected ? expected[offset] : same;
        // The cell address is the page in the high byte: page 0x4A, offset 0x3F gives 0x4A3F.
        if (read[offset] != want) rows_.push_back({static_cast<uint16_t>(page << 8 | offset), want, read[offset]});
    }
    // A page with no differences adds nothing, and the failure flag stays set once it has been
    // raised by an earlier page.
    if (!rows_.empty()) {
        failureFound_ = true;
        view.AddRows(rows_);
    }
}

RamCheck::Outcome RamCheck::Run(int test, RamView& view)
{
    static constexpr uint8_t kPatterns[] = {0x00, 0x55, 0xAA, 0xFF};
    // These are the step counts per test, indexed test - 1: 32 pages × 4 patterns = 128, 32 for
    // test 2, and 32 fills + 32 reads = 64 for test 3.
    static constexpr int kMaximum[] = {128, 32, 64};
    std::array<uint8_t, 256> ownAddress{};
    for (int i = 0; i < 256; ++i) ownAddress[i] = static_cast<uint8_t>(i);

    running_ = true;
    view.ClearList();
    view.AllControlsEnabled(false);
    link_.Open(settings_.Port());  // a port that does not open shows as the failure of the first command
    stop_ = false;
    failureFound_ = false;
    view.ShowStart(test, kMaximum[test - 1]);
    view.ProcessEvents();

    // A NoLink ending gets no verdict, only the hidden progress, and its message box comes after
    // the controls are enabled again.
    auto finish = [&](Outcome outcome) {
        if (outcome == Outcome::Verdict)
            view.ShowVerdict(failureFound_);
        else
            view.HideProgress();
        link_.Close();
        view.AllControlsEnabled(true);
        running_ = false;
        if (outcome == Outcome::NoLink) view.ShowNoLink();
        return outcome;
    };

    std::array<uint8_t, 256> read{};
    int position = 0;
    auto stepDone = [&] {
        view.SetProgress(++position);
        view.ProcessEvents();
    };
    switch (test) {
    case 1:
        for (int p = 0; p < kRamPages; ++p) {
            const auto page = static_cast<uint8_t>(kRamFirstPage + p);
            for (uint8_t pattern : kPatterns) {
                if (!link_.RamPatternPage1(page, pattern, read)) return finish(Outcome::NoLink);
                Compare(page, read, nullptr, pattern, view);
                // Stopping after a compared page still gives a verdict covering the pages checked
                // so far.
                if (stop_) return finish(Outcome::Verdict);
                stepDone();
            }
            view.ProcessEvents();
        }
        break;
    case 2:
        for (int p = 0; p < kRamPages; ++p) {
            const auto page = static_cast<uint8_t>(kRamFirstPage + p);
            if (!link_.RamPatternPage2(page, read)) return finish(Outcome::NoLink);
            Compare(page, read, ownAddress.data(), 0, view);
            if (stop_) return finish(Outcome::Verdict);
            stepDone();
        }
        break;
    case 3:
        for (int p = 0; p < kRamPages; ++p) {
            const auto page = static_cast<uint8_t>(kRamFirstPage + p);
            if (!link_.FillRamPage(page, page)) return finish(Outcome::NoLink);
            if (stop_) return finish(Outcome::Stopped);  // nothing has been checked yet: no verdict
            stepDone();
        }
        for (int p = 0; p < kRamPages; ++p) {
            const auto page = static_cast<uint8_t>(kRamFirstPage + p);
            if (!link_.ReadRamPage(page, read)) return finish(Outcome::NoLink);
            Compare(page, read, nullptr, page, view);
            if (stop_) return finish(Outcome::Verdict);
            stepDone();
        }
        break;
    default: break;
    }
    return finish(Outcome::Verdict);
}

}  // namespace diagbench
