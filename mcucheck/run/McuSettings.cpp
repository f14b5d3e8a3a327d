/*
 * Reads and writes the port and the processor type as integers in one ini file, each call going to
 * the file itself.
 */
#include "mcucheck/run/McuSettings.h"

#include "platform/files/UserDirs.h"

namespace mcucheck {
namespace {
constexpr const char* kPortsSection = "Порты";
constexpr const char* kPortKey = "COM";
constexpr const char* kFilesSection = "Файлы";
constexpr const char* kModeKey = "Режим";
}  // namespace

// The file lies in the platform's settings folder.
McuSettings::McuSettings() : ini_(platform::SettingsDir() / "Mcucheck.ini") {}

int McuSettings::Port() const
{
    // A missing or unreadable key gives 1, so COM 1 is used.
    return ini_.ReadInteger(kPortsSection, kPortKey, 1);
}
int McuSettings::Mode() const
{
    return ini_.ReadInteger(kFilesSection, kModeKey, 1);
}
platform::Result McuSettings::SetPort(int port)
{
    return ini_.WriteInteger(kPortsSection, kPortKey, port);
}
platform::Result McuSettings::SetMode(int mode)
{
    return ini_.WriteInteger(kFilesSection, kModeKey, mode);
}

}  // namespace mcucheck
