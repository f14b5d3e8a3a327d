// Mcucheck: compares the program image of the register's peripheral or main
// processor, in the socket of the test rig, with its reference file. With
// --compare (see --help) it runs without windows.
#include <QApplication>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/widgets/Look.h"
#include "mcucheck/CPUMainUnit.h"
#include "mcucheck/CommandLine.h"
#include "mcucheck/LibUnit.h"
#include "mcucheck/McuSettings.h"
#include "mcucheck/NastrUnit.h"
#include "platform/console/Console.h"
#include "romcheck/report/ReportUnit.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt()
{
    interrupted = 1;
}

int CommandLineMain(const std::vector<std::string>& args)
{
    // A wait in poll() wakes at once on Ctrl+C (poll is never restarted).
    platform::InstallStopHandler(130, OnInterrupt);

    mcucheck::TProcessorLink link;
    mcucheck::McuSettings settings;
    std::error_code ec;
    mcucheck::CommandLineContext context{link,        settings,  std::filesystem::current_path(ec),
                                         std::cout,   std::cerr, platform::IsTerminal(platform::Stream::Err),
                                         &interrupted};
    return mcucheck::RunCommandLine(args, context);
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) return CommandLineMain(args);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mcucheck"));
    QApplication::setFont(common::WindowFont());
    QApplication::setWindowIcon(mcucheck::McucheckIcon());

    // The main window first (it opens the port); the others live, hidden,
    // until the program ends.
    mcucheck::TVCMainForm main;
    auto* nastr = new mcucheck::TNastrForm(main.Settings(), &main);
    auto* report = new romcheck::TReportForm(main.ReportLines(), &main);
    auto* aboutBox = mcucheck::NewAboutBox(&main);
    main.SetWindows(nastr, report, aboutBox);

    common::CentreOnScreen(main);
    main.show();
    return app.exec();
}
