// The three settings of Diagbench in "Benchset.ini", section "Общие":
// "Порт" (COM port, default 1), "CRC" (reference ROM checksum as typed,
// default "0") and "МодельККМ" (board variant, default 2). Read at the moment
// of use, never cached.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ini/IniFile.h"

namespace diagbench {

// Board variants (ModelIndex).
enum ModelIndex : int { kModelF17 = 0, kModelF18 = 1, kModelK = 2 };

// What the tests read; the window binds the settings file, tests use fakes.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual int Port() const = 0;
    virtual std::string CrcText() const = 0;
    // Always 0, 1 or 2.
    virtual int Model() const = 0;
};

class BenchSettings : public SettingsSource {
public:
    static constexpr const char* kFileName = "Benchset.ini";

    explicit BenchSettings(std::filesystem::path file) : ini_(std::move(file)) {}

    const std::filesystem::path& Path() const { return ini_.Path(); }

    int Port() const override;
    std::string CrcText() const override;
    // A hand-edited value outside 0..2 reads as the default, ЗЕРНИК-7К, just as
    // a value that is not a number does.
    int Model() const override;

    // Writes "Порт", "CRC" and "МодельККМ" in that order, in one replacement
    // of the file: all three are stored or none.
    platform::Result Store(int port, const std::string& crcText, int model);

private:
    platform::IniFile ini_;
};

}  // namespace diagbench
