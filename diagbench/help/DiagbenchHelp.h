// Diagbench's help window: the bundled Russian help in the shared help window.
#pragma once

#include "common/help/HelpWindow.h"

namespace diagbench {

inline constexpr const char* kHelpResource = ":/help/Diagbench.md";

// The window that "Справка" → "Содержание" shows.
common::HelpWindow* CreateHelpWindow(QWidget* parent);

}  // namespace diagbench
