/*
 * Creates the program's help window, titled, from the bundled help resource.
 */
#include "mcucheck/help/McucheckHelp.h"

namespace mcucheck {

common::HelpWindow* CreateHelpWindow(QWidget* parent)
{
    return new common::HelpWindow(QStringLiteral("Справка Mcucheck"), QString::fromLatin1(kHelpResource), parent);
}

}  // namespace mcucheck
