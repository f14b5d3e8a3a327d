#include "diagbench/instruments/PerifInstrUnit.h"

#include "diagbench/shell/ShellLook.h"

namespace diagbench {

TPerifInstrForm::TPerifInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                                 QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), clock_(clock)
{
    setObjectName(QStringLiteral("PerifInstrForm"));
    setWindowTitle(QStringLiteral("Тест разъемов периферийных устройств"));
    setFont(ShellFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(660, 460);
}

}  // namespace diagbench
