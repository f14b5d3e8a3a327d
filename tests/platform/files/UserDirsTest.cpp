// Where settings, ports/ and reference images live: beside a portable
// program, in the user's XDG folders for an installed one.
#include "platform/files/UserDirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using platform::ResolveUserDirs;

namespace {

platform::EnvLookup Env(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

}  // namespace

TEST(UserDirs, PortableFolderKeepsEverythingBesideTheProgram)
{
    testkit::ScratchDir build("userdirs");
    const fs::path bin = build.Path() / "bin";
    fs::create_directory(bin);
    EXPECT_FALSE(platform::IsInstalledFolder(bin));

    const auto dirs = ResolveUserDirs(bin, false, Env({{"XDG_CONFIG_HOME", "/x/config"}}), "/home/u");
    EXPECT_FALSE(dirs.installed);
    EXPECT_EQ(dirs.settings, bin / "");
    EXPECT_EQ(dirs.data, bin / "");
}

TEST(UserDirs, InstalledByMarkerOrSystemPrefixEvenForRoot)
{
    // Root can write anywhere, so writability alone cannot tell an installed
    // program: the marker beside it and the system prefixes do.
    testkit::ScratchDir prefix("userdirs");
    fs::create_directories(prefix.Path() / "bin");
    fs::create_directories(prefix.Path() / "share/zernik7-bench");
    std::ofstream(prefix.Path() / "share/zernik7-bench/installed") << "x\n";
    EXPECT_TRUE(platform::IsInstalledFolder(prefix.Path() / "bin"));
    EXPECT_TRUE(platform::IsInstalledFolder("/usr/bin"));
    EXPECT_TRUE(platform::IsInstalledFolder("/usr/local/bin"));
    EXPECT_TRUE(platform::IsInstalledFolder("/opt/zernik7/bin"));
}

TEST(UserDirs, UnwritableFolderCountsAsInstalled)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    testkit::ScratchDir copy("userdirs");
    fs::permissions(copy.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(platform::IsInstalledFolder(copy.Path()));
}

TEST(UserDirs, InstalledProgramUsesTheXdgFolders)
{
    struct Case {
        std::map<std::string, std::string> env;
        const char* settings;
        const char* data;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}},
         "/c/zernik7-bench/",
         "/d/zernik7-bench/"},
        {{{"HOME", "/h"}}, "/h/.config/zernik7-bench/", "/h/.local/share/zernik7-bench/"},
        // Relative or empty XDG values are not paths: the defaults hold.
        {{{"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
         "/h/.config/zernik7-bench/",
         "/h/.local/share/zernik7-bench/"},
        // Without HOME the account's home folder.
        {{}, "/pw/.config/zernik7-bench/", "/pw/.local/share/zernik7-bench/"},
    };
    for (const auto& c : cases) {
        const auto dirs = ResolveUserDirs("/usr/bin", true, Env(c.env), "/pw");
        EXPECT_TRUE(dirs.installed);
        EXPECT_EQ(dirs.settings, fs::path(c.settings));
        EXPECT_EQ(dirs.data, fs::path(c.data));
    }
}

TEST(UserDirs, FolderIsCreatedPrivateWithItsParents)
{
    testkit::ScratchDir home("userdirs");
    const fs::path folder = home.Path() / ".config/zernik7-bench/";
    ASSERT_TRUE(platform::EnsureUserFolder(folder));
    ASSERT_TRUE(platform::EnsureUserFolder(folder));  // again: nothing to do
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(::stat((home.Path() / ".config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A file in the way is reported, not overwritten.
    std::ofstream(home.Path() / "blocked") << "x";
    EXPECT_FALSE(platform::EnsureUserFolder(home.Path() / "blocked/zernik7-bench"));
    EXPECT_TRUE(fs::is_regular_file(home.Path() / "blocked"));
}
