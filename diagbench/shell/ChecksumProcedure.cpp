/*
 * Disables the dialog and reads the ROM page by page through the link. After each page it shows a
 * percentage on the button and checks for a stop. It then closes the port, computes and shows the
 * checksum, and restores the button and controls. On every return path the port is closed and the
 * controls are enabled again.
 */
#include "diagbench/shell/ChecksumProcedure.h"

#include <span>
#include <vector>

#include "diagbench/shell/RomChecksum.h"

namespace diagbench {

namespace {
const std::string kProgress = "Определение КС. Завершено ... ";
}

ChecksumOutcome DefineRomChecksum(TMicroController& link, int port, ChecksumView& view, platform::Clock& clock,
                                  const std::function<bool()>& stopRequested)
{
    view.SetBusy(true);
    // On a failed read or a stop the field keeps this "0", because giveUp does not restore it.
    view.SetCrcText("0");
    link.Open(port);  // a failed opening shows as a failed first read

    // Only NoLink shows the message box; Stopped ends quietly.
    auto giveUp = [&](ChecksumOutcome outcome) {
        if (outcome == ChecksumOutcome::NoLink) view.ShowNoLink();
        view.SetButtonCaption(kDefineCrcCaption, false);
        view.SetBusy(false);
        link.Close();
        return outcome;
    };

    view.SetButtonCaption(kProgress + "0%", false);
    view.ProcessEvents();
    if (stopRequested()) return giveUp(ChecksumOutcome::Stopped);

    std::vector<uint8_t> image(kRomImageSize);
    for (int i = 0; i < kRomPages; ++i) {
        std::span<uint8_t, 256> page(image.data() + 256 * i, 256);
        if (!link.ReadRomPage(static_cast<uint8_t>(kRomFirstPage + i), page)) return giveUp(ChecksumOutcome::NoLink);
        // The percentage counts the pages read before page i. With 224 pages, the first step shows
        // 0% and the last shows 100*223/224 = 99%; the 100% comes only after the loop.
        view.SetButtonCaption(kProgress + std::to_string(100 * i / kRomPages) + "%", false);
        view.ProcessEvents();
        if (stopRequested()) return giveUp(ChecksumOutcome::Stopped);
    }
    view.SetButtonCaption(kProgress + "100%", true);
    link.Close();

    const std::string text = FormatChecksum(RomChecksum(image));
    view.SetCrcText(text);
    // The pauses keep the result readable: half a second before "KC = ..." appears, then one
    // second before the caption goes back.
    clock.Sleep(500);
    view.SetButtonCaption("KC = " + text, true);
    clock.Sleep(1000);
    view.ProcessEvents();
    view.SetButtonCaption(kDefineCrcCaption, false);
    view.SetBusy(false);
    return ChecksumOutcome::Determined;
}

}  // namespace diagbench
