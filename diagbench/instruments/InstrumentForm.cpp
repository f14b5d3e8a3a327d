/*
 * Holds what every instrument window shares: the fixed dialog frame, plus references to the main
 * window's connection, settings and clock.
 */
#include "diagbench/instruments/InstrumentForm.h"

namespace diagbench {

InstrumentForm::InstrumentForm(const char* objectName, const QString& caption, QSize client, TMicroController& link,
                               const SettingsSource& settings, platform::Clock& clock, QWidget* parent)
    : FixedDialog(objectName, caption, client, parent), link_(link), settings_(settings), clock_(clock)
{
}

}  // namespace diagbench
