// Diagbench: fault finding in the control unit of the ЗЕРНИК-7 cash register.
//
// The composition root: the one place that knows every window. The main
// window owns the program-wide connection, settings file and clock; the other
// windows borrow them and are handed to the main window, which shows them
// from its menus.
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
    using Menu = TMainForm::MenuWindow;
    main.SetMenuWindow(Menu::Setup, new TSetupForm(link, settings, clock, &main));
    main.SetMenuWindow(Menu::IndInstr, new TIndInstrForm(link, settings, clock, &main));
    main.SetMenuWindow(Menu::KeybInstr, new TKeybInstrForm(link, settings, clock, &main));
    main.SetMenuWindow(Menu::TimerInstr, new TTimerInstrForm(link, settings, clock, &main));
    main.SetMenuWindow(Menu::ConnectorsInstr, new TPerifInstrForm(link, settings, clock, &main));
    main.SetMenuWindow(Menu::RamInstr, new TRamInstrForm(link, settings, clock, &main));
    main.SetMenuWindow(Menu::About, new TAboutBox(&main));

    main.show();
    return app.exec();
}
