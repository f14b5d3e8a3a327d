// Saved reports: the lines in order, each followed by CR LF (the last one
// too), in Windows-1251; an empty report gives an empty file. The file is
// replaced atomically, so a crash never leaves half a report behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace common {

// The bytes of the saved file. A character that Windows-1251 cannot hold (a
// file name in another script, say) is written as "?", and so is a CR or LF
// inside a line, so that every report line stays one line of the file.
std::string ReportFileBytes(const std::vector<std::string>& lines);

// Refuses a report path that is one of the reference files (the same file:
// device and inode, also through a symbolic or hard link, whatever the
// name): a report written there would destroy the reference it was compared
// with. Paths that do not exist are never the same file.
platform::Result CheckReportPath(const std::filesystem::path& path,
                                 const std::vector<std::filesystem::path>& references);

// Writes the report to path, replacing an existing file without a question,
// but never one of the reference files.
platform::Result SaveReport(const std::filesystem::path& path, const std::vector<std::string>& lines,
                            const std::vector<std::filesystem::path>& references = {});

}  // namespace common
