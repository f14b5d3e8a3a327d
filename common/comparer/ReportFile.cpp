#include "common/comparer/ReportFile.h"

#include <algorithm>

#include "platform/files/AtomicFile.h"
#include "platform/files/PathText.h"
#include "platform/text/Cp1251.h"

namespace common {

namespace {

// Length of the UTF-8 sequence that starts with lead, or 0 when lead cannot start one.
size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void AppendEncoded(std::string_view text, std::string& out)
{
    std::string whole;
    if (platform::Cp1251FromUtf8(text, whole)) {
        out += whole;
        return;
    }
    // Character by character, so that one stranger spoils only itself.
    std::string one;
    size_t i = 0;
    while (i < text.size()) {
        size_t n = SequenceLength(static_cast<unsigned char>(text[i]));
        if (n == 0 || i + n > text.size()) n = 1;
        if (platform::Cp1251FromUtf8(text.substr(i, n), one))
            out += one;
        else
            out += '?';
        i += n;
    }
}

}  // namespace

std::string ReportFileBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    bytes.reserve(size);
    for (const auto& line : lines) {
        // A line break inside a line (a file name may hold one) would split
        // it in two in the saved file: it is written as "?" like any other
        // character the file cannot hold as it stands.
        if (line.find_first_of("\r\n") == std::string::npos) {
            AppendEncoded(line, bytes);
        } else {
            std::string flat = line;
            std::replace_if(
                flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
            AppendEncoded(flat, bytes);
        }
        bytes += "\r\n";
    }
    return bytes;
}

platform::Result CheckReportPath(const std::filesystem::path& path,
                                 const std::vector<std::filesystem::path>& references)
{
    for (const auto& reference : references) {
        std::error_code ec;
        if (!reference.empty() &&
            std::filesystem::equivalent(platform::SystemPath(path), platform::SystemPath(reference), ec))
            return platform::Result::Fail(platform::PathText(path) + " — это эталонный файл " +
                                          platform::PathText(reference) + "; отчет не может его заменить");
    }
    return platform::Result::Ok();
}

platform::Result SaveReport(const std::filesystem::path& path, const std::vector<std::string>& lines,
                            const std::vector<std::filesystem::path>& references)
{
    if (auto allowed = CheckReportPath(path, references); !allowed) return allowed;
    return platform::WriteFileAtomically(path, ReportFileBytes(lines));
}

}  // namespace common
