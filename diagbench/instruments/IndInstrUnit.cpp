#include "diagbench/instruments/IndInstrUnit.h"

#include "diagbench/shell/ShellLook.h"

namespace diagbench {

TIndInstrForm::TIndInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                             QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), clock_(clock)
{
    setObjectName(QStringLiteral("IndInstrForm"));
    setWindowTitle(QStringLiteral("Тест индикатора"));
    setFont(ShellFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(699, 136);
}

}  // namespace diagbench
