// The settings-file module: byte-exact Windows-1251 output, Windows lookup
// rules, untouched foreign lines and all-or-nothing replacement.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Cp1251.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

// The Windows-1251 bytes of the names used below, spelled out so that a
// wrong code table cannot hide behind itself.
const std::string kObshchie = "\xCE\xE1\xF9\xE8\xE5";               // Общие
const std::string kPort = "\xCF\xEE\xF0\xF2";                       // Порт
const std::string kModel = "\xCC\xEE\xE4\xE5\xEB\xFC\xCA\xCA\xCC";  // МодельККМ

// Each test gets its own scratch folder; Put and Get move raw bytes in binary mode, so
// expectations compare exact bytes with no line-end translation.
class IniFileTest : public ::testing::Test {
protected:
    void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string Get() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The folder's entry count shows whether a write left a temporary file beside the settings
    // file.
    size_t FilesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    testkit::ScratchDir scratch_{"ini"};
    // These two initializers read scratch_, which works only because scratch_ is declared first
    // and members are initialized in declaration order.
    fs::path dir_ = scratch_.Path(), path_ = dir_ / "Benchset.ini";
};

TEST_F(IniFileTest, NewFileIsTheFourLinesInWindows1251WithCrLf)
{
    IniFile ini(path_);
    // Names go in as UTF-8 and must reach the file as Windows-1251 bytes, with CRLF after every
    // line, the section header included.
    const auto written = ini.WriteStrings("Общие", {{"Порт", "2"}, {"CRC", "0A1F"}, {"МодельККМ", "2"}});
    ASSERT_TRUE(written) << written.reason();
    const std::string expected = "[" + kObshchie + "]\r\n" + kPort + "=2\r\nCRC=0A1F\r\n" + kModel + "=2\r\n";
    EXPECT_EQ(Get(), expected);

    // Key by key gives the same file.
    fs::remove(path_);
    // Single-key writes must build the same bytes as the batch write, so each new key is appended
    // in the order it is written.
    ASSERT_TRUE(ini.WriteInteger("Общие", "Порт", 2));
    ASSERT_TRUE(ini.WriteString("Общие", "CRC", "0A1F"));
    ASSERT_TRUE(ini.WriteInteger("Общие", "МодельККМ", 2));
    EXPECT_EQ(Get(), expected);
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file may stay behind";
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCaseAndBlanks)
{
    // [ОБЩИЕ], " пОРТ = 3 ", crc, мОДЕЛЬккм written by hand in other cases.
    Put("[\xCE\xC1\xD9\xC8\xC5]\r\n \xEF\xCE\xD0\xD2 = 3 \r\ncrc=1a2b\r\n\xEC\xCE\xC4\xC5\xCB\xDC\xEA\xEA\xEC=0\r\n");
    IniFile ini(path_);
    // The key line has blanks around both the name and the value; lookup trims them, so " 3 "
    // reads as 3.
    EXPECT_EQ(ini.ReadInteger("Общие", "Порт", 1), 3);
    EXPECT_EQ(ini.ReadString("Общие", "CRC", "0"), "1a2b");
    // A lower-case section name and an upper-case key still find the entry, and its value 0 wins
    // over the default 2.
    EXPECT_EQ(ini.ReadInteger("общие", "МОДЕЛЬККМ", 2), 0);

    // A write finds the same key and keeps its spelling in the file.
    ASSERT_TRUE(ini.WriteInteger("Общие", "Порт", 4));
    // Only the rewritten line changes: its blanks are dropped and the key keeps the spelling found
    // in the file rather than the caller's.
    EXPECT_EQ(Get(), "[\xCE\xC1\xD9\xC8\xC5]\r\n\xEF\xCE\xD0\xD2=4\r\ncrc=1a2b\r\n"
                     "\xEC\xCE\xC4\xC5\xCB\xDC\xEA\xEA\xEC=0\r\n");
}

