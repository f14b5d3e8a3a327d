// Diagbench's window on Windows: the run-all from its tool-bar button against
// kkmsim on a COM port (scripts/windows maps Wine's COMn onto kkmsim's
// pseudo-terminal and names it in ZERNIK7_KKMSIM_COM; without it the test
// skips). The eight rows must end "Ok", as on Linux.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagbench/settings/BenchSettings.h"
#include "diagbench/shell/MainUnit.h"
#include "platform/time/Clock.h"
#include "tests/support/ScratchDir.h"

using namespace diagbench;

namespace {

int KkmsimPort()
{
    const char* value = std::getenv("ZERNIK7_KKMSIM_COM");
    return value ? std::atoi(value) : 0;
}

TEST(WindowsWindow, RunAllFromTheToolBarEndsWithEightOks)
{
    if (KkmsimPort() == 0) GTEST_SKIP() << "no kkmsim on a COM port (ZERNIK7_KKMSIM_COM)";
    testkit::ScratchDir folder("diagbench-window");
    // kkmsim's generated ROM image sums to 4B4A.
    ASSERT_TRUE(BenchSettings(folder.Path() / BenchSettings::kFileName).Store(KkmsimPort(), "4B4A", kModelK).ok());

    TMainForm form(nullptr, platform::SystemClock(), folder.Path());
    form.show();
    auto* goAll = form.findChild<QToolButton*>(QStringLiteral("GoAllButton"));
    ASSERT_NE(goAll, nullptr);
    goAll->click();

    std::vector<std::string> verdicts;
    for (const ResultRow& row : form.Rows()) verdicts.push_back(row.result->text().toStdString());
    EXPECT_EQ(verdicts, std::vector<std::string>(8, "Ok"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
