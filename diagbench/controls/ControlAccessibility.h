// What the display controls tell assistive technology: a digit names its lit
// segments, a matrix its character, so that a screen reader (and a test that
// reads the screen through the accessibility tree) can follow the mirror.
#pragma once

#include <QString>

class QWidget;

namespace diagbench {

// Registers the accessibility factory of TDigit and TMatrix; safe to call often.
void InstallControlAccessibility();

// Tells assistive technology that what a control shows has changed.
void NotifyShownChanged(QWidget* control, const QString& value);

}  // namespace diagbench
