// The command-line mode: what it accepts, and the exit status, last line and
// report of each outcome against the scripted rig.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "common/comparer/ReportFile.h"
#include "romcheck/cli/CommandLine.h"
#include "romcheck/run/CompareRun.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;
namespace kit = common::cli;
using Args = std::vector<std::string>;

namespace {

TEST(CommandLineParse, AcceptsTheOptionsAndRefusesEverythingElse)
{
    CommandLine line;
    std::string error;
    // Options take a value either as the next argument or after "=". The version text becomes a
    // numeric mode, so 1.0.1 gives 1.
    ASSERT_TRUE(ParseCommandLine(
        {"--compare", "--port", "8", "--version=1.0.1", "--file", "/a b.prg", "--report=r.txt"}, line, error));
    EXPECT_TRUE(line.compare);
    EXPECT_EQ(line.port, 8);
    EXPECT_EQ(line.mode, 1);
    EXPECT_EQ(line.file, "/a b.prg");
    EXPECT_EQ(line.report, "r.txt");
    ASSERT_TRUE(ParseCommandLine({"--help"}, line, error));
    EXPECT_TRUE(line.help);

    // Each of these is rejected with a message: no arguments, no --compare, port 0 or 9 (8 passed
    // above), a port that is not a number, a missing value, version 1.2.0, an empty file, a
    // repeated option, an unknown option, a bare file name, and a value on --compare.
    for (const Args& bad :
         {Args{}, Args{"--port", "2"}, Args{"--compare", "--port", "0"}, Args{"--compare", "--port", "9"},
          Args{"--compare", "--port", "COM1"}, Args{"--compare", "--port"}, Args{"--compare", "--version", "1.2.0"},
          Args{"--compare", "--file", ""}, Args{"--compare", "--port", "1", "--port", "2"},
          Args{"--compare", "--verbose"}, Args{"--compare", "file.prg"}, Args{"--compare=yes"}}) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        // Cleared on each pass so the non-empty check proves that this call set the message.
        error.clear();
        EXPECT_FALSE(ParseCommandLine(bad, line, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(WantsCommandLine({"--compare"}));
    EXPECT_TRUE(WantsCommandLine({"--port=3"}));
    // An empty list, or arguments that are not this tool's options, leave the program out of
    // command-line mode.
    EXPECT_FALSE(WantsCommandLine({}));
    EXPECT_FALSE(WantsCommandLine({"-platform", "offscreen"}));
}

class Compare : public ::testing::Test {
protected:
    testkit::VirtualClock clock{100};
    testkit::ScriptedLine line{clock};
    testkit::FakeRomRig rig;
    // Every port open goes to the scripted line, so line.refuseOpen controls opens and line.open
    // shows them. Members are built in declaration order, so clock and line exist before link uses
    // them.
    RomLink link{[this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};
    testkit::ScratchDir scratch{"romcheck-cli"};
    std::filesystem::path dir = scratch.Path();
    std::ostringstream out, err;
    std::atomic<bool> interrupted{false};

    void SetUp() override
    {
        // Attached before any run so every packet written reaches the rig. Z7K_110.prg holds the
        // rig's own image, so a plain 1.1.0 compare matches.
        rig.Attach(line);
        Write(dir / "Z7K_110.prg", rig.memory);
    }

    static void Write(const std::filesystem::path& p, const testkit::Bytes& b)
    {
        // Binary mode writes the bytes unchanged, with no newline translation.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    int Run(const Args& args)
    {
        CommandLine parsed;
        std::string error;
        // Even the usage-failure cases must parse; they fail later, inside RunCompare.
        EXPECT_TRUE(ParseCommandLine(args, parsed, error)) << error;
        out.str("");
        err.str("");
        // Settings are rebuilt from dir on each run, so a Romtool.ini written between runs takes
        // effect. Clearing out and err above keeps each run's checks to its own output.
        const RomtoolSettings settings(dir);
        return RunCompare(parsed, link, settings, {out, err, false}, [this] { return interrupted.load(); });
    }
    std::string LastLine() const
    {
        std::string s = out.str();
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // After one trailing newline is dropped, the text after the last newline remains. Example:
        // "a\nb\n" becomes "a\nb", then "b". With no newline, rfind gives npos, and npos + 1 wraps
        // to 0, which gives the whole text.
        return s.substr(s.rfind('\n') + 1);
    }
};

TEST_F(Compare, ExitStatusAndLastLineTellTheOutcome)
{
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0"}), kit::kExitOk);
    EXPECT_EQ(LastLine(), "Данные сравнились");
    EXPECT_FALSE(line.open);  // the port is let go at the end

    auto file = rig.memory;
    // Flipping the low bit of one byte gives exactly one difference line, at 0x4000.
    file[0x4000] ^= 1;
    Write(dir / "other.prg", file);
    const auto report = dir / "report.txt";
    EXPECT_EQ(
        Run({"--compare", "--version", "1.1.0", "--file", (dir / "other.prg").string(), "--report", report.string()}),
        kit::kExitFault);
    EXPECT_EQ(LastLine(), "Данные не сравнились");
    // The report goes to standard output as well, difference lines and all.
    EXPECT_NE(out.str().find("\n" + DifferenceLine(0x4000, rig.memory[0x4000], file[0x4000]) + "\n"), std::string::npos)
        << out.str();
    std::ifstream in(report, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Built with ReportFileBytes so line endings and encoding match what the writer produces. The
    // lines are the header, the column heading, the single difference, a blank line and the
    // verdict.
    const std::string expected =
        common::ReportFileBytes({"Сравнение версии 1.1.0 ПО ККМ ЗЕРНИК-7K с", "файлом " + (dir / "other.prg").string(),
                                 "", "Адрес    ПЗУ  Файл", "------------------",
                                 DifferenceLine(0x4000, rig.memory[0x4000], file[0x4000]), "", "Данные не сравнились"});
    EXPECT_EQ(saved, expected);

    EXPECT_EQ(Run({"--compare", "--version", "1.0.0"}), kit::kExitFileProblem);  // no Z7K_100.prg
    EXPECT_EQ(LastLine(), "Не найден файл " + (dir / "Z7K_100.prg").string());
    // 512 zero bytes, far short of the 0x10000-byte image, is a file problem.
    Write(dir / "short.prg", testkit::Bytes(512));
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0", "--file", (dir / "short.prg").string()}), kit::kExitFileProblem);

    // The rig answers two blocks and then stays quiet, so the read fails as a link error.
    rig.silentAfterBlocks = 2;
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0"}), kit::kExitLinkError);
    EXPECT_EQ(LastLine(), "Ошибка интерфейса с микроконтроллером");

    line.refuseOpen = true;
    // The refused open is reported on the error stream with the port number.
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0", "--port", "5"}), kit::kExitLinkError);
    EXPECT_NE(err.str().find("порт COM 5 недоступен"), std::string::npos) << err.str();
}

TEST_F(Compare, InterruptionStopsAtABlockBoundaryAndTheReportIsStillWritten)
{
    // The flag is set while block 9 is being requested. The run stops after that block, so 9 is
    // the last request, and the report is still saved.
    rig.onBlock = [this](int block) {
        if (block == 9) interrupted = true;
    };
    const auto report = dir / "r.txt";
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0", "--report", report.string()}), kit::kExitInterrupted);
    EXPECT_EQ(rig.requested.back(), 9);
    EXPECT_EQ(LastLine(), "Сравнение прервано");
    EXPECT_TRUE(std::filesystem::exists(report));
}

TEST_F(Compare, InterruptionOnASilentLineEndsTheBlockReadAtOnce)
{
    // The rig answers two blocks, then nothing: each read would try five
    // times over five calls, some four seconds, and end as a link error.
    rig.silentAfterBlocks = 2;
    // The rig has already answered two blocks, so block 2's packet goes unanswered. stoppedAt is
    // the virtual time of that request.
    uint64_t stoppedAt = 0;
    rig.onBlock = [&](int block) {
        if (block != 2) return;
        interrupted = true;
        stoppedAt = clock.Now();
    };
    EXPECT_EQ(Run({"--compare", "--version", "1.1.0"}), kit::kExitInterrupted);
    EXPECT_EQ(LastLine(), "Сравнение прервано");
    // Virtual time: not even the one try under way is waited out.
    EXPECT_LT(clock.Now() - stoppedAt, RomLink::kAckMs + RomLink::kBlockMs);
    EXPECT_FALSE(line.open);
}

TEST_F(Compare, AReportThatWouldReplaceAReferenceFileIsRefusedBeforeAnyTraffic)
{
    const auto reference = dir / "Z7K_110.prg";
    const auto before = std::filesystem::file_size(reference);
    // Windows lets only privileged users make symbolic links; there the
    // hard link stands for both.
    std::error_code no_symlinks;
    // The error_code overload turns a refused symlink into no_symlinks instead of an exception,
    // and the loop then skips the link case.
    std::filesystem::create_symlink(reference, dir / "link.prg", no_symlinks);
    // A hard link is a second name for the same file, so comparing names alone would not catch it.
    std::filesystem::create_hard_link(reference, dir / "twin.prg");
    Write(dir / "Z7K_100.prg", rig.memory);
    Write(dir / "given.prg", rig.memory);
    const Args compare110 = {"--compare", "--version", "1.1.0"};
    struct Case {
        Args extra;
        const char* report;
    } cases[] = {
        {{}, "Z7K_110.prg"},
        {{}, "link.prg"},
        {{}, "twin.prg"},
        {{}, "./Z7K_110.prg"},
        {{}, "Z7K_100.prg"},  // another version's reference is no place for a report either
        {{"--file", (dir / "given.prg").string()}, "given.prg"},
    };
    for (const auto& c : cases) {
        // Each case must end in a usage error that mentions the reference file, with no block
        // requested and the port never opened. rig.requested stays empty from case to case,
        // because none of them sends anything.
        if (no_symlinks && std::string_view(c.report) == "link.prg") continue;
        SCOPED_TRACE(c.report);
        Args args = compare110;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"--report", (dir / c.report).string()});
        EXPECT_EQ(Run(args), kit::kExitUsage);
        EXPECT_NE(err.str().find("эталонный файл"), std::string::npos) << err.str();
        EXPECT_TRUE(rig.requested.empty());
        EXPECT_FALSE(line.open);
    }
    // Unchanged sizes show that no refused report overwrote the reference or the given file.
    EXPECT_EQ(std::filesystem::file_size(reference), before);
    EXPECT_EQ(std::filesystem::file_size(dir / "given.prg"), before);
}

TEST_F(Compare, SettingsComeFromRomtoolIniUnlessGiven)
{
    // Written in binary so these bytes and the CRLF endings reach the file as given. With neither
    // --port nor --version on the line, both come from here.
    std::ofstream(dir / "Romtool.ini", std::ios::binary)
        << "[\xCF\xEE\xF0\xF2\xFB]\r\nCOM=4\r\n[\xD4\xE0\xE9\xEB\xFB]\r\n"
           "\xD0\xE5\xE6\xE8\xEC=2\r\n";  // [Порты] COM=4, [Файлы] Режим=2
    EXPECT_EQ(Run({"--compare"}), kit::kExitOk);
    EXPECT_NE(out.str().find("Данные сравнились"), std::string::npos);

    std::ofstream(dir / "Romtool.ini", std::ios::binary) << "[\xD4\xE0\xE9\xEB\xFB]\r\n\xD0\xE5\xE6\xE8\xEC=3\r\n";
    EXPECT_EQ(Run({"--compare"}), kit::kExitUsage);  // a hand-set Режим that names no version
    EXPECT_NE(err.str().find("--version"), std::string::npos);

    // The report's folder does not exist: the compare still runs and matches, but the exit status
    // says the report was not written.
    EXPECT_EQ(Run({"--compare", "--report", (dir / "no such folder" / "r.txt").string(), "--version", "1.1.0"}),
              kit::kExitReportNotWritten);
    EXPECT_EQ(LastLine(), "Данные сравнились");
}

}  // namespace
