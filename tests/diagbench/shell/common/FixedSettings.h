// Settings held in memory, as a test sets them.
#pragma once

#include <string>

#include "diagbench/settings/BenchSettings.h"

namespace testkit {

struct FixedSettings : diagbench::SettingsSource {
    int port = 1;
    std::string crc = "0";
    int model = diagbench::kModelK;
    int Port() const override { return port; }
    std::string CrcText() const override { return crc; }
    int Model() const override { return model; }
};

}  // namespace testkit
