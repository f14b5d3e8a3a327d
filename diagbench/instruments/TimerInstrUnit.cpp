#include "diagbench/instruments/TimerInstrUnit.h"

namespace diagbench {

TTimerInstrForm::TTimerInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                                 QWidget* parent)
    : InstrumentForm("TimerInstrForm", QStringLiteral("Тест микросхемы таймера"), QSize(430, 124), link, settings,
                     clock, parent)
{
}

}  // namespace diagbench
