/*
 * Builds Romcheck's help window from the bundled help resource, with a Russian caption.
 */
#include "romcheck/help/RomcheckHelp.h"

namespace romcheck {

common::HelpWindow* CreateHelpWindow(QWidget* parent)
{
    return new common::HelpWindow(QStringLiteral("Справка Romcheck"), QString::fromLatin1(kHelpResource), parent);
}

}  // namespace romcheck
