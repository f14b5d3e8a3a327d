// A saved comparison report: every line followed by CR LF, in Windows-1251.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/Result.h"

namespace mcucheck {

common::Result SaveReport(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace mcucheck
