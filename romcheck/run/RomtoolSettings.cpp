/*
 * Reads and writes Romtool.ini through ini_, going to the file on every call rather than keeping
 * values. Port and Mode read integers with defaults 1 and 0. A version's reference path falls back
 * to the reference folder joined with that version's file name. Each store for a mode outside 0..2
 * writes nothing and returns Ok.
 */
#include "romcheck/run/RomtoolSettings.h"
#include "platform/files/PathText.h"

namespace romcheck {

namespace {
constexpr const char* kPorts = "Порты";
constexpr const char* kFiles = "Файлы";
constexpr const char* kCom = "COM";
constexpr const char* kMode = "Режим";
}  // namespace

// folder_ is declared before referenceFolder_ and ini_, so both initialisers read the stored
// folder_ and not the moved-from argument; an empty referenceFolder thus becomes a copy of
// folder_.
RomtoolSettings::RomtoolSettings(std::filesystem::path folder, std::filesystem::path referenceFolder)
    : folder_(std::move(folder)), referenceFolder_(referenceFolder.empty() ? folder_ : std::move(referenceFolder)),
      ini_(folder_ / kFileName)
{
}

int RomtoolSettings::Port() const
{
    return ini_.ReadInteger(kPorts, kCom, 1);
}

int RomtoolSettings::Mode() const
{
    return ini_.ReadInteger(kFiles, kMode, 0);
}

std::string RomtoolSettings::DefaultReferencePath(int mode) const
{
    const VersionRow* row = VersionOf(mode);
    return row ? platform::PathText(referenceFolder_ / row->fileName) : std::string();
}

std::string RomtoolSettings::ReferencePath(int mode) const
{
    const VersionRow* row = VersionOf(mode);
    if (!row) return {};
    // The computed default goes to ReadString as its fallback, so a version with no key of its own
    // still gets a path.
    return ini_.ReadString(kFiles, row->fileKey, DefaultReferencePath(mode));
}

platform::Result RomtoolSettings::StorePort(int port)
{
    return ini_.WriteInteger(kPorts, kCom, port);
}

platform::Result RomtoolSettings::StoreReferencePath(int mode, const std::string& path)
{
    const VersionRow* row = VersionOf(mode);
    if (!row) return platform::Result::Ok();
    return ini_.WriteString(kFiles, row->fileKey, path);
}

platform::Result RomtoolSettings::StoreVersion(int mode, const std::string& path)
{
    const VersionRow* row = VersionOf(mode);
    if (!row) return platform::Result::Ok();
    // Mode goes in as decimal text (mode 2 gives "2"), which Mode() reads back through
    // ReadInteger.
    return ini_.WriteStrings(kFiles, {{row->fileKey, path}, {kMode, std::to_string(mode)}});
}

}  // namespace romcheck
