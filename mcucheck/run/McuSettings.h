// Mcucheck.ini beside the program: the port and the processor type, read at
// the moment of use and never cached.
#pragma once

#include <filesystem>

#include "platform/Result.h"
#include "platform/ini/IniFile.h"

namespace mcucheck {

class McuSettings {
public:
    // The file in the program's folder.
    McuSettings();
    explicit McuSettings(std::filesystem::path file) : ini_(std::move(file)) {}

    // "Порты" / "COM", default 1.
    int Port() const;
    // "Файлы" / "Режим", default 1 (main processor).
    int Mode() const;
    platform::Result SetPort(int port);
    platform::Result SetMode(int mode);

    const std::filesystem::path& Path() const { return ini_.Path(); }

private:
    platform::IniFile ini_;
};

}  // namespace mcucheck
