// What every instrument window shares: the fixed frame, the program's
// connection, settings and clock, which it borrows from the main window and
// uses only while one of its own operations runs, and the rule for closing
// the window while one runs.
#pragma once

#include <functional>

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "platform/time/Clock.h"

namespace diagbench {

class InstrumentForm : public common::FixedDialog {
    Q_OBJECT
public:
    // Where the window goes each time it is shown: where Qt puts it (over
    // its parent), or the middle of the screen.
    enum class Placement { Parent, ScreenCentre };

    InstrumentForm(const char* objectName, const QString& caption, QSize client, TMicroController& link,
                   const SettingsSource& settings, platform::Clock& clock, QWidget* parent,
                   Placement placement = Placement::Parent);

    common::MessageFunction message = common::ShowMessageBox;

protected:
    // Activation is each showing of the window, not the return of the focus
    // from a message box or another program: the window is placed and
    // FormActivate runs.
    void showEvent(QShowEvent* event) override;
    // What the window starts again on activation; nothing unless it says.
    virtual void FormActivate() {}

    // Whether one of the window's operations (a pass, a scan, a test) runs.
    virtual bool OperationRunning() const = 0;
    // Asks the running operation to end after its current step.
    virtual void RequestStop() = 0;
    // Runs operation unless one runs already; it returns only when it has
    // ended and the port is closed. A close asked for meanwhile is carried out
    // then.
    void RunOperation(const std::function<void()>& operation);
    // The close box and Escape end here. While an operation runs they act as
    // Stop, and the window closes once the operation has ended: the window
    // must not go while the operation still uses the port and the window's
    // controls.
    void reject() override;

    TMicroController& link_;
    const SettingsSource& settings_;
    platform::Clock& clock_;

private:
    Placement placement_;
    bool closePending_ = false;
};

}  // namespace diagbench
