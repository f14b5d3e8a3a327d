#include "diagbench/instruments/TimerInstrUnit.h"

#include "diagbench/shell/ShellLook.h"

namespace diagbench {

TTimerInstrForm::TTimerInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                                 QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), clock_(clock)
{
    setObjectName(QStringLiteral("TimerInstrForm"));
    setWindowTitle(QStringLiteral("Тест микросхемы таймера"));
    setFont(ShellFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(430, 124);
}

}  // namespace diagbench
