/*
 * Reads the bench settings through the ini file on every call, each with its own default, and
 * Store writes all three keys together.
 */
#include "diagbench/settings/BenchSettings.h"

namespace diagbench {

namespace {
constexpr const char* kSection = "Общие";
constexpr const char* kPortKey = "Порт";
constexpr const char* kCrcKey = "CRC";
constexpr const char* kModelKey = "МодельККМ";
}  // namespace

int BenchSettings::Port() const
{
    return ini_.ReadInteger(kSection, kPortKey, 1);
}

std::string BenchSettings::CrcText() const
{
    return ini_.ReadString(kSection, kCrcKey, "0");
}

int BenchSettings::Model() const
{
    const int model = ini_.ReadInteger(kSection, kModelKey, kModelK);
    // Both ends are checked, so a hand-edited 5 or -1 reads as kModelK, just like a missing or
    // non-numeric value.
    return model >= kModelF17 && model <= kModelK ? model : kModelK;
}

platform::Result BenchSettings::Store(int port, const std::string& crcText, int model)
{
    return ini_.WriteStrings(
        kSection, {{kPortKey, std::to_string(port)}, {kCrcKey, crcText}, {kModelKey, std::to_string(model)}});
}

}  // namespace diagbench
