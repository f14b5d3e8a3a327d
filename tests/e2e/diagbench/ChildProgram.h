// "Diagbench" as a child process (testkit::RunChild), the way a bench script
// runs it: a program folder of its own, and the verdicts it printed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/AppDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

namespace testkit {

// A program folder of its own for the child: a copy of Diagbench (its
// Benchset.ini goes beside it) and ports/ leading to the folder where kkmsim
// serves "COM n". It sits beside build/bin, on the same file system, so the
// copy is a hard link where it can be.
class ProgramFolder {
public:
    explicit ProgramFolder(std::string_view prefix) : folder_(prefix, platform::AppDir().parent_path().parent_path())
    {
        std::error_code ec;
        std::filesystem::create_hard_link(DIAGBENCH_PATH, Program(), ec);
        if (ec) std::filesystem::copy_file(DIAGBENCH_PATH, Program());
        std::filesystem::create_directory_symlink(platform::AppDir().parent_path() / "ports", Path() / "ports");
    }
    const std::filesystem::path& Path() const { return folder_.Path(); }
    std::string Program() const { return (Path() / "Diagbench").string(); }

private:
    ScratchDir folder_;
};

// The verdicts of a run's rows, printed or in its report: a row's last line
// carries its verdict two spaces after the percentage.
inline std::vector<std::string> RowVerdicts(const std::vector<std::string>& lines)
{
    std::vector<std::string> verdicts;
    for (const auto& line : lines) {
        const auto at = line.find("%  ");
        if (line.rfind("Тест ", 0) == 0 && at != std::string::npos) verdicts.push_back(line.substr(at + 3));
    }
    return verdicts;
}

}  // namespace testkit
