#include "diagbench/instruments/KeybInstrUnit.h"

namespace diagbench {

TKeybInstrForm::TKeybInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                               QWidget* parent)
    : InstrumentForm("KeybInstrForm", QStringLiteral("Тест клавиатуры"), QSize(476, 384), link, settings, clock, parent)
{
}

}  // namespace diagbench
