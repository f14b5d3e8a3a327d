// Romcheck's settings in "Romtool.ini" (beside a portable program, else in
// the user's settings folder): section "Порты",
// key "COM" (port, default 1); section "Файлы", key "Режим" (firmware
// version 0..2, default 0) and one reference file path per version. Read at
// the moment of use, never cached; only the settings dialog writes.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Result.h"
#include "platform/ini/IniFile.h"

namespace romcheck {

// The firmware versions a run can compare, indexed by "Режим".
struct VersionRow {
    const char* version;    // "1.0.0"
    const char* fileKey;    // key in "Файлы"
    const char* fileName;   // default reference file in the program's folder
    int firstBlock;         // first block compared
    bool at4800;            // read at 4800 baud (else at the line's 9600)
    const char* titleLine;  // first line of the report
};

inline constexpr int kVersionCount = 3;
inline constexpr VersionRow kVersions[kVersionCount] = {
    {"1.0.0", "Z7K_100", "Z7K_100.prg", 0x00, true, "Сравнение версии 1.0.0 ПО ККМ ЗЕРНИК-7K с"},
    {"1.0.1", "Z7K_101", "Z7K_101.prg", 0x10, false, "Сравнение версии 1.0.1 ПО ККМ ЗЕРНИК-7K с"},
    {"1.1.0", "Z7K_110", "Z7K_110.prg", 0x00, true, "Сравнение версии 1.1.0 ПО ККМ ЗЕРНИК-7K с"},
};

// The row of "Режим", or null for a value outside 0..2.
inline const VersionRow* VersionOf(int mode)
{
    return mode >= 0 && mode < kVersionCount ? &kVersions[mode] : nullptr;
}

// What a run reads.
class RunSettings {
public:
    virtual ~RunSettings() = default;
    virtual int Port() const = 0;
    // As stored; a value outside 0..2 selects nothing.
    virtual int Mode() const = 0;
    // The reference file of a version (0..2).
    virtual std::string ReferencePath(int mode) const = 0;
};

class RomtoolSettings : public RunSettings {
public:
    static constexpr const char* kFileName = "Romtool.ini";

    // folder: where the ini file lives; referenceFolder: where the default
    // reference files live (the same folder when empty).
    explicit RomtoolSettings(std::filesystem::path folder, std::filesystem::path referenceFolder = {});

    const std::filesystem::path& Path() const { return ini_.Path(); }
    const std::filesystem::path& Folder() const { return folder_; }

    int Port() const override;
    int Mode() const override;
    std::string ReferencePath(int mode) const override;
    // The default path of a version: the reference folder and the version's file name.
    std::string DefaultReferencePath(int mode) const;

    platform::Result StorePort(int port);
    // Only the path of one version.
    platform::Result StoreReferencePath(int mode, const std::string& path);
    // The path of a version, then "Режим", in one replacement of the file.
    platform::Result StoreVersion(int mode, const std::string& path);

private:
    std::filesystem::path folder_;
    std::filesystem::path referenceFolder_;
    platform::IniFile ini_;
};

}  // namespace romcheck
