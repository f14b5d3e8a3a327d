// Mcucheck: compares the program image of the register's peripheral or main
// processor, in the socket of the test rig, with its reference file. With
// --compare (see --help) it runs without windows.
#include <QApplication>
#include <string>
#include <vector>

#include "common/comparer/ReportUnit.h"
#include "common/widgets/Look.h"
#include "mcucheck/cli/CommandLine.h"
#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/McuSettings.h"
#include "mcucheck/shell/CPUMainUnit.h"
#include "mcucheck/shell/NastrUnit.h"

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (mcucheck::WantsCommandLine(args)) return mcucheck::CommandLineMain(args);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mcucheck"));
    QApplication::setFont(common::WindowFont());
    QApplication::setWindowIcon(mcucheck::McucheckIcon());

    // The main window first (it opens the port); the others live, hidden,
    // until the program ends.
    mcucheck::TVCMainForm main;
    auto* nastr = new mcucheck::TNastrForm(main.Settings(), &main);
    auto* report = new common::TReportForm(main.ReportLines(), &main);
    auto* aboutBox = mcucheck::NewAboutBox(&main);
    main.SetWindows(nastr, report, aboutBox);

    common::CentreOnScreen(main);
    main.show();
    return app.exec();
}
