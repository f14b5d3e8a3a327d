/*
 * Joins the lines with CR LF, converts them from UTF-8 to Windows-1251, and writes the result
 * atomically; an unconvertible character fails before any write.
 */
#include "mcucheck/ReportFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/text/Cp1251.h"

namespace mcucheck {

common::Result SaveReport(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    std::string bytes;
    if (!platform::Cp1251FromUtf8(text, bytes))
        return common::Result::Fail("отчет содержит знаки, которых нет в кодировке Windows-1251");
    return platform::WriteFileAtomically(file, bytes);
}

}  // namespace mcucheck
