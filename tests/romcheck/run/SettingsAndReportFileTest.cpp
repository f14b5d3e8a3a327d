// Romtool.ini read and written key by key, and the saved report's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/comparer/ReportFile.h"
#include "platform/text/Cp1251.h"
#include "romcheck/run/RomtoolSettings.h"
#include "tests/support/ScratchDir.h"

using namespace romcheck;

namespace {

// Checks the settings file and the saved report at the byte level. The fixture gives each test a
// scratch folder, and Bytes reads a file back whole in binary, so CR, LF and code-page bytes are
// compared exactly as written. Expected CP1251 text is built from UTF-8 literals with
// Cp1251FromUtf8.
class Files : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romcheck-files"};
    std::filesystem::path dir = scratch.Path();
    static std::string Bytes(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(Files, SettingsDefaultThenRoundTripInCp1251)
{
    RomtoolSettings settings(dir);
    EXPECT_EQ(settings.Port(), 1);
    EXPECT_EQ(settings.Mode(), 0);
    for (int mode = 0; mode < kVersionCount; ++mode)
        EXPECT_EQ(settings.ReferencePath(mode), (dir / kVersions[mode].fileName).string());
    // Reading defaults writes nothing; the file appears only with the first store.
    EXPECT_FALSE(std::filesystem::exists(settings.Path()));

    ASSERT_TRUE(settings.StorePort(3));
    ASSERT_TRUE(settings.StoreReferencePath(0, "/эталоны/старый.prg"));
    // StoreVersion sets the mode and version 2's path together; version 1, never stored, keeps its
    // default name in the folder.
    ASSERT_TRUE(settings.StoreVersion(2, "/эталоны/Z7K_110 копия.prg"));
    EXPECT_EQ(settings.Port(), 3);
    EXPECT_EQ(settings.Mode(), 2);
    EXPECT_EQ(settings.ReferencePath(0), "/эталоны/старый.prg");
    EXPECT_EQ(settings.ReferencePath(1), (dir / "Z7K_101.prg").string());
    EXPECT_EQ(settings.ReferencePath(2), "/эталоны/Z7K_110 копия.prg");

    std::string expected;
    // Only the stored keys are written, each line ending in CRLF, with the mode after the paths in
    // the files section.
    ASSERT_TRUE(platform::Cp1251FromUtf8("[Порты]\r\nCOM=3\r\n\r\n[Файлы]\r\nZ7K_100=/эталоны/старый.prg\r\n"
                                         "Z7K_110=/эталоны/Z7K_110 копия.prg\r\nРежим=2\r\n",
                                         expected));
    EXPECT_EQ(Bytes(settings.Path()), expected);
}

TEST_F(Files, ReportIsCp1251WithCrLfAfterEveryLine)
{
    // No lines give no bytes, not even a line break.
    EXPECT_EQ(common::ReportFileBytes({}), "");
    std::string expected;
    ASSERT_TRUE(
        platform::Cp1251FromUtf8("Адрес    ПЗУ  Файл\r\n0000H    12H  34H\r\n\r\nДанные не сравнились\r\n", expected));
    EXPECT_EQ(common::ReportFileBytes({"Адрес    ПЗУ  Файл", "0000H    12H  34H", "", "Данные не сравнились"}),
              expected);
    // What the code page cannot hold becomes "?", one per character; bad UTF-8 too.
    EXPECT_EQ(common::ReportFileBytes({"файлом /数据/a\xFF.prg"}), "\xF4\xE0\xE9\xEB\xEE\xEC /?"
                                                                   "?/a?.prg\r\n");
    // A line break in a file name would split its report line in two.
    EXPECT_EQ(common::ReportFileBytes({"файлом /a\r\nb\nc.prg", ""}), "\xF4\xE0\xE9\xEB\xEE\xEC /a??b?c.prg\r\n\r\n");
}

TEST_F(Files, SavingReplacesAnExistingFileAndAFailureLeavesItAlone)
{
    // Spelled as UTF-8 here: a narrow literal is no Cyrillic name on Windows.
    const auto path = dir / std::filesystem::path(u8"отчет.txt");
    // The old text is longer than the new report, so any leftover tail would show in the bytes
    // read back.
    std::ofstream(path) << "old report, longer than the new one\n";
    ASSERT_TRUE(common::SaveReport(path, {"", "Данные сравнились"}));
    EXPECT_EQ(Bytes(path), "\r\n\xC4\xE0\xED\xED\xFB\xE5 \xF1\xF0\xE0\xE2\xED\xE8\xEB\xE8\xF1\xFC\r\n");

    const auto folder = dir / std::filesystem::path(u8"папка");
    std::filesystem::create_directory(folder);
    // A folder cannot be written as a report; the failure carries a reason naming it.
    const auto failed = common::SaveReport(folder, {"x"});
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.reason().find("папка"), std::string::npos);
    // Still two entries, the report and the folder: the failed save left no file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

}  // namespace
