// The main window: its layout and names, the result rows, the control locking
// seen from outside, closing during a run and the help command.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "diagbench/instruments/IndInstrUnit.h"
#include "diagbench/instruments/KeybInstrUnit.h"
#include "diagbench/instruments/PerifInstrUnit.h"
#include "diagbench/instruments/RamInstrUnit.h"
#include "diagbench/instruments/TimerInstrUnit.h"
#include "diagbench/shell/About.h"
#include "diagbench/shell/SetupUnit.h"
#include "tests/diagbench/shell/gui/GuiBench.h"

using namespace diagbench;
using namespace testkit;

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void startUpLeavesEverythingClosedAndUnread();
    void toolBarAndMenusCarryTheirNames();
    void rowsStackFromTheTopAgainAfterClearing();
    void aSingleTestWithoutLinkShowsNoLinkInRed();
    void duringARunOnlyTheMarkerIsEnabledAndItStartsNothing();
    void closingDuringARunStopsItThenCloses();
    void theLinkRowTellsWhyThereIsNoLink();
    void theScrollBarShowsOnlyWhenRowsOverflow();
    void aSettingsFileThatIsNotAPlainFileRunsWithDefaults();
    void theMenusShowTheirWindowsModally();
};

// Builds a fresh window and checks its start state. The window has a fixed size and no minimize or
// maximize button. It has no result rows, and its link is closed and set to port 1 at 9600 baud.
// No port has been opened, and reading the settings has not created the settings file.
void MainFormTest::startUpLeavesEverythingClosedAndUnread()
{
    GuiBench b;
    TMainForm& f = *b.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Diagbench ККМ ЗЕРНИК-7 v18, K"));
    QCOMPARE(f.pos(), QPoint(300, 259));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    // Together with the 19-pixel status bar checked below, this leaves 338 − 19 = 319 pixels for
    // the central widget.
    QCOMPARE(f.centralWidget()->height() + f.statusBar()->height(), 338);
    QCOMPARE(f.centralWidget()->width(), 559);
    QCOMPARE(f.statusBar()->height(), 19);
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.Rows().empty());
    QVERIFY(!f.Connection().IsOpen());
    QCOMPARE(f.Connection().PortNumber, 1);
    QCOMPARE(f.Connection().BaudRate, 9600);
    // The scripted line counts its opens, so zero shows that building the form never touches a
    // port.
    QCOMPARE(b.line.opens, 0);
    // The path is set even though the file does not exist yet: loading the defaults must not
    // create it.
    QVERIFY(!std::filesystem::exists(b.Ini()));
    QCOMPARE(f.Settings().Path(), b.Ini());
}

