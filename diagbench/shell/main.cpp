// Diagbench: fault finding in the control unit of the ЗЕРНИК-7 cash register.
#include <QApplication>

#include "About.h"
#include "IndInstrUnit.h"
#include "KeybInstrUnit.h"
#include "MainUnit.h"
#include "PerifInstrUnit.h"
#include "RamInstrUnit.h"
#include "SetupUnit.h"
#include "ShellLook.h"
#include "TimerInstrUnit.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Diagbench"));
    QApplication::setFont(ShellFont());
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
