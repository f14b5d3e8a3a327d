// The keyboard instrument window, shown modally from the main window's menu.
// For now it is the bare window; its controls come with its own change.
#pragma once

#include <QDialog>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/shell/BenchSettings.h"
#include "platform/time/Clock.h"

namespace diagbench {

class TKeybInstrForm : public QDialog {
    Q_OBJECT
public:
    TKeybInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                   QWidget* parent = nullptr);

private:
    TMicroController& link_;
    const SettingsSource& settings_;
    platform::Clock& clock_;
};

}  // namespace diagbench