// Checks each tool button for its object name, its position, its 40×36 size, its icon, and a
// tooltip that doubles as the accessible name. It also checks each menu action for its name and
// text with no shortcut, and checks the three top-level menus in order.
void MainFormTest::toolBarAndMenusCarryTheirNames()
{
    GuiBench b;
    struct Def {
        const char* name;
        int x;
        const char* tip;
    };
    // The x offsets go up by the 40-pixel button width, but the step is 46 after GoAllButton and
    // before ClearScrollBoxButton. That leaves a 6-pixel gap around the middle group, e.g. 0 → 46
    // and 326 → 372.
    const Def defs[] = {
        {"GoAllButton", 0, "Запустить тестирование"},
        {"RSTestButton", 46, "Тест порта RS-232"},
        {"RamTestButton", 86, "Тест микросхемы ОЗУ"},
        {"RomTestButton", 126, "Тест микросхемы ПЗУ"},
        {"EmTestButton", 166, "Тест микросхемы электронного журнала (DD3)"},
        {"TimerTestButton", 206, "Тест микросхемы таймера (DD4)"},
        {"BfpTestButton", 246, "Тест связи с БФП"},
        {"IndTestButton", 286, "Тест индикатора"},
        {"SoundTestButton", 326, "Тест звукового сигнала"},
        {"ClearScrollBoxButton", 372, "Очистить окно программы"},
    };
    // Positions are measured from the first button, so the check does not depend on where the tool
    // bar itself sits in the window.
    const int x0 = b.Button("GoAllButton")->x();
    for (const auto& d : defs) {
        QToolButton* button = b.Button(d.name);
        // QVERIFY2 puts the missing object name into the failure message, so it shows which button
        // is missing.
        QVERIFY2(button, d.name);
        QCOMPARE(button->x() - x0, d.x);
        QCOMPARE(button->size(), QSize(40, 36));
        QCOMPARE(button->toolTip(), QString::fromUtf8(d.tip));
        // The accessible name is the same text as the tooltip, so a screen reader announces what a
        // sighted user sees on hover.
        QCOMPARE(button->accessibleName(), QString::fromUtf8(d.tip));
        QVERIFY(!button->icon().isNull());
    }
    QVERIFY(b.form->findChild<QWidget*>(QStringLiteral("Dock")));
    QVERIFY(b.form->findChild<QWidget*>(QStringLiteral("Toolbar")));
    QVERIFY(b.form->findChild<QScrollArea*>(QStringLiteral("ScrollBox")));

    const std::pair<const char*, const char*> items[] = {
        {"GoAllMM", "Запустить тестирование"},
        {"SetupMM", "Настройка"},
        {"ExitMM", "Выход"},
        {"KeybInstrMM", "Клавиатура"},
        {"IndInstrMM", "Индикатор"},
        {"TimerInstrMM", "Таймер"},
        {"ConnectorsInstrMM", "Разъемы"},
        {"RamInstrMM", "ОЗУ"},
        {"ContentsMM", "Содержание"},
        {"AboutMM", "О программе"},
    };
    for (const auto& [name, text] : items) {
        auto* action = b.form->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(action, name);
        QCOMPARE(action->text(), QString::fromUtf8(text));
        // None of the menu items may carry a keyboard shortcut.
        QVERIFY(action->shortcut().isEmpty());
    }
    QStringList menus;
    // Joining each object name and text as "name=text" checks both values and their order in one
    // comparison.
    for (QAction* a : b.form->menuBar()->actions()) menus << a->objectName() + "=" + a->text();
    QCOMPARE(menus, QStringList({"FileMM=Файл", "InstrumentsMM=Инструменты", "HelpMM=Справка"}));
}

