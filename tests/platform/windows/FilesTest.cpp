// The Win32 backend's files: atomic replace and bounded reads with UTF-16
// (Cyrillic) names, the program and per-user folders, the COM port names.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/AppDir.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathText.h"
#include "platform/files/UserDirs.h"
#include "platform/serial/SerialPort.h"

namespace fs = std::filesystem;

namespace {

// Scratch folder under the system temp folder with a Cyrillic component, so every test that uses
// it works with names that need UTF-16. The last component is the run's random seed, so runs with
// different seeds get different folders.
class TempDir {
public:
    TempDir()
        : path_(fs::temp_directory_path() / fs::path(L"проверка-файлов") /
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()))
    {
        // Removing before creating empties any folder a run with the same seed left behind, so
        // EntriesIn sees only what this test made. This overload throws on failure and stops the
        // test.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed cleanup (a file still open) from throwing out of
        // a destructor, which would terminate the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The bound is 1 << 20 = 1048576 bytes, enough for the 300000-byte file below. A failed read is
// only a non-fatal expectation, and the returned bytes still reach the caller's comparison, so
// that comparison shows what was read.
std::string Read(const fs::path& file)
{
    std::string bytes;
    EXPECT_TRUE(platform::ReadRegularFile(file, 1 << 20, bytes).ok());
    return bytes;
}

// The names in a folder, for a failure message that shows what was left.
std::vector<std::wstring> EntriesIn(const fs::path& folder)
{
    std::vector<std::wstring> names;
    // Sorted so the comparison with an expected list does not depend on the order in which the
    // folder is listed.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

platform::EnvLookup Env(std::map<std::string, std::string> vars)
{
    // The lambda owns the moved map, so the c_str pointers it returns stay valid for as long as
    // the lookup lives. A name that is not in the map gives nullptr, as getenv does.
    return [vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

}  // namespace

TEST(Win32Files, ReplacesWholeUnderCyrillicNamesAndLeavesNothingBehind)
{
    // Each test gets a fresh TempDir, and the folder is removed again when the test ends, even if
    // an assertion returned early.
    TempDir dir;
    // A narrow path is UTF-8 in the programs: it must reach the same file.
    const fs::path target = fs::path(dir.Path().string() + "\\Отчёт о сравнении.txt");
    // The first write creates the file, and the reads below go through the wide spelling of the
    // same name.
    const platform::Result first = platform::WriteFileAtomically(target, "первый\r\n");
    ASSERT_TRUE(first.ok()) << first.reason();
    EXPECT_EQ(Read(target), "первый\r\n");

    // Replacing 8 bytes with 300000 makes the replace grow the file, and the whole new content
    // must come back.
    const std::string large(300000, 'x');
    ASSERT_TRUE(platform::WriteFileAtomically(target, large).ok());
    EXPECT_EQ(Read(dir.Path() / fs::path(L"Отчёт о сравнении.txt")), large);
    // Only the target is left in the folder, with nothing beside it from the replace.
    EXPECT_EQ(EntriesIn(dir.Path()), std::vector<std::wstring>{L"Отчёт о сравнении.txt"});
}

TEST(Win32Files, ANameFromTheSystemAndTheSameNameBuiltFromUtf8AreOneName)
{
    // A folder the system named (a user's profile) and a file name the
    // program built from UTF-8, alone and together.
    const fs::path system(L"C:\\Users\\Иван\\Отчёт.txt");
    // The three paths are built differently. The loop requires PathText to give the same UTF-8
    // text for each, and SystemPath to give the same wide native string.
    const fs::path built(std::string("C:\\Users\\Иван\\Отчёт.txt"));
    const fs::path mixed = fs::path(L"C:\\Users\\Иван") / fs::path(std::string("Отчёт.txt"));
    for (const auto& path : {system, built, mixed}) {
        EXPECT_EQ(platform::PathText(path), "C:\\Users\\Иван\\Отчёт.txt");
        EXPECT_EQ(platform::SystemPath(path).native(), system.native());
    }
    // A Latin-1 name that is no UTF-8 stays as it is.
    EXPECT_EQ(platform::SystemPath(fs::path(L"C:\\caf\u00e9.txt")).native(), L"C:\\caf\u00e9.txt");
}

TEST(Win32Files, FailedReplaceKeepsTheOldFile)
{
    TempDir dir;
    // A folder sits where the file should go. Writing there must fail, and the reason must name
    // the folder.
    const fs::path folderInTheWay = dir.Path() / fs::path(L"папка");
    fs::create_directory(folderInTheWay);
    const platform::Result r = platform::WriteFileAtomically(folderInTheWay, "x");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.reason().find("папка"), std::string::npos) << r.reason();

    // A file another program holds open without sharing (a report open in a
    // spreadsheet) cannot be replaced; the old bytes stay.
    const fs::path held = dir.Path() / fs::path(L"эталон.prg");
    ASSERT_TRUE(platform::WriteFileAtomically(held, "old").ok());
    // Share mode 0 lets no other opener in, so the replace cannot open the file either.
    HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const platform::Result denied = platform::WriteFileAtomically(held, "new");
    // The file is closed right after the attempt so Read can open it and TempDir can delete it.
    CloseHandle(other);
    EXPECT_FALSE(denied.ok());
    EXPECT_NE(denied.reason().find("открыт другой программой"), std::string::npos) << denied.reason();
    EXPECT_EQ(Read(held), "old");
    // The folder and the old file, no temporary file.
    EXPECT_EQ(EntriesIn(dir.Path()), (std::vector<std::wstring>{L"папка", L"эталон.prg"}));
}

TEST(Win32Files, ReadsOnlyBoundedRegularFiles)
{
    TempDir dir;
    const fs::path file = dir.Path() / fs::path("Z7K_110.prg");
    ASSERT_TRUE(platform::WriteFileAtomically(file, std::string(100, 'a')).ok());
    std::string bytes;
    // missing starts out true, so the next check proves the call cleared it for a file that
    // exists.
    bool missing = true;
    // A limit equal to the size (100 for 100 bytes) is accepted.
    EXPECT_TRUE(platform::ReadRegularFile(file, 100, bytes, &missing).ok());
    EXPECT_FALSE(missing);
    EXPECT_EQ(bytes.size(), 100u);

    // A limit of 99 for the same 100 bytes fails. The 100 bytes the buffer already held are
    // cleared, not left behind.
    const platform::Result large = platform::ReadRegularFile(file, 99, bytes);
    EXPECT_FALSE(large.ok());
    EXPECT_NE(large.reason().find("слишком велик"), std::string::npos) << large.reason();
    EXPECT_TRUE(bytes.empty());

    // missing is set for a missing file and for a file in a missing folder. It stays false for the
    // folder itself, which exists but is no regular file.
    EXPECT_FALSE(platform::ReadRegularFile(dir.Path() / fs::path(L"нет.prg"), 100, bytes, &missing).ok());
    EXPECT_TRUE(missing);
    EXPECT_FALSE(platform::ReadRegularFile(dir.Path() / fs::path(L"нет") / "x.prg", 100, bytes, &missing).ok());
    EXPECT_TRUE(missing);
    EXPECT_FALSE(platform::ReadRegularFile(dir.Path(), 100, bytes, &missing).ok());
    EXPECT_FALSE(missing);
    // A reserved device name is no file, and reading it must not wait.
    const platform::Result device = platform::ReadRegularFile("NUL", 100, bytes, &missing);
    EXPECT_FALSE(device.ok());
    EXPECT_NE(device.reason().find("не обычный файл"), std::string::npos) << device.reason();
}

TEST(Win32Folders, ProgramFolderAndUserFolders)
{
    // AppDir must be the folder of the running executable, which here is the test binary itself.
    EXPECT_TRUE(fs::exists(platform::AppDir() / "win32_platform_tests.exe"));

    TempDir dir;
    EXPECT_FALSE(platform::IsInstalledFolder(dir.Path()));
    EXPECT_TRUE(platform::IsInstalledFolder("C:\\Program Files\\Zernik7 Bench"));

    const fs::path app = "C:\\Program Files\\Zernik7 Bench";
    const fs::path home = L"C:\\Users\\Мастер";
    // With installed false, settings and data are the given program folder with a trailing
    // separator (dir / ""), and APPDATA is ignored.
    const auto portable = platform::ResolveUserDirs(dir.Path(), false, Env({{"APPDATA", "D:\\x"}}), home);
    EXPECT_EQ(portable.settings, dir.Path() / "");
    EXPECT_EQ(portable.data, dir.Path() / "");

    const auto installed =
        platform::ResolveUserDirs(app, true, Env({{"APPDATA", "C:\\Users\\Мастер\\AppData\\Roaming"}}), home);
    EXPECT_TRUE(installed.installed);
    // When installed, the folder is the program's subfolder under an absolute APPDATA, with a
    // trailing separator, and data shares it.
    EXPECT_EQ(installed.settings, fs::path(L"C:\\Users\\Мастер\\AppData\\Roaming\\zernik7-bench\\"));
    EXPECT_EQ(installed.data, installed.settings);
    // Without %APPDATA% (or with a relative one) the profile's own folder.
    for (const auto& env : {Env({}), Env({{"APPDATA", "Roaming"}})})
        EXPECT_EQ(platform::ResolveUserDirs(app, true, env, home).settings,
                  home / "AppData" / "Roaming" / "zernik7-bench" / "");

    // Two levels that do not exist yet: EnsureUserFolder must create the Cyrillic parent as well
    // and report true.
    const fs::path created = dir.Path() / fs::path(L"Мастер") / "zernik7-bench";
    EXPECT_TRUE(platform::EnsureUserFolder(created));
    EXPECT_TRUE(fs::is_directory(created));
}

TEST(Win32Ports, ComPortsByTheirDeviceNames)
{
    EXPECT_EQ(platform::ComPortPath(1).wstring(), L"\\\\.\\COM1");
    EXPECT_EQ(platform::ComPortPath(12).wstring(), L"\\\\.\\COM12");

    std::unique_ptr<platform::SerialPort> port;
    // Number 0 is refused before any open, and the out pointer stays null. Number 250 fails as a
    // device that does not exist.
    const auto zero = platform::OpenComPort(0, port);
    EXPECT_EQ(port, nullptr);
    EXPECT_NE(zero.reason().find("нет COM-порта с номером 0"), std::string::npos) << zero.reason();
    const auto absent = platform::OpenComPort(250, port);
    EXPECT_EQ(port, nullptr);
    EXPECT_NE(absent.reason().find("нет такого устройства: COM250"), std::string::npos) << absent.reason();
}
