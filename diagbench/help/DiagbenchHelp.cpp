/*
 * Builds the help window from its Russian title and the bundled help resource.
 */
#include "diagbench/help/DiagbenchHelp.h"

namespace diagbench {

common::HelpWindow* CreateHelpWindow(QWidget* parent)
{
    return new common::HelpWindow(QStringLiteral("Справка Diagbench"), QString::fromLatin1(kHelpResource), parent);
}

}  // namespace diagbench