// Each row is placed 40 pixels below the one before it, starting at 26: the rows are at 26, 66 and
// 106. Clearing deletes every row and its gauge widgets, so the next row starts at 26 again
// instead of continuing below.
void MainFormTest::rowsStackFromTheTopAgainAfterClearing()
{
    GuiBench b;
    // The window is shown first so that the row widgets have their real geometry and fonts when
    // they are compared.
    b.form->show();
    // Each button runs a single test on the bench's working scripted unit, so each click adds one
    // "Ok" row.
    for (const char* name : {"SoundTestButton", "BfpTestButton", "RamTestButton"}) b.Button(name)->click();
    const auto& rows = b.form->Rows();
    QCOMPARE(rows.size(), size_t(3));
    const int tops[] = {26, 66, 106};
    for (size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& r = rows[i];
        QCOMPARE(TMainForm::RowTop(r), tops[i]);
        QCOMPARE(r.gauge->geometry(), QRect(16, tops[i], 400, 17));
        // The caption's top is 16 pixels above its gauge, and the next check shows it ends before
        // the gauge starts.
        QCOMPARE(r.caption->pos(), QPoint(16, tops[i] - 16));
        QVERIFY2(r.caption->geometry().bottom() < r.gauge->y(), "caption stands above its gauge");
        // The result's x of 426 is the gauge's left edge (16), plus its width (400), plus a
        // 10-pixel gap. It is 3 pixels lower than the gauge top.
        QCOMPARE(r.result->pos(), QPoint(426, tops[i] + 3));
        // QRect::bottom() is top + height − 1, so the +1 lets the label reach at most one pixel
        // below the gauge.
        QVERIFY2(r.result->geometry().bottom() <= r.gauge->geometry().bottom() + 1, "result level with the gauge");
        QVERIFY(r.caption->font().bold() && r.result->font().bold());
        QCOMPARE(r.result->text(), QStringLiteral("Ok"));
        QCOMPARE(TextColour(r.result), QColor(0, 128, 0));
        // A screen reader reads each row's progress under its caption.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(r.gauge);
        QCOMPARE(a->role(), QAccessible::ProgressBar);
        QCOMPARE(a->text(QAccessible::Name), r.caption->text());
        // The gauge's accessible value equals its maximum, so a screen reader hears a finished
        // test, matching the 100 percent below.
        QCOMPARE(a->valueInterface()->currentValue().toInt(), r.gauge->Maximum());
        QCOMPARE(r.gauge->Percent(), 100);
    }
    // The third row belongs to the RAM test, which was clicked last, so rows follow click order.
    QCOMPARE(rows[2].caption->text(), QStringLiteral("Тест ОЗУ ..."));

    b.Button("ClearScrollBoxButton")->click();
    QVERIFY(b.form->Rows().empty());
    // Searching for "RowGauge" children shows that clearing leaves no gauge widget behind, not
    // just hidden ones.
    QVERIFY(b.form->findChildren<common::TGauge*>(QStringLiteral("RowGauge")).isEmpty());
    b.Button("SoundTestButton")->click();
    QCOMPARE(TMainForm::RowTop(b.form->Rows().at(0)), 26);
}

// Runs a single ROM test while the port refuses to open. The row shows the no-link text in pure
// red, and the controls are enabled again once the test ends.
void MainFormTest::aSingleTestWithoutLinkShowsNoLinkInRed()
{
    GuiBench b;
    b.line.refuseOpen = true;
    b.Button("RomTestButton")->click();
    QCOMPARE(b.form->Rows().size(), size_t(1));
    const QLabel* result = b.form->Rows()[0].result;
    QCOMPARE(result->text(), QStringLiteral("Нет связи с МК"));
    QCOMPARE(TextColour(result), QColor(255, 0, 0));
    QVERIFY(b.Button("GoAllButton")->isEnabled());
    // The first top-level menu is re-enabled, which shows that the test released the control lock.
    QVERIFY(b.form->menuBar()->actions().at(0)->isEnabled());
}

