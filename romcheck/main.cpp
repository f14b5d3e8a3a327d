// Romcheck: compares the memory of a ЗЕРНИК-7K cash register with the
// reference image of its firmware version. With --compare (see --help) it
// runs without windows.
#include <QApplication>
#include <string>
#include <vector>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ReportUnit.h"
#include "common/widgets/Look.h"
#include "romcheck/cli/CommandLine.h"
#include "romcheck/shell/NastrUnit.h"
#include "romcheck/shell/VCMainUnit.h"

using namespace romcheck;

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (WantsCommandLine(args)) return CommandLineMain(args);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Romcheck"));
    QApplication::setFont(common::WindowFont());
    QApplication::setWindowIcon(RomcheckIcon());

    // The main window first; the others live, hidden, until the program ends.
    TVCMainForm main;
    auto* nastr = new TNastrForm(main.Settings(), &main);
    auto* report = new common::TReportForm(main.ReportLines(), &main);
    common::AboutTexts about;
    about.icon = RomcheckIcon();
    auto* aboutBox = new common::TAboutBox(about, &main);
    main.SetWindows(nastr, report, aboutBox);

    // The port is opened and checked as soon as the window is on screen.
    main.show();
    common::CentreOnScreen(main);  // the dialogs open centred over it
    return app.exec();
}
