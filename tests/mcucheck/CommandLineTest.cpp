// The command-line mode: arguments, exit statuses, the printed and saved report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "mcucheck/cli/CommandLine.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace mcucheck;
namespace kit = common::cli;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that writes a random 4096-byte MV reference file into a scratch folder, routes every
// port open through the scripted line while recording its number, and runs the command line
// against in-memory output streams.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed seed gives the same image on every run, so report bytes and expected differences
        // are reproducible.
        std::mt19937 rng(5);
        for (auto& b : image) b = static_cast<uint8_t>(rng());
        // Only the MV file exists by default, so a pv run finds no Z7_PV20.051 unless the test
        // writes one itself.
        std::ofstream(folder / "Z7_MV10K.051", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), 4096);
    }
    void Answer(const Bytes& bytes)
    {
        // The reply is given only when exactly one byte AAh is written; the lambda holds its own
        // copy of bytes, so a later Answer call replaces the reply.
        line.onWrite = [bytes](testkit::ScriptedLine& l, const Bytes& written) {
            if (written == Bytes{0xAA}) l.Deliver(bytes, 2, 1);
        };
    }
    int Run(std::vector<std::string> args, bool terminal = false)
    {
        // Both streams are cleared so that LastLine and every find below see only this run's text.
        out.str("");
        err.str("");
        // The interrupt callback reads the member flag each time it is called, so setting
        // interrupted before Run is enough.
        CommandLineContext c{link, settings, folder, out, err, terminal, [this] { return interrupted; }};
        return RunCommandLine(args, c);
    }
    std::string LastLine() const
    {
        std::string text = out.str(), last;
        std::istringstream in(text);
        // Each getline overwrites last, so it ends as the final line; a trailing newline adds no
        // empty line because getline fails at the end.
        for (std::string l; std::getline(in, l);) last = l;
        return last;
    }

    testkit::ScratchDir scratch{"mcucheck-cli"};
    fs::path folder = scratch.Path();
    Bytes image = Bytes(4096);
    testkit::VirtualClock clock;
    testkit::ScriptedLine line{clock};
    std::vector<int> opened;
    // Each open attempt is recorded before it reaches the scripted line, so tests can check which
    // ports were tried, or that none was.
    TProcessorLink link{[this](int n, std::unique_ptr<platform::SerialPort>& p) {
                            opened.push_back(n);
                            return line.Open(n, p);
                        },
                        clock};
    // The settings file lives in the scratch folder, so SetPort and SetMode never touch a real
    // one.
    McuSettings settings{folder / "Mcucheck.ini"};
    std::ostringstream out, err;
    bool interrupted = false;
};

TEST_F(Cli, BadUsageAndHelp)
{
    // Each argument list is rejected as usage and must point to --help without opening any port.
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"--bogus"},
                                                                  {"--compare", "--port", "9"},
                                                                  {"--compare", "--port"},
                                                                  {"--compare", "--type", "xv"},
                                                                  {"--compare", "--report"},
                                                                  {"--compare", "--type", "pv", "--type", "mv"},
                                                                  {"--compare", "--port=3", "--port", "3"},
                                                                  {"--compare", "--report", "a", "--report=b"},
                                                                  {"--port", "3"}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        EXPECT_EQ(Run(args), kit::kExitUsage);
        EXPECT_NE(err.str().find("--help"), std::string::npos);
    }
    EXPECT_TRUE(opened.empty());
    // The window library's own options start the window.
    EXPECT_FALSE(WantsCommandLine({"-platform", "offscreen"}));
    EXPECT_FALSE(WantsCommandLine({"-style=fusion"}));
    EXPECT_TRUE(WantsCommandLine({"-platform", "offscreen", "--type=pv"}));
    EXPECT_EQ(Run({"--help"}), kit::kExitOk);
    for (const char* word : {"--compare", "--port", "--type", "--report", "64"})
        EXPECT_NE(out.str().find(word), std::string::npos) << word;
}

TEST_F(Cli, ExitStatusTellsTheVerdict)
{
    Bytes wrong = image;
    // Flipping one byte at offset 123h yields exactly one difference, whose report line starts
    // with the address 0123H.
    wrong[0x123] ^= 0xFF;
    Answer(image);
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "mv"}), kit::kExitOk);
    EXPECT_EQ(LastLine(), "Данные сравнились");
    Answer(wrong);
    EXPECT_EQ(Run({"--compare", "--port=3", "--type=mv"}), kit::kExitFault);
    EXPECT_EQ(LastLine(), "Данные не сравнились");
    EXPECT_NE(out.str().find(std::string("0123H    ")), std::string::npos);
    line.onWrite = nullptr;
    // With no reply at all, the error text names 10416, showing the second attempt at the other
    // speed.
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "mv"}), kit::kExitLinkError);
    EXPECT_EQ(LastLine(), "Ошибка интерфейса с микроконтроллером");
    EXPECT_NE(err.str().find("10416"), std::string::npos);  // both attempts shown
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "pv"}), kit::kExitFileProblem);
    EXPECT_EQ(LastLine(), "Не найден файл Z7_PV20.051");
    EXPECT_NE(err.str().find(folder.string()), std::string::npos);
    // The three mv runs opened port 3; the pv run stopped at its missing file before opening
    // anything.
    EXPECT_EQ(opened, (std::vector<int>{3, 3, 3}));  // no port for a run without its file

    // A refused open is a link error that names the port.
    line.refuseOpen = true;
    EXPECT_EQ(Run({"--compare", "--port", "4", "--type", "mv"}), kit::kExitLinkError);
    EXPECT_NE(err.str().find("Порт COM 4 недоступен"), std::string::npos) << err.str();
}