// Runs all the tests and looks inside the run. A zero-delay timer fires at the first point where
// the run processes events. There it records which tool buttons are enabled and whether every menu
// is enabled, then clicks each enabled button. Only the running RS-232 test's button stays
// enabled, and clicking it adds no row and opens no port.
void MainFormTest::duringARunOnlyTheMarkerIsEnabledAndItStartsNothing()
{
    GuiBench b;
    b.form->show();
    const auto toolButtons = b.form->findChild<QWidget*>(QStringLiteral("Toolbar"))->findChildren<QToolButton*>();
    QCOMPARE(toolButtons.size(), 10);
    QStringList enabledDuringRun;
    bool menusEnabled = true;
    // No event loop runs in the test itself, so the posted call is delivered only when the run
    // pumps events during its first test.
    QTimer::singleShot(0, b.form.get(), [&] {
        for (QToolButton* button : toolButtons)
            if (button->isEnabled()) enabledDuringRun << button->objectName();
        // menusEnabled ends false if any top-level menu was disabled at that moment.
        for (QAction* a : b.form->menuBar()->actions()) menusEnabled = menusEnabled && a->isEnabled();
        for (const auto& name : enabledDuringRun) b.Button(name.toLatin1().constData())->click();
    });
    b.Button("GoAllButton")->click();
    QCOMPARE(enabledDuringRun, QStringList{"RSTestButton"});
    QVERIFY(!menusEnabled);
    // Eight rows and a single port opening show that the click made during the run started
    // nothing.
    QCOMPARE(b.form->Rows().size(), size_t(8));
    QCOMPARE(b.line.opens, 1);
    // After the run, every button and menu is enabled again.
    for (QToolButton* button : toolButtons) QVERIFY(button->isEnabled());
    for (QAction* a : b.form->menuBar()->actions()) QVERIFY(a->isEnabled());

    // Screenshots are made only when SHELL_SCREENSHOT_DIR names a directory. A RAM test with a
    // refused port is added first, so the picture also shows a red row.
    if (const QByteArray dir = qgetenv("SHELL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        b.line.refuseOpen = true;
        b.Button("RamTestButton")->click();
        b.form->grab().save(QString::fromLocal8Bit(dir) + "/main-window.png");
        TAboutBox about(b.form.get());
        about.show();
        about.grab().save(QString::fromLocal8Bit(dir) + "/about-box.png");
    }
}

// Closes the window from inside the first test of a run. The run stops there and the window
// closes. Only the first row exists, and its result stays empty because no verdict is made up. The
// link and line are closed, and the runner is idle.
void MainFormTest::closingDuringARunStopsItThenCloses()
{
    GuiBench b;
    b.form->show();
    // The close request is delivered at the run's first event pump, which happens while the RS-232
    // test (the only row) is running.
    QTimer::singleShot(0, b.form.get(), [&] { b.form->close(); });
    b.Button("GoAllButton")->click();
    QVERIFY(!b.form->isVisible());
    QCOMPARE(b.form->Rows().size(), size_t(1));
    QCOMPARE(b.form->Rows()[0].result->text(), QString());
    QVERIFY(!b.form->Connection().IsOpen());
    // Both the form's link and the scripted line are checked, so the port is shown to be closed at
    // the line level too.
    QVERIFY(!b.line.open);
    QVERIFY(!b.form->Runner().Busy());
}

// When the port will not open, the RS-232 row shows the fault verdict. Its tooltip begins with the
// port name and carries the line's own error text, and it is exposed as the label's accessible
// description. A later successful run gets a clean row with no tooltip, so no reason is carried
// over.
void MainFormTest::theLinkRowTellsWhyThereIsNoLink()
{
    GuiBench b;
    b.line.refuseOpen = true;
    b.Button("RSTestButton")->click();
    const QLabel* result = b.form->Rows().at(0).result;
    QCOMPARE(result->text(), QStringLiteral("Неисправность"));
    QVERIFY2(result->toolTip().startsWith(QStringLiteral("COM1: ")), qPrintable(result->toolTip()));
    QVERIFY2(result->toolTip().contains(QStringLiteral("No such file")), qPrintable(result->toolTip()));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(result));
    // Screen reader users get the reason through the description, as sighted users get it through
    // the tooltip.
    QCOMPARE(a->text(QAccessible::Description), result->toolTip());

    b.line.refuseOpen = false;
    b.Button("RSTestButton")->click();
    QCOMPARE(b.form->Rows().at(1).result->text(), QStringLiteral("Ok"));
    QVERIFY(b.form->Rows().at(1).result->toolTip().isEmpty());
}

// The vertical scroll bar appears only when the rows are taller than the list, and it disappears
// again after clearing.
void MainFormTest::theScrollBarShowsOnlyWhenRowsOverflow()
{
    GuiBench b;
    b.form->show();
    const QScrollBar* bar = b.form->findChild<QScrollArea*>(QStringLiteral("ScrollBox"))->verticalScrollBar();
    QVERIFY(!bar->isVisible());
    // Six rows (the last gauge ends at 243) fit the list's 277 pixels; the seventh does not.
    for (int row = 1; row <= 7; ++row) {
        b.Button("BfpTestButton")->click();
        QCoreApplication::processEvents();  // the area shows or hides its bar from the event loop
        QCOMPARE(bar->isVisible(), row == 7);
    }
    b.Button("ClearScrollBoxButton")->click();
    QCoreApplication::processEvents();
    QVERIFY(!bar->isVisible());
}