TEST_F(IniFileTest, CaseFoldingCoversTheWholeCyrillicAlphabetOfTheCodePage)
{
    // Both strings list the same letters in the same order, so folding must pair each capital with
    // its small letter, including those outside the basic thirty-two.
    const std::string upper = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЂЃЄЅІЇЈЉЊЋЌЎЏҐ";
    const std::string lower = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяђѓєѕіїјљњћќўџґ";
    std::string u, l;
    ASSERT_TRUE(platform::Cp1251FromUtf8(upper, u));
    ASSERT_TRUE(platform::Cp1251FromUtf8(lower, l));
    EXPECT_TRUE(platform::Cp1251EqualNoCase(u, l));
    // Folding pairs each capital with its own small letter only; two different letters must not
    // compare equal.
    EXPECT_FALSE(platform::Cp1251EqualNoCase("\xC5", "\xB8")) << "Е and ё are different letters";
}

TEST_F(IniFileTest, LinesOfOtherSectionsAndForeignLinesAreKeptByteForByte)
{
    // The prefix mixes a comment, a line without '=', LF and CRLF endings, and a section whose
    // name equals a key used later.
    const std::string head = "; written by hand\r\nstray line\n[" + kPort + "]\r\nCRC=FFFF\r\n\r\n";
    Put(head + "[" + kObshchie + "]\nCRC=0\n# note\n\r\n[tail]\r\nx=1");
    IniFile ini(path_);
    // CRC already exists in the section and is changed in place; Порт does not, so it is added.
    ASSERT_TRUE(ini.WriteStrings("Общие", {{"CRC", "a1f"}, {"Порт", "2"}}));
    // CRC changes in place, Порт goes after the section's last non-blank line,
    // everything else (line ends included) stays as it was.
    EXPECT_EQ(Get(), head + "[" + kObshchie + "]\nCRC=a1f\n# note\n" + kPort + "=2\r\n\r\n[tail]\r\nx=1");

    // A new section goes to the end, after a blank line, and the last line gets its line end.
    ASSERT_TRUE(ini.WriteString("Другое", "A", "b"));
    // The last line "x=1" had no line end and gains CRLF; a blank line and the new section with
    // its key follow.
    const std::string tail = "\r\nx=1\r\n\r\n[\xC4\xF0\xF3\xE3\xEE\xE5]\r\nA=b\r\n";
    EXPECT_EQ(Get().substr(Get().size() - tail.size()), tail);
    // The section named like the key is separate, so its CRC keeps FFFF while the other section's
    // CRC changed.
    EXPECT_EQ(ini.ReadString("Порт", "CRC", ""), "FFFF") << "the section named Порт is another section";
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault)
{
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Общие", "Порт", 1), 1);
    EXPECT_EQ(ini.ReadString("Общие", "CRC", "0"), "0");
    // A section without keys, and a section missing from the file, both still give the defaults.
    Put("[" + kObshchie + "]\r\n");
    EXPECT_EQ(ini.ReadString("Общие", "CRC", "0"), "0");
    EXPECT_EQ(ini.ReadString("Другое", "CRC", "0"), "0");
    EXPECT_FALSE(fs::exists(dir_ / "x.ini"));
}

