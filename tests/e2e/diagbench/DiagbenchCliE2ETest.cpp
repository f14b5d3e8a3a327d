// End to end: "Diagbench --run-all" as a child process, the way a bench script
// runs it, beside the window's run-all on the same kkmsim unit. Both read the
// same Benchset.ini and must give the same verdicts; the child's exit status
// says how the run ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagbench/settings/BenchSettings.h"
#include "diagbench/shell/MainUnit.h"
#include "tests/e2e/diagbench/ChildProgram.h"
#include "tests/support/KkmsimProcess.h"

using namespace diagbench;
using namespace testkit;

namespace {

constexpr const char* kHealthyRomChecksum = "4B4A";  // kkmsim's generated image

std::vector<std::string> ReportVerdicts(const std::filesystem::path& report)
{
    std::ifstream in(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return RowVerdicts(lines);
}

class CommandLineRun : public ::testing::Test {
protected:
    void Start(int com, std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--fast", "--journal-time", "1"});
        sim = std::make_unique<testkit::KkmsimProcess>(KKMSIM_PATH, testkit::KkmsimProcess::ServingCom(com, options));
        ASSERT_TRUE(sim->Serving()) << sim->FirstLine();
        BenchSettings settings(folder.Path() / BenchSettings::kFileName);
        ASSERT_TRUE(settings.Store(com, kHealthyRomChecksum, kModelK).ok());
    }

    // The window's run-all, from its tool-bar button, on the same settings file.
    std::vector<std::string> WindowVerdicts()
    {
        TMainForm form(nullptr, platform::SystemClock(), folder.Path());
        form.findChild<QToolButton*>(QStringLiteral("GoAllButton"))->click();
        std::vector<std::string> verdicts;
        for (const ResultRow& row : form.Rows()) verdicts.push_back(row.result->text().toStdString());
        return verdicts;
    }

    // The same diagnosis from the command line, with a report.
    Finished CommandLineVerdicts(std::vector<std::string>& verdicts)
    {
        const auto report = folder.Path() / "отчёт.txt";
        Finished child = RunChild(folder.Program(), {"--run-all", "--report", report.string()});
        verdicts = ReportVerdicts(report);
        return child;
    }

    ProgramFolder folder{"diagbench-cli-e2e"};
    std::unique_ptr<testkit::KkmsimProcess> sim;
};

const std::vector<std::string> kEightOks(8, "Ok");

TEST_F(CommandLineRun, AHealthyUnitGivesTheWindowsVerdictsAndExitZero)
{
    Start(71, {});
    std::vector<std::string> verdicts;
    const Finished child = CommandLineVerdicts(verdicts);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(verdicts, kEightOks) << child.out;
    EXPECT_NE(child.out.find("Итог: все тесты — «Ok»"), std::string::npos) << child.out;
    EXPECT_EQ(WindowVerdicts(), verdicts);
}

TEST_F(CommandLineRun, AStoppedClockGivesTheWindowsVerdictsAndExitOne)
{
    Start(72, {"--clock", "stopped"});
    std::vector<std::string> verdicts;
    const Finished child = CommandLineVerdicts(verdicts);
    EXPECT_EQ(child.status, 1) << child.out;
    std::vector<std::string> expected = kEightOks;
    expected[4] = "Неисправность";  // the clock chip DD4
    EXPECT_EQ(verdicts, expected) << child.out;
    EXPECT_EQ(WindowVerdicts(), verdicts);
}

TEST_F(CommandLineRun, NoUnitGivesExitTwoAndBadUsageExit64)
{
    // A port that leads nowhere: the link test's row only.
    BenchSettings(folder.Path() / BenchSettings::kFileName).Store(1, "0", kModelK).ok();
    const Finished none = RunChild(folder.Program(), {"--run-all", "--port", "97"});
    EXPECT_EQ(none.status, 2) << none.out;
    EXPECT_NE(none.out.find("Тест RS232 ..."), std::string::npos);
    EXPECT_NE(none.out.find("Неисправность"), std::string::npos);
    EXPECT_EQ(none.out.find("Тест ОЗУ"), std::string::npos);

    EXPECT_EQ(RunChild(folder.Program(), {"--run-all", "--model", "5"}).status, 64);
    const Finished help = RunChild(folder.Program(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--run-all"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv)
{
    // The window of the comparison run needs no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