TEST_F(Cli, SettingsGiveTheDefaultsAndTheReportIsSaved)
{
    // No --port or --type is given, so port 7 and mode 1 come from the settings; mode 1 selects
    // MV, as the successful MV answer shows.
    ASSERT_TRUE(settings.SetPort(7));
    ASSERT_TRUE(settings.SetMode(1));
    Answer(image);
    const auto saved = folder / "report.txt";
    EXPECT_EQ(Run({"--compare", "--report", saved.string()}), kit::kExitOk);
    EXPECT_EQ(opened, std::vector<int>{7});
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // "Данные сравнились" in Windows-1251, after an empty line, each line ending in CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 23),
              "\r\n\r\n\xC4\xE0\xED\xED\xFB\xE5 \xF1\xF0\xE0\xE2\xED\xE8\xEB\xE8\xF1\xFC\r\n");

    // The parent folder does not exist, so saving fails and gets its own exit status.
    EXPECT_EQ(Run({"--compare", "--report", (folder / "no-such-folder" / "r.txt").string()}),
              kit::kExitReportNotWritten);
    EXPECT_NE(err.str().find("Отчет не сохранен"), std::string::npos);
}

TEST_F(Cli, AModeThatNamesNoTypeAsksForTypeAndTouchesNoPort)
{
    // Mode 7 names no type; the run must stop as usage before printing anything or opening a port,
    // and an explicit --type overrides it.
    ASSERT_TRUE(settings.SetMode(7));
    EXPECT_EQ(Run({"--compare", "--port", "3"}), kit::kExitUsage);
    EXPECT_NE(err.str().find("Режим=7 не задает тип; укажите --type"), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(opened.empty());
    Answer(image);
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "mv"}), kit::kExitOk);
}

TEST_F(Cli, AReportThatWouldReplaceTheReferenceFileIsRefusedBeforeAnyTraffic)
{
    const auto reference = folder / "Z7_MV10K.051";
    // Windows lets only privileged users make symbolic links; there the hard
    // link stands for both.
    std::vector<fs::path> reports = {reference, folder / "." / "Z7_MV10K.051", folder / "twin.051"};
    // The plain path, a path through ".", the hard link and, when allowed, the symbolic link all
    // name the reference file and each must be refused.
    fs::create_hard_link(reference, folder / "twin.051");
    std::error_code no_symlinks;
    fs::create_symlink(reference, folder / "link.051", no_symlinks);
    if (!no_symlinks) reports.push_back(folder / "link.051");
    for (const auto& report : reports) {
        SCOPED_TRACE(report.string());
        EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "mv", "--report", report.string()}), kit::kExitUsage);
        EXPECT_NE(err.str().find("эталонный файл"), std::string::npos) << err.str();
    }
    // The other type's reference file is no place for a report either.
    std::ofstream(folder / "Z7_PV20.051", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 4096);
    // A report path that is the other type's reference file is refused as usage, the same as the
    // selected type's own file.
    EXPECT_EQ(Run({"--compare", "--type", "mv", "--report", (folder / "Z7_PV20.051").string()}), kit::kExitUsage);
    EXPECT_TRUE(opened.empty());
    // Unchanged sizes confirm neither reference file was overwritten.
    EXPECT_EQ(fs::file_size(reference), 4096u);
    EXPECT_EQ(fs::file_size(folder / "Z7_PV20.051"), 4096u);
}

TEST_F(Cli, ProgressShowsWhatIsKeptNotWhatArrived)
{
    std::ofstream(folder / "Z7_PV20.051", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 4096);
    // The stream runs on while the count is taken: 20000 bytes for a gauge of 16384.
    Bytes stream(20000);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = image[i % image.size()];
    line.Deliver(Bytes(stream.begin(), stream.begin() + 10000), 50);
    line.Deliver(Bytes(stream.begin() + 10000, stream.end()), 60);
    // The run is marked as a terminal, and the progress text is checked in err.
    EXPECT_EQ(Run({"--compare", "--port", "2", "--type", "pv"}, true), kit::kExitOk);
    EXPECT_NE(err.str().find("получено 16384 из 16384 байт (100 %)"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("получено 20000"), std::string::npos) << err.str();
}

TEST_F(Cli, InterruptEndsTheWait)
{
    std::ofstream(folder / "Z7_PV20.051", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 4096);
    // Ctrl+C while the peripheral processor's first byte is awaited: the flag
    // is seen at the next look at the line.
    const uint64_t start = clock.Now();
    // The flag is already set, so the first look at the line ends the wait; the virtual clock must
    // advance less than 20 ms and the port must be closed afterwards.
    interrupted = true;
    EXPECT_EQ(Run({"--compare", "--port", "2", "--type", "pv"}), kit::kExitInterrupted);
    EXPECT_EQ(LastLine(), "Сравнение прервано");
    EXPECT_LT(clock.Now() - start, 20u);
    EXPECT_FALSE(line.open);
}

}  // namespace