TEST_F(IniFileTest, IntegersReadAsTheWholeTextOrTheDefault)
{
    struct Case {
        std::string text;
        int expected;
    };
    // The value must be an integer in its entirety after trimming: a sign, a 0x or $ hex prefix
    // ("$10" is 16) and the full int range are accepted; trailing text, inner blanks, a bare
    // prefix or sign, and anything past 2147483647 give the default -99.
    const Case cases[] = {
        {"2", 2},
        {" 7 ", 7},
        {"-3", -3},
        {"+4", 4},
        {"0x1F", 31},
        {"$10", 16},
        {"12abc", -99},
        {"", -99},
        {"abc", -99},
        {"1 2", -99},
        {"0x", -99},
        {"-", -99},
        {"2147483647", 2147483647},
        {"2147483648", -99},
        {"-2147483648", -2147483647 - 1},
        {"99999999999", -99},
    };
    IniFile ini(path_);
    for (const auto& c : cases) {
        // Each case rewrites the file under the same IniFile object, so the test passes only if
        // each read sees the file as it is now.
        Put("[" + kObshchie + "]\r\n" + kPort + "=" + c.text + "\r\n");
        EXPECT_EQ(ini.ReadInteger("Общие", "Порт", -99), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST_F(IniFileTest, QuotesAroundAValueAreDroppedOnReading)
{
    // Quotes of one kind around a value are dropped; B's mismatched pair stays part of the value.
    Put("[" + kObshchie + "]\r\nCRC=\"0A1F\"\r\nA='x'\r\nB=\"y'\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Общие", "CRC", ""), "0A1F");
    EXPECT_EQ(ini.ReadString("Общие", "A", ""), "x");
    EXPECT_EQ(ini.ReadString("Общие", "B", ""), "\"y'");
}

TEST_F(IniFileTest, WhatCannotBeStoredIsRefusedAndTheFileIsUntouched)
{
    const std::string old = "[" + kObshchie + "]\r\nCRC=0\r\n";
    Put(old);
    IniFile ini(path_);
    // A character with no byte in the code page is refused, and the reason names the encoding.
    const auto snowman = ini.WriteString("Общие", "CRC", "☃");
    EXPECT_FALSE(snowman);
    EXPECT_NE(snowman.reason().find("Windows-1251"), std::string::npos) << snowman.reason();
    // A line break in a value would add a second key line, and '=' in a key would split it on
    // reading, so both writes are refused.
    EXPECT_FALSE(ini.WriteString("Общие", "CRC", "1\r\nПорт=9"));
    EXPECT_FALSE(ini.WriteString("Общие", "A=B", "1"));
    // None of the three refusals touched the file.
    EXPECT_EQ(Get(), old);
}

TEST_F(IniFileTest, WriteFailsWithAReasonWhenTheTargetIsAFolderOrItsFolderIsMissing)
{
    fs::create_directory(path_);
    IniFile ini(path_);
    // The settings path is a folder, so the write must refuse, and reading from it gives defaults.
    const auto folder = ini.WriteInteger("Общие", "Порт", 2);
    EXPECT_FALSE(folder);
    EXPECT_NE(folder.reason().find("папка"), std::string::npos) << folder.reason();
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(ini.ReadInteger("Общие", "Порт", 1), 1);

    IniFile nowhere(dir_ / "missing" / "Benchset.ini");
    const auto missing = nowhere.WriteInteger("Общие", "Порт", 2);
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.reason().find("missing"), std::string::npos) << missing.reason();
    // The only entry is the folder created at path_; the failed write to the missing folder
    // created nothing here.
    EXPECT_EQ(FilesInDir(), 1u);
}

// A disk that fills up in the middle of a write: the file-size limit of the
// process applies to root as well. The old file must survive whole.
TEST_F(IniFileTest, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole)
{
    const std::string old = "[" + kObshchie + "]\r\n" + kPort + "=3\r\nCRC=0A1F\r\n";
    Put(old);
    // A 0640 mode is set so that the later successful write can show it is carried over to the
    // replacement.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it
    // turns the overrun into a failed write.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Sixteen bytes is smaller than both the old file and the new contents with 64 F's, so writing
    // the replacement runs into the limit.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    IniFile ini(path_);
    const auto written = ini.WriteString("Общие", "CRC", std::string(64, 'F'));

    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are restored before any expectation, so a failure here cannot leave the
    // rest of the run limited.
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find("превышен"), std::string::npos) << written.reason();
    EXPECT_EQ(Get(), old);
    EXPECT_EQ(FilesInDir(), 1u) << "the temporary file must be removed";

    // And a write that fits keeps the file's permissions.
    const auto fits = ini.WriteString("Общие", "CRC", "1234");
    ASSERT_TRUE(fits) << fits.reason();
    // The replacement must take the old file's mode, not the default mode of a newly created file.
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IniFileTest, ALinkedSettingsFileStaysALinkAndItsTargetIsReplaced)
{
    const fs::path real = dir_ / "kept" / "real.ini";
    fs::create_directories(real.parent_path());
    std::ofstream(real, std::ios::binary) << "[" + kObshchie + "]\r\nCRC=0\r\n";
    // The link target is relative, resolved from path_'s folder into kept/real.ini.
    fs::create_symlink("kept/real.ini", path_);

    const auto written = IniFile(path_).WriteString("Общие", "CRC", "4B4A");
    ASSERT_TRUE(written) << written.reason();
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(Get(), "[" + kObshchie + "]\r\nCRC=4B4A\r\n");
    // Two entries: the link and the kept folder.
    EXPECT_EQ(FilesInDir(), 2u) << "no temporary file is left beside the link";
    // The real file's folder holds only real.ini, so no temporary file stays there either.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(real.parent_path()), {})), 1u);
}

