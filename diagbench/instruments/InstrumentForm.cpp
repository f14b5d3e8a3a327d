#include "diagbench/instruments/InstrumentForm.h"

#include <QShowEvent>

namespace diagbench {

InstrumentForm::InstrumentForm(const char* objectName, const QString& caption, QSize client, TMicroController& link,
                               const SettingsSource& settings, platform::Clock& clock, QWidget* parent,
                               Placement placement)
    : FixedDialog(objectName, caption, client, parent), link_(link), settings_(settings), clock_(clock),
      placement_(placement)
{
}

void InstrumentForm::showEvent(QShowEvent* event)
{
    FixedDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (placement_ == Placement::ScreenCentre) common::CentreOnScreen(*this);
    FormActivate();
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
