#include "diagbench/instruments/KeybInstrUnit.h"

#include "diagbench/shell/ShellLook.h"

namespace diagbench {

TKeybInstrForm::TKeybInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                               QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), clock_(clock)
{
    setObjectName(QStringLiteral("KeybInstrForm"));
    setWindowTitle(QStringLiteral("Тест клавиатуры"));
    setFont(ShellFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(476, 384);
}

}  // namespace diagbench
