// The command-line mode: arguments, exit statuses, the printed and saved report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "mcucheck/CommandLine.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace mcucheck;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937 rng(5);
        for (auto& b : image) b = static_cast<uint8_t>(rng());
        std::ofstream(folder / "Z7_MV10K.051", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), 4096);
    }
    void Answer(const Bytes& bytes)
    {
        line.onWrite = [bytes](testkit::ScriptedLine& l, const Bytes& written) {
            if (written == Bytes{0xAA}) l.Deliver(bytes, 2, 1);
        };
    }
    int Run(std::vector<std::string> args)
    {
        out.str("");
        err.str("");
        CommandLineContext c{link, settings, folder, out, err, false, &interrupted};
        return RunCommandLine(args, c);
    }
    std::string LastLine() const
    {
        std::string text = out.str(), last;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) last = l;
        return last;
    }

    testkit::ScratchDir scratch{"mcucheck-cli"};
    fs::path folder = scratch.Path();
    Bytes image = Bytes(4096);
    testkit::VirtualClock clock;
    testkit::ScriptedLine line{clock};
    std::vector<int> opened;
    TProcessorLink link{[this](int n, std::string& e) {
                            opened.push_back(n);
                            return line.Open(n, e);
                        },
                        clock};
    McuSettings settings{folder / "Mcucheck.ini"};
    std::ostringstream out, err;
    volatile std::sig_atomic_t interrupted = 0;
};

TEST_F(Cli, BadUsageAndHelp)
{
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"--bogus"},
                                                                  {"--compare", "--port", "9"},
                                                                  {"--compare", "--port"},
                                                                  {"--compare", "--type", "xv"},
                                                                  {"--compare", "--report"},
                                                                  {"--port", "3"}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        EXPECT_EQ(Run(args), kExitUsage);
        EXPECT_NE(err.str().find("--help"), std::string::npos);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Run({"--help"}), kExitEqual);
    for (const char* word : {"--compare", "--port", "--type", "--report", "64"})
        EXPECT_NE(out.str().find(word), std::string::npos) << word;
}

TEST_F(Cli, ExitStatusTellsTheVerdict)
{
    Bytes wrong = image;
    wrong[0x123] ^= 0xFF;
    Answer(image);
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "mv"}), kExitEqual);
    EXPECT_EQ(LastLine(), "Данные сравнились");
    Answer(wrong);
    EXPECT_EQ(Run({"--compare", "--port=3", "--type=mv"}), kExitDifferent);
    EXPECT_EQ(LastLine(), "Данные не сравнились");
    EXPECT_NE(out.str().find(std::string("0123H    ")), std::string::npos);
    line.onWrite = nullptr;
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "mv"}), kExitLinkError);
    EXPECT_EQ(LastLine(), "Ошибка интерфейса с микроконтроллером");
    EXPECT_NE(err.str().find("10416"), std::string::npos);  // both attempts shown
    EXPECT_EQ(Run({"--compare", "--port", "3", "--type", "pv"}), kExitFileProblem);
    EXPECT_EQ(LastLine(), "Не найден файл Z7_PV20.051");
    EXPECT_NE(err.str().find(folder.string()), std::string::npos);
    EXPECT_EQ(opened, (std::vector<int>{3, 3, 3}));  // no port for a run without its file

    line.refuseOpen = true;
    EXPECT_EQ(Run({"--compare", "--port", "4", "--type", "mv"}), kExitLinkError);
    EXPECT_NE(err.str().find("Порт COM 4 недоступен"), std::string::npos) << err.str();
}

TEST_F(Cli, SettingsGiveTheDefaultsAndTheReportIsSaved)
{
    ASSERT_TRUE(settings.SetPort(7));
    ASSERT_TRUE(settings.SetMode(1));
    Answer(image);
    const auto saved = folder / "report.txt";
    EXPECT_EQ(Run({"--compare", "--report", saved.string()}), kExitEqual);
    EXPECT_EQ(opened, std::vector<int>{7});
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // "Данные сравнились" in Windows-1251, after an empty line, each line ending in CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 23),
              "\r\n\r\n\xC4\xE0\xED\xED\xFB\xE5 \xF1\xF0\xE0\xE2\xED\xE8\xEB\xE8\xF1\xFC\r\n");

    EXPECT_EQ(Run({"--compare", "--report", (folder / "no-such-folder" / "r.txt").string()}), kExitReportNotSaved);
    EXPECT_NE(err.str().find("Отчет не сохранен"), std::string::npos);
}

TEST_F(Cli, InterruptEndsTheWait)
{
    std::ofstream(folder / "Z7_PV20.051", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 4096);
    // Ctrl+C while the peripheral processor's first byte is awaited: the flag
    // is seen at the next look at the line.
    const uint64_t start = clock.Now();
    interrupted = 1;
    EXPECT_EQ(Run({"--compare", "--port", "2", "--type", "pv"}), kExitInterrupted);
    EXPECT_EQ(LastLine(), "Сравнение прервано");
    EXPECT_LT(clock.Now() - start, 20u);
    EXPECT_FALSE(line.open);
}

}  // namespace
