// Names near the file system's limit: the temporary file beside the target
// must not need a longer name than the target itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart, and remove_all first clears any
        // folder an earlier run with the same id left behind.
        dir = fs::temp_directory_path() / ("atomic_names_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Counts every entry, the target included, so after a successful write anything above 1 is a
    // temporary file that stayed behind.
    int EntriesBeside() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
        return n;
    }

    fs::path dir;
};

TEST_F(AtomicFileNames, ANameTheFolderAcceptsIsWrittenWhateverItsLength)
{
    for (size_t length : {241u, 250u, 255u}) {
        SCOPED_TRACE(length);
        // Subtracting 4 leaves room for ".txt", so the whole name is exactly length characters;
        // for 255 that is 251 letters plus the extension.
        const fs::path target = dir / (std::string(length - 4, 'r') + ".txt");
        // The first write creates the file, so the second one exercises replacing a target that
        // already exists.
        ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
        const auto written = platform::WriteFileAtomically(target, "new");
        ASSERT_TRUE(written) << written.reason();
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
        EXPECT_EQ(EntriesBeside(), 1) << "a temporary file was left behind";
        fs::remove(target);
    }
}

TEST_F(AtomicFileNames, ANameTooLongForTheFolderIsRefusedNamingTheUsersFile)
{
    const std::string name(256, 'r');
    const auto written = platform::WriteFileAtomically(dir / name, "new");
    ASSERT_FALSE(written);
    // The reason must quote the name the caller passed, not a temporary name derived from it.
    EXPECT_NE(written.reason().find(name), std::string::npos) << written.reason();
    EXPECT_NE(written.reason().find("слишком длинное имя файла"), std::string::npos) << written.reason();
    // A refused write leaves nothing at all: no target and no temporary file.
    EXPECT_EQ(EntriesBeside(), 0);
}

}  // namespace
