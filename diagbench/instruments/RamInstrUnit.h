// The RAM instrument window, shown modally from the main window's menu.
// For now it is the bare window; its controls come with its own change.
#pragma once

#include "diagbench/instruments/InstrumentForm.h"

namespace diagbench {

class TRamInstrForm : public InstrumentForm {
    Q_OBJECT
public:
    TRamInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                  QWidget* parent = nullptr);
};

}  // namespace diagbench
