// Diagbench's pictures: the tool-bar buttons and the program icon. The rest of
// the look (font, message boxes) is common/widgets/Look.h.
#pragma once

#include <QIcon>

#include "diagbench/shell/ToolPicture.h"

namespace diagbench {

// Tool-bar pictures (drawn at run time, 28 x 28) and the program icon.
QIcon DrawToolPicture(ToolPicture picture);
QIcon ProgramIcon();

}  // namespace diagbench
