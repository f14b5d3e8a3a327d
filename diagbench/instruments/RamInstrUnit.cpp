#include "diagbench/instruments/RamInstrUnit.h"

#include "diagbench/shell/ShellLook.h"

namespace diagbench {

TRamInstrForm::TRamInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                             QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), clock_(clock)
{
    setObjectName(QStringLiteral("RamInstrForm"));
    setWindowTitle(QStringLiteral("Инструментальный тест ОЗУ"));
    setFont(ShellFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(356, 239);
}

}  // namespace diagbench
