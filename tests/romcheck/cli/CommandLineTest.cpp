// The command-line mode: what it accepts, and the exit status, last line and
// report of each outcome against the scripted rig.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "romcheck/cli/CommandLine.h"
#include "romcheck/report/ReportFile.h"
#include "romcheck/run/CompareRun.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;
using Args = std::vector<std::string>;

namespace {

TEST(CommandLineParse, AcceptsTheOptionsAndRefusesEverythingElse)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(
        {"--compare", "--port", "8", "--version=1.0.1", "--file", "/a b.prg", "--report=r.txt"}, line, error));
    EXPECT_TRUE(line.compare);
    EXPECT_EQ(line.port, 8);
    EXPECT_EQ(line.mode, 1);
    EXPECT_EQ(line.file, "/a b.prg");
    EXPECT_EQ(line.report, "r.txt");
    ASSERT_TRUE(ParseCommandLine({"--help"}, line, error));
    EXPECT_TRUE(line.help);

    for (const Args& bad :
         {Args{}, Args{"--port", "2"}, Args{"--compare", "--port", "0"}, Args{"--compare", "--port", "9"},
          Args{"--compare", "--port", "COM1"}, Args{"--compare", "--port"}, Args{"--compare", "--version", "1.2.0"},
          Args{"--compare", "--file", ""}, Args{"--compare", "--port", "1", "--port", "2"},
          Args{"--compare", "--verbose"}, Args{"--compare", "file.prg"}, Args{"--compare=yes"}}) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        error.clear();
        EXPECT_FALSE(ParseCommandLine(bad, line, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(WantsCommandLine({"--compare"}));
    EXPECT_TRUE(WantsCommandLine({"--port=3"}));
    EXPECT_FALSE(WantsCommandLine({}));
    EXPECT_FALSE(WantsCommandLine({"-platform", "offscreen"}));
}

class Compare : public ::testing::Test {
protected:
    testkit::VirtualClock clock{100};
    testkit::ScriptedLine line{clock};
    testkit::FakeRomRig rig;
    RomLink link{[this](int n, std::string& e) { return line.Open(n, e); }, clock};
    testkit::ScratchDir scratch{"romcheck-cli"};
    std::filesystem::path dir = scratch.Path();
    std::ostringstream out, err;
    std::atomic<bool> interrupted{false};

    void SetUp() override
    {
        rig.Attach(line);
        Write(dir / "Z7K_110.prg", rig.memory);
    }

    static void Write(const std::filesystem::path& p, const testkit::Bytes& b)
    {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    int Run(const Args& args)
    {
        CommandLine parsed;
        std::string error;
        EXPECT_TRUE(ParseCommandLine(args, parsed, error)) << error;
        out.str("");
        err.str("");
        const RomtoolSettings settings(dir);
        return RunCompare(parsed, link, settings, {out, err, false}, interrupted);
    }
    std::string LastLine() const
    {
        std::string s = out.str();
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s.substr(s.rfind('\n') + 1);
    }
};

TEST_F(Compare, ExitStatusAndLastLineTellTheOutcome)
{
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0"}), kExitEqual);
    EXPECT_EQ(LastLine(), "Данные сравнились");
    EXPECT_FALSE(line.open);  // the port is let go at the end

    auto file = rig.memory;
    file[0x4000] ^= 1;
    Write(dir / "other.prg", file);
    const auto report = dir / "report.txt";
    EXPECT_EQ(
        Run({"--compare", "--version", "1.1.0", "--file", (dir / "other.prg").string(), "--report", report.string()}),
        kExitDifferent);
    EXPECT_EQ(LastLine(), "Данные не сравнились");
    std::ifstream in(report, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string expected =
        ReportFileBytes({"Сравнение версии 1.1.0 ПО ККМ ЗЕРНИК-7K с", "файлом " + (dir / "other.prg").string(), "",
                         "Адрес    ПЗУ  Файл", "------------------",
                         DifferenceLine(0x4000, rig.memory[0x4000], file[0x4000]), "", "Данные не сравнились"});
    EXPECT_EQ(saved, expected);

    EXPECT_EQ(Run({"--compare", "--version", "1.0.0"}), kExitFileProblem);  // no Z7K_100.prg
    EXPECT_EQ(LastLine(), "Не найден файл " + (dir / "Z7K_100.prg").string());
    Write(dir / "short.prg", testkit::Bytes(512));
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0", "--file", (dir / "short.prg").string()}), kExitFileProblem);

    rig.silentAfterBlocks = 2;
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0"}), kExitLinkError);
    EXPECT_EQ(LastLine(), "Ошибка интерфейса с микроконтроллером");

    line.refuseOpen = true;
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0", "--port", "5"}), kExitLinkError);
    EXPECT_NE(err.str().find("порт COM 5 недоступен"), std::string::npos) << err.str();
}

TEST_F(Compare, InterruptionStopsAtABlockBoundaryAndTheReportIsStillWritten)
{
    rig.onBlock = [this](int block) {
        if (block == 9) interrupted = true;
    };
    const auto report = dir / "r.txt";
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0", "--report", report.string()}), kExitInterrupted);
    EXPECT_EQ(rig.requested.back(), 9);
    EXPECT_EQ(LastLine(), "Сравнение прервано");
    EXPECT_TRUE(std::filesystem::exists(report));
}

TEST_F(Compare, SettingsComeFromRomtoolIniUnlessGiven)
{
    std::ofstream(dir / "Romtool.ini", std::ios::binary)
        << "[\xCF\xEE\xF0\xF2\xFB]\r\nCOM=4\r\n[\xD4\xE0\xE9\xEB\xFB]\r\n"
           "\xD0\xE5\xE6\xE8\xEC=2\r\n";  // [Порты] COM=4, [Файлы] Режим=2
    EXPECT_EQ(Run({"--compare"}), kExitEqual);
    EXPECT_NE(out.str().find("Данные сравнились"), std::string::npos);

    std::ofstream(dir / "Romtool.ini", std::ios::binary) << "[\xD4\xE0\xE9\xEB\xFB]\r\n\xD0\xE5\xE6\xE8\xEC=3\r\n";
    EXPECT_EQ(Run({"--compare"}), kExitUsage);  // a hand-set Режим that names no version
    EXPECT_NE(err.str().find("--version"), std::string::npos);

    EXPECT_EQ(Run({"--compare", "--report", (dir / "no such folder" / "r.txt").string(), "--version", "1.1.0"}),
              kExitReportNotWritten);
    EXPECT_EQ(LastLine(), "Данные сравнились");
}

}  // namespace
