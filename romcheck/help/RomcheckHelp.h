// Romcheck's help window: the bundled Russian help in the shared help window.
#pragma once

#include "common/help/HelpWindow.h"

namespace romcheck {

inline constexpr const char* kHelpResource = ":/help/Romcheck.md";

// The window that "Справка" → "Содержание" shows.
common::HelpWindow* CreateHelpWindow(QWidget* parent);

}  // namespace romcheck
