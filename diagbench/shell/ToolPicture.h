// The pictures of the main window's tool-bar buttons, by name; Pictures.h draws them.
#pragma once

namespace diagbench {

enum class ToolPicture { GoAll, RS, Ram, Rom, Em, Timer, Bfp, Ind, Sound, Clear };

}  // namespace diagbench
