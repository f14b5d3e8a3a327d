// The peripheral-connector instrument window, shown modally from the main window's menu.
// For now it is the bare window; its controls come with its own change.
#pragma once

#include "diagbench/instruments/InstrumentForm.h"

namespace diagbench {

class TPerifInstrForm : public InstrumentForm {
    Q_OBJECT
public:
    TPerifInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                    QWidget* parent = nullptr);
};

}  // namespace diagbench
