// "Определить КС ПЗУ": reads the ROM of the unit on the bench and shows its
// checksum in the settings dialog. The dialog implements ChecksumView.
#pragma once

#include <functional>
#include <string>

#include "diagbench/link/MKClassUnit.h"
#include "platform/time/Clock.h"

namespace diagbench {

class ChecksumView {
public:
    virtual ~ChecksumView() = default;
    // Disables (busy) or enables the port, checksum, determine, Ok and Cancel controls.
    virtual void SetBusy(bool busy) = 0;
    virtual void SetCrcText(const std::string& text) = 0;
    // repaintNow: draw the caption at once, without waiting for the event loop.
    virtual void SetButtonCaption(const std::string& text, bool repaintNow) = 0;
    virtual void ProcessEvents() = 0;
    // The message box "Нет связи с микроконтроллером".
    virtual void ShowNoLink() = 0;
};

enum class ChecksumOutcome { Determined, NoLink, Stopped };

constexpr const char* kDefineCrcCaption = "Определить КС ПЗУ";

// Reads the 224 ROM pages through link on the given port and puts the
// checksum into the view. stopRequested is asked after every page (when
// events have been pumped): the procedure then ends as after a failed read,
// without the message. The port is always closed at the end.
ChecksumOutcome DefineRomChecksum(TMicroController& link, int port, ChecksumView& view, platform::Clock& clock,
                                  const std::function<bool()>& stopRequested);

}  // namespace diagbench
