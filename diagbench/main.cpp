// Diagbench: fault finding in the control unit of the ЗЕРНИК-7 cash register.
#include <QApplication>

#include "common/widgets/Look.h"
#include "diagbench/instruments/IndInstrUnit.h"
#include "diagbench/instruments/KeybInstrUnit.h"
#include "diagbench/instruments/PerifInstrUnit.h"
#include "diagbench/instruments/RamInstrUnit.h"
#include "diagbench/instruments/TimerInstrUnit.h"
#include "diagbench/shell/About.h"
#include "diagbench/shell/MainUnit.h"
#include "diagbench/shell/Pictures.h"
#include "diagbench/shell/SetupUnit.h"

using namespace diagbench;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Diagbench"));
    QApplication::setFont(common::WindowFont());
    QApplication::setWindowIcon(ProgramIcon());

    // The windows in their start-up order; the first is the main window. Each
    // lives until the program ends and keeps its state between showings.
    TMainForm main;
    auto& link = main.Connection();
    auto& settings = main.Settings();
    auto& clock = main.Clock();
    auto* setup = new TSetupForm(link, settings, clock, &main);
    auto* ind = new TIndInstrForm(link, settings, clock, &main);
    auto* keyb = new TKeybInstrForm(link, settings, clock, &main);
    auto* timer = new TTimerInstrForm(link, settings, clock, &main);
    auto* perif = new TPerifInstrForm(link, settings, clock, &main);
    auto* ram = new TRamInstrForm(link, settings, clock, &main);
    auto* about = new TAboutBox(&main);
    main.SetWindows(setup, ind, keyb, timer, perif, ram, about);

    main.show();
    return app.exec();
}
