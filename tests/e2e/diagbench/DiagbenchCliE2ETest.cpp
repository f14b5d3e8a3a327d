// End to end: "Diagbench --run-all" as a child process, the way a bench script
// runs it, beside the window's run-all on the same kkmsim unit. Both read the
// same Benchset.ini and must give the same verdicts; the child's exit status
// says how the run ended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/files/AppDir.h"
#include "tests/support/KkmsimProcess.h"

using namespace diagbench;

namespace {

constexpr const char* kHealthyRomChecksum = "4B4A";  // kkmsim's generated image

struct Child {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
};

// Runs the program with args, collecting its standard output.
Child RunChild(const std::string& program, std::vector<std::string> args)
{
    Child child;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return child;
    args.insert(args.begin(), program);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        child.out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) child.status = WEXITSTATUS(status);
    return child;
}

// A program folder of its own for the child: a copy of Diagbench, its
// Benchset.ini, and ports/ leading to the folder where kkmsim serves "COM n".
class ProgramFolder {
public:
    ProgramFolder()
    {
        const auto bin = platform::AppDir().parent_path();
        folder_ = bin.parent_path() / ("diagbench-cli-e2e-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::error_code ec;
        std::filesystem::create_hard_link(DIAGBENCH_PATH, Program(), ec);
        if (ec) std::filesystem::copy_file(DIAGBENCH_PATH, Program());
        std::filesystem::create_directory_symlink(bin / "ports", folder_ / "ports");
    }
    ~ProgramFolder() { std::filesystem::remove_all(folder_); }
    const std::filesystem::path& Path() const { return folder_; }
    std::string Program() const { return (folder_ / "Diagbench").string(); }

private:
    std::filesystem::path folder_;
};

std::vector<std::string> ReportVerdicts(const std::filesystem::path& report)
{
    std::ifstream in(report);
    std::vector<std::string> verdicts;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("%  ");
        if (line.rfind("Тест ", 0) == 0 && at != std::string::npos) verdicts.push_back(line.substr(at + 3));
    }
    return verdicts;
}

class CommandLineRun : public ::testing::Test {
protected:
    void Start(int com, std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--fast", "--journal-time", "1"});
        sim = std::make_unique<testsupport::KkmsimProcess>(KKMSIM_PATH,
                                                           testsupport::KkmsimProcess::ServingCom(com, options));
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
    Child CommandLineVerdicts(std::vector<std::string>& verdicts)
    {
        const auto report = folder.Path() / "отчёт.txt";
        Child child = RunChild(folder.Program(), {"--run-all", "--report", report.string()});
        verdicts = ReportVerdicts(report);
        return child;
    }

    ProgramFolder folder;
    std::unique_ptr<testsupport::KkmsimProcess> sim;
};

const std::vector<std::string> kEightOks(8, "Ok");

TEST_F(CommandLineRun, AHealthyUnitGivesTheWindowsVerdictsAndExitZero)
{
    Start(71, {});
    std::vector<std::string> verdicts;
    const Child child = CommandLineVerdicts(verdicts);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_EQ(verdicts, kEightOks) << child.out;
    EXPECT_NE(child.out.find("Итог: все тесты — «Ok»"), std::string::npos) << child.out;
    EXPECT_EQ(WindowVerdicts(), verdicts);
}

TEST_F(CommandLineRun, AStoppedClockGivesTheWindowsVerdictsAndExitOne)
{
    Start(72, {"--clock", "stopped"});
    std::vector<std::string> verdicts;
    const Child child = CommandLineVerdicts(verdicts);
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
    const Child none = RunChild(folder.Program(), {"--run-all", "--port", "97"});
    EXPECT_EQ(none.status, 2) << none.out;
    EXPECT_NE(none.out.find("Тест RS232 ..."), std::string::npos);
    EXPECT_NE(none.out.find("Неисправность"), std::string::npos);
    EXPECT_EQ(none.out.find("Тест ОЗУ"), std::string::npos);

    EXPECT_EQ(RunChild(folder.Program(), {"--run-all", "--model", "5"}).status, 64);
    const Child help = RunChild(folder.Program(), {"--help"});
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
