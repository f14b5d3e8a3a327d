#include "diagbench/instruments/RamInstrUnit.h"

namespace diagbench {

TRamInstrForm::TRamInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                             QWidget* parent)
    : InstrumentForm("RamInstrForm", QStringLiteral("Инструментальный тест ОЗУ"), QSize(356, 239), link, settings,
                     clock, parent)
{
}

}  // namespace diagbench
