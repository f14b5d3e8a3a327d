// What every instrument window shares: the fixed frame, and the program's
// connection, settings and clock, which it borrows from the main window and
// uses only while one of its own operations runs.
#pragma once

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "platform/time/Clock.h"

namespace diagbench {

class InstrumentForm : public common::FixedDialog {
    Q_OBJECT
public:
    InstrumentForm(const char* objectName, const QString& caption, QSize client, TMicroController& link,
                   const SettingsSource& settings, platform::Clock& clock, QWidget* parent);

    common::MessageFunction message = common::ShowMessageBox;

protected:
    TMicroController& link_;
    const SettingsSource& settings_;
    platform::Clock& clock_;
};

}  // namespace diagbench
