// A folder of its own for one test: fresh and empty when made (a unique name,
// so runs of the suite side by side never meet), removed with everything in it
// when the object goes, also when the test has taken permissions away inside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class ScratchDir {
public:
    // A new folder "<prefix>-XXXXXX" in parent (the system's temporary folder
    // unless given: a program folder may need to sit beside build/bin).
    explicit ScratchDir(std::string_view prefix = "scratch",
                        const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Writes bytes as the file name in the folder (replacing it); its path.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const;
    std::filesystem::path Write(const std::filesystem::path& name, const std::vector<uint8_t>& bytes) const;

    // Leaves the folder in place when the object goes, for a look after a failure.
    void Keep() { keep_ = true; }

    // The whole of a file as bytes; empty when it cannot be read.
    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

}  // namespace testkit
