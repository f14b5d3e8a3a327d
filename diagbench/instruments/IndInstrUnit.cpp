#include "diagbench/instruments/IndInstrUnit.h"

namespace diagbench {

TIndInstrForm::TIndInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                             QWidget* parent)
    : InstrumentForm("IndInstrForm", QStringLiteral("Тест индикатора"), QSize(699, 136), link, settings, clock, parent)
{
}

}  // namespace diagbench