// With a FIFO or an endless device in place of the settings file, a full run still finishes. It
// uses the defaults, gives eight "Ok" rows and shows no message box.
void MainFormTest::aSettingsFileThatIsNotAPlainFileRunsWithDefaults()
{
    for (const auto odd : {GuiBench::Odd::Fifo, GuiBench::Odd::EndlessDevice}) {
        GuiBench b;
        b.MakeOddIni(odd);
        b.Button("GoAllButton")->click();
        const auto& rows = b.form->Rows();
        // Name(odd) labels which odd file made the check fail.
        QVERIFY2(rows.size() == 8, GuiBench::Name(odd));
        // Port 1, checksum "0" (the scripted ROM sums to 0) and the К board.
        QCOMPARE(b.form->Connection().PortNumber, 1);
        for (const ResultRow& r : rows) QCOMPARE(r.result->text(), QStringLiteral("Ok"));
        QVERIFY(b.messages.empty());
    }
}

// Each menu item must open its dialog modally, and it must open the same dialog object each time.
// The dialogs are made up front and handed to the form with SetMenuWindow. Each item is triggered
// twice. A zero-delay timer catches the active modal widget, compares it with the prepared dialog
// and closes it.
void MainFormTest::theMenusShowTheirWindowsModally()
{
    GuiBench b;
    TMainForm& f = *b.form;
    auto& link = f.Connection();
    auto& settings = f.Settings();
    auto& clock = f.Clock();
    using Menu = TMainForm::MenuWindow;
    struct Item {
        const char* action;
        Menu window;
        // Each dialog is created with the form as its parent, so Qt deletes it together with the
        // form.
        QDialog* made;
        const char* caption;
    };
    const Item items[] = {
        {"SetupMM", Menu::Setup, new TSetupForm(link, settings, clock, &f), "Настройка"},
        {"KeybInstrMM", Menu::KeybInstr, new TKeybInstrForm(link, settings, clock, &f), "Тест клавиатуры"},
        {"IndInstrMM", Menu::IndInstr, new TIndInstrForm(link, settings, clock, &f), "Тест индикатора"},
        {"TimerInstrMM", Menu::TimerInstr, new TTimerInstrForm(link, settings, clock, &f), "Тест микросхемы таймера"},
        {"ConnectorsInstrMM", Menu::ConnectorsInstr, new TPerifInstrForm(link, settings, clock, &f),
         "Тест разъемов периферийных устройств"},
        {"RamInstrMM", Menu::RamInstr, new TRamInstrForm(link, settings, clock, &f), "Инструментальный тест ОЗУ"},
        {"AboutMM", Menu::About, new TAboutBox(&f), "О программе"},
    };
    for (const Item& item : items) f.SetMenuWindow(item.window, item.made);
    f.show();
    for (const Item& item : items) {
        QString shown;
        QWidget* first = nullptr;
        for (int showing = 0; showing < 2; ++showing) {
            // The timer is posted before the trigger, so it fires inside the dialog's modal loop.
            // If no modal widget is active, shown stays empty and the caption comparison below
            // fails.
            QTimer::singleShot(0, &f, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) return;
                shown = modal->windowTitle();
                if (!first) first = modal;
                QCOMPARE(modal, first);  // the same object every time
                QCOMPARE(modal, item.made);
                // Closing the modal dialog ends its loop, so trigger() returns and the next pass
                // can start.
                modal->close();
            });
            f.findChild<QAction*>(QString::fromLatin1(item.action))->trigger();
        }
        QCOMPARE(shown, QString::fromUtf8(item.caption));
    }
    // Opening the dialogs alone must not open the link.
    QVERIFY(!link.IsOpen());
}

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
