#include "diagbench/instruments/InstrumentForm.h"

namespace diagbench {

InstrumentForm::InstrumentForm(const char* objectName, const QString& caption, QSize client, TMicroController& link,
                               const SettingsSource& settings, platform::Clock& clock, QWidget* parent)
    : FixedDialog(objectName, caption, client, parent), link_(link), settings_(settings), clock_(clock)
{
}

void InstrumentForm::RunOperation(const std::function<void()>& operation)
{
    if (OperationRunning()) return;
    closePending_ = false;
    operation();
    if (closePending_) {
        closePending_ = false;
        FixedDialog::reject();
    }
}

void InstrumentForm::reject()
{
    if (OperationRunning()) {
        RequestStop();
        closePending_ = true;
        return;
    }
    FixedDialog::reject();
}

}  // namespace diagbench