// What is not a settings file never hangs or exhausts the reader: it reads as
// defaults, and a write refuses to replace it with a reason.
TEST_F(IniFileTest, WhatIsNotARegularFileOfSaneSizeReadsAsDefaultsAndIsNotReplaced)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reasonPart;
    };
    // A plain read would never finish on /dev/zero and would block opening a FIFO until a writer
    // appears; 100 MB is far beyond a settings file.
    const Case cases[] = {
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "не обычный файл"},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "не обычный файл"},
        {"100 MB file",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "[" + kObshchie + "]\r\n" + kPort + "=3\r\n";
             // The file starts with a valid Порт=3 but is padded with zero bytes, so only its size
             // can make the read return the default 1.
             fs::resize_file(p, 100u << 20);
         },
         "слишком велик"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left at path_; on a link this removes the link itself.
        fs::remove(path_);
        c.make(path_);
        IniFile ini(path_);
        EXPECT_EQ(ini.ReadInteger("Общие", "Порт", 1), 1);
        EXPECT_EQ(ini.ReadString("Общие", "CRC", "0"), "0");
        const auto written = ini.WriteInteger("Общие", "Порт", 2);
        EXPECT_FALSE(written);
        EXPECT_NE(written.reason().find(c.reasonPart), std::string::npos) << written.reason();
        EXPECT_EQ(FilesInDir(), 1u);
    }
}

// The file itself may be writable while its folder is not; the replacement
// needs the folder, and the message must say so instead of a bare system error.
TEST_F(IniFileTest, AFolderThatIsNotWritableIsNamedAsTheCause)
{
    Put("[" + kObshchie + "]\r\nCRC=0\r\n");
    // The file is writable by everyone, so only the folder's permissions can block the
    // replacement.
    fs::permissions(path_, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    // The folder lets only its owner create entries, and the replacement needs to create one
    // there.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere: try as an ordinary user in a child process.
    auto attempt = [this] {
        // The reason must say both that the folder lacks write permission and that the file itself
        // is writable.
        const auto written = IniFile(path_).WriteString("Общие", "CRC", "4B4A");
        return !written && written.reason().find("нет прав на запись в папку") != std::string::npos &&
               written.reason().find("доступен для записи") != std::string::npos;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(attempt());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first because once the user id is dropped the process may no
            // longer change its group.
            const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && attempt();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Whichever branch ran, the file keeps its old bytes.
    EXPECT_EQ(Get(), "[" + kObshchie + "]\r\nCRC=0\r\n");
}

TEST(Cp1251Test, EveryByteSurvivesTheTripThroughUtf8)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    // The round trip must be lossless, so every one of the 256 byte values needs a UTF-8 form that
    // maps back to it.
    ASSERT_TRUE(platform::Cp1251FromUtf8(platform::Utf8FromCp1251(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(platform::Utf8FromCp1251("\xA8\xB9\x88"), "Ё№€");
    EXPECT_FALSE(platform::Cp1251FromUtf8("\xC3\x28", back)) << "broken UTF-8";
    // This pair encodes a one-byte character in two bytes, and the conversion must reject it.
    EXPECT_FALSE(platform::Cp1251FromUtf8("\xC0\xAF", back)) << "overlong form";
}

}  // namespace
