#include "diagbench/instruments/PerifInstrUnit.h"

namespace diagbench {

TPerifInstrForm::TPerifInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                                 QWidget* parent)
    : InstrumentForm("PerifInstrForm", QStringLiteral("Тест разъемов периферийных устройств"), QSize(660, 460), link,
                     settings, clock, parent)
{
}

}  // namespace diagbench
