// The keyboard, connector and RAM instrument windows offscreen, on the fake
// board: names and looks that tests and assistive technology find them by,
// the wiring of their buttons and keys, and the close box during an operation.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "common/widgets/Gauge.h"
#include "diagbench/instruments/ConnectorDrawing.h"
#include "diagbench/instruments/KeybInstrUnit.h"
#include "diagbench/instruments/KeyboardLayout.h"
#include "diagbench/instruments/PerifInstrUnit.h"
#include "diagbench/instruments/RamInstrUnit.h"
#include "tests/diagbench/instruments/FormKit.h"
#include "tests/diagbench/instruments/InstrumentBench.h"

using namespace diagbench;
using namespace testkit;

namespace {

// Builds the form under test from the bench's link, settings and clock, and replaces its message
// hook with one that only records the text. A test can then assert that no message box was raised
// instead of blocking on a modal dialog.
template <typename Form>
struct FormBench : InstrumentBench {
    // Base classes are built before members, so link, settings and clock from InstrumentBench
    // already exist when form is constructed from them.
    FormBench() : form(link, settings, clock)
    {
        // Only the message text is kept; the parent widget, icon and title arguments are dropped.
        form.message = [this](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
            messages.push_back(text);
        };
    }
    // Runs action on the window's own event loop at the next pumping of events.
    void Later(std::function<void()> action)
    {
        // A queued connection posts the call instead of running it now. Code inside a board
        // command callback can therefore schedule a close or a click that runs the next time the
        // form's running operation pumps events. It does not re-enter the form in the middle of a
        // command.
        QMetaObject::invokeMethod(&form, std::move(action), Qt::QueuedConnection);
    }
    Form form;
    std::vector<QString> messages;
};

// Returns the accessible Description of a widget, or an empty string when Qt gives no accessible
// interface for it. The key panels report "нажата" or "отпущена" through it.
QString Description(QWidget* widget)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Description) : QString();
}

QString Q(std::string_view s)
{
    // The explicit size is passed, so a string_view that is not null-terminated converts
    // correctly.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

class IoInstrumentFormsTest : public QObject {
    Q_OBJECT
private slots:
    // Sets the font before any form exists, so every geometry compared below is laid out with
    // common::WindowFont().
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void keyboardHasEveryKeyAndLedWhereTheTableSays();
    void keyboardShowsAKeyPressedOnceAndGivesItsColourBack();
    void keyboardScanShowsAHeldKeyAndTheCloseBoxStopsItFirst();
    void connectorFunctionKeysStepTheirLineAndAreIgnoredInAutomaticMode();
    void connectorMarksStartWhiteExceptPrnImp();
    void ramListsADeadChipAndGivesTheRedVerdict();
    void ramHealthyRunIsGreenAndTheCloseBoxStopsARun();
    void theThreeWindowsOpenInTheMiddleOfTheScreen();
    void keyboardToolBarDraggedOffFloats();
};

// Walks the whole kKeys table, finding each key's panel and label by object name. For each key it
// checks geometry, caption, accessible name and idle colour. It then checks each LED's position
// and the toolbar buttons' initial enabled state.
void IoInstrumentFormsTest::keyboardHasEveryKeyAndLedWhereTheTableSays()
{
    FormBench<TKeybInstrForm> b;
    QCOMPARE(b.form.windowTitle(), QStringLiteral("Тест клавиатуры"));
    for (const KeyInfo& key : kKeys) {
        auto* panel = b.form.findChild<QFrame*>(Q(key.name) + "_Panel");
        auto* label = b.form.findChild<QLabel*>(Q(key.name) + "_Label");
        // QVERIFY2 stops the test and names the key when either child is missing, before the
        // pointers are dereferenced below.
        QVERIFY2(panel && label, key.name.data());
        QCOMPARE(panel->geometry(), QRect(key.x, key.y, key.width, key.height));
        QCOMPARE(label->text(), Q(key.caption));
        QCOMPARE(panel->accessibleName(), "Клавиша " + Q(key.caption));
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(key.colour.r, key.colour.g, key.colour.b));
    }
    for (int i = 0; i < kLedCount; ++i) {
        // LED object names are one-based: index 0 is Led1_Panel, with x from kLedX[0]. Every LED
        // shares y 8 and a 17×9 size.
        auto* led = b.form.findChild<QFrame*>(QStringLiteral("Led%1_Panel").arg(i + 1));
        QVERIFY(led);
        QCOMPARE(led->geometry(), QRect(kLedX[i], 8, 17, 9));
    }
    QVERIFY(b.form.StartButton->isEnabled() && b.form.ExitButton->isEnabled());
    QVERIFY(!b.form.StopButton->isEnabled());
    QCOMPARE(b.form.StartButton->toolTip(), QStringLiteral("Запустить"));
}

void IoInstrumentFormsTest::keyboardShowsAKeyPressedOnceAndGivesItsColourBack()
{
    FormBench<TKeybInstrForm> b;
    auto* panel = b.form.findChild<QFrame*>("bKZ_Panel");
    auto* label = b.form.findChild<QLabel*>("bKZ_Label");
    const QPoint home = label->pos();
    b.form.PressKey("bKZ");
    b.form.PressKey("bKZ");
    // Two presses shift the label only once, to home − (2,2) and not home − (4,4), so a repeated
    // press leaves the shown state as it was.
    QCOMPARE(label->pos(), home - QPoint(2, 2));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(panel->frameShape(), QFrame::NoFrame);
    QCOMPARE(Description(panel), QStringLiteral("нажата"));
    QVERIFY(b.form.KeyShownPressed("bKZ"));
    b.form.UnPressKey("bKZ");
    b.form.UnPressKey("bKZ");
    // Two releases return the label exactly to home and not past it.
    QCOMPARE(label->pos(), home);
    // Released, the panel gets back its idle colour, which for bKZ is 255,0,0.
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(255, 0, 0));
    QCOMPARE(Description(panel), QStringLiteral("отпущена"));
    // An empty name and an unknown name must be ignored. The only check is that the form survives
    // both calls.
    b.form.PressKey("");
    b.form.PressKey("bNoSuchKey");
}

void IoInstrumentFormsTest::keyboardScanShowsAHeldKeyAndTheCloseBoxStopsItFirst()
{
    FormBench<TKeybInstrForm> b;
    CountingSound sound;
    b.form.UseSound(sound);
    // The key at column 1, bit 5 is held; the scan shows it on panel b5.
    b.board.keys = {{1, 5}};
    b.form.show();
    int commands = 0;
    bool pressedSeen = false, stopEnabled = false;
    b.board.onCommand = [&](const std::string&) {
        // One initial write, ten commands per five-column pass and one LED write give 1 + 10 + 1 +
        // 10 = 22 commands for two passes. The 25th command therefore falls inside the third pass.
        if (++commands != 25) return;  // two passes and more
        auto* panel = b.form.findChild<QFrame*>("b5_Panel");
        pressedSeen = Description(panel) == QStringLiteral("нажата");
        stopEnabled = b.form.StopButton->isEnabled() && !b.form.ExitButton->isEnabled();
        // The close is queued, not called here, so it arrives through the events the scan pumps.
        // This checks that the close box stops the scan before the window hides.
        b.Later([&] { b.form.close(); });
    };
    // click() returns only after the scan has ended, because the queued close is handled inside
    // the scan's own event pumping. Every check below therefore sees the final state.
    b.form.StartButton->click();
    QVERIFY(pressedSeen);
    QVERIFY(stopEnabled);
    QVERIFY(!b.form.isVisible());
    QVERIFY(!b.form.Scanning());
    QVERIFY(!b.link.IsOpen());
    // The held key sounds once per pass, so two full passes give at least two tones.
    QVERIFY(sound.tones >= 2);
    QVERIFY(b.form.StartButton->isEnabled());
    // No message text was recorded, so the stop is not treated as a lost link.
    QVERIFY(b.messages.empty());
    // Shown again, it starts with every key released.
    b.form.show();
    QVERIFY(!b.form.KeyShownPressed("b5"));
}

void IoInstrumentFormsTest::connectorFunctionKeysStepTheirLineAndAreIgnoredInAutomaticMode()
{
    FormBench<TPerifInstrForm> b;
    b.form.show();
    // The third manual button's caption pairs F3 with its line, so F3 steps that line.
    QCOMPARE(b.form.ManualButtons[2]->text(), QStringLiteral("F3    B_PRN"));
    QTest::keyClick(b.form.ManualButtons[0], Qt::Key_F3);  // the key reaches the window, not the focused button
    // A manual step reads the pin first, then writes it according to what it read; here that is a
    // CLR after a high reading.
    QCOMPARE(b.board.log, (std::vector<std::string>{"PIN 3.3", "CLR 3.3"}));  // it read high
    QTest::keyClick(&b.form, Qt::Key_Space);                                  // consumed: nothing happens
    QCOMPARE(b.board.log.size(), size_t(2));

    b.board.log.clear();
    int steps = 0;
    QString runningCaption;
    bool othersDisabled = false;
    b.board.onCommand = [&](const std::string& command) {
        // rfind(..., 0) is a prefix test, so only "W C000" commands count. On the second such step
        // the test samples the buttons, then queues F3 and the Stop click.
        if (command.rfind("W C000", 0) != 0 || ++steps != 2) return;
        runningCaption = b.form.AutoButtons[0]->text();
        othersDisabled = !b.form.ManualButtons[2]->isEnabled() && !b.form.AutoButtons[1]->isEnabled() &&
                         b.form.AutoButtons[0]->isEnabled();
        b.Later([&] {
            QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
            // sendEvent delivers F3 straight to the form while automatic mode runs. The PIN check
            // below shows that it started no manual step.
            QApplication::sendEvent(&b.form, &f3);
            b.form.AutoButtons[0]->click();  // "Стоп"
        });
    };
    b.form.AutoButtons[0]->click();
    QCOMPARE(runningCaption, QStringLiteral("Стоп"));
    QVERIFY(othersDisabled);
    // Only returns the logged commands that start with the prefix. An empty result means F3 sent
    // no pin read during automatic mode.
    QVERIFY(b.board.Only("PIN").empty());
    QCOMPARE(b.board.log.size(), size_t(3));  // one more step after Stop
    QCOMPARE(b.line.opens, 2);                // F3's step and the automatic mode's
    QCOMPARE(b.form.AutoButtons[0]->text(), QStringLiteral("Автомат"));
    QVERIFY(b.form.ManualButtons[2]->isEnabled());
    QVERIFY(!b.link.IsOpen());
}

void IoInstrumentFormsTest::connectorMarksStartWhiteExceptPrnImp()
{
    FormBench<TPerifInstrForm> b;
    const auto marks = b.form.findChildren<StateMark*>();
    QCOMPARE(marks.size(), 19);
    // Red() must be true for PrnImp_Led and false for each of the other 18 marks.
    for (StateMark* mark : marks) QCOMPARE(mark->Red(), mark->objectName() == "PrnImp_Led");
    QCOMPARE(b.form.findChild<StateMark*>("Case_Led")->geometry(), QRect(603, 254, 8, 4));
    // The close box during an automatic mode stops it and then closes.
    b.form.show();
    int steps = 0;
    b.board.onCommand = [&](const std::string&) {
        // On the second board command a close is queued, arriving while automatic mode 9 is still
        // stepping.
        if (++steps == 2) b.Later([&] { b.form.close(); });
    };
    b.form.AutoButtons[9]->click();
    QVERIFY(!b.form.isVisible());
    QVERIFY(!b.form.AutomaticRunning());
    // Three writes: the close is queued during the second, one more step runs, and the mode ends
    // before the window closes.
    QCOMPARE(b.board.log, (std::vector<std::string>{"W E000=7F", "W E000=3F", "W E000=7F"}));
    // Case_Led, white at the start, is red after this run.
    QVERIFY(b.form.findChild<StateMark*>("Case_Led")->Red());
}

void IoInstrumentFormsTest::ramListsADeadChipAndGivesTheRedVerdict()
{
    FormBench<TRamInstrForm> b;
    QVERIFY(!b.form.StatLabel->isVisible() && !b.form.ResultLabel->isVisible());
    b.board.dead = true;
    b.form.show();
    b.form.Test1Button->click();
    QAbstractItemModel* list = b.form.ListView->model();
    // 32 pages of 256 cells give 8192 cells from 4000h to 5FFFh. A dead chip reads FFh, so each of
    // the patterns 00h, 55h and AAh fails on every cell, giving 3 × 8192 rows. The FFh pattern
    // adds none.
    QCOMPARE(list->rowCount(), 3 * 8192);
    QCOMPARE(list->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Адрес"));
    QCOMPARE(list->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Записано"));
    QCOMPARE(list->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Прочитано"));
    // Page 40h pattern 00h first, then the same page with 55h.
    QCOMPARE(list->index(256, 0).data().toString(), QStringLiteral("4000H"));
    QCOMPARE(list->index(256, 1).data().toString(), QStringLiteral("55H"));
    QCOMPARE(list->index(256, 2).data().toString(), QStringLiteral("FFH"));
    QCOMPARE(b.form.ListView->columnWidth(2), 105);
    QCOMPARE(b.form.StatLabel->text(), QStringLiteral("Тест завершен"));
    QCOMPARE(b.form.ResultLabel->text(), QStringLiteral("Обнаружены сбойные ячейки"));
    // Both labels turn red for a failed run.
    QCOMPARE(b.form.ResultLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(b.form.StatLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Once the verdict is shown, the result label is visible and the gauge is hidden.
    QVERIFY(b.form.ResultLabel->isVisible() && !b.form.Gauge->isVisible());
    QVERIFY(b.form.Test1Button->isEnabled() && !b.form.StopButton->isEnabled());
}

void IoInstrumentFormsTest::ramHealthyRunIsGreenAndTheCloseBoxStopsARun()
{
    FormBench<TRamInstrForm> b;
    b.form.show();
    b.form.Test2Button->click();
    // A healthy run lists no rows and turns the result green.
    QCOMPARE(b.form.ListView->model()->rowCount(), 0);
    QCOMPARE(b.form.ResultLabel->text(), QStringLiteral("Сбойных ячеек не обнаружено"));
    QCOMPARE(b.form.ResultLabel->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    // Test 2 takes one step per page from 40h to 5Fh, so the gauge maximum is 32.
    QCOMPARE(b.form.Gauge->Maximum(), 32);

    b.board.log.clear();
    int commands = 0;
    b.board.onCommand = [&](const std::string&) {
        // The close is queued on the tenth command. The log reaches 11 because one more page step
        // runs before the stop takes effect.
        if (++commands == 10) b.Later([&] { b.form.close(); });
    };
    b.form.Test1Button->click();
    QVERIFY(!b.form.isVisible());
    QCOMPARE(b.board.log.size(), size_t(11));
    QCOMPARE(b.form.StatLabel->text(), QStringLiteral("Тест завершен"));  // a verdict over the pages done
    // Closing during a run still ends with the port closed.
    QVERIFY(!b.link.IsOpen());
}

void IoInstrumentFormsTest::theThreeWindowsOpenInTheMiddleOfTheScreen()
{
    // Not over their owner, the main window, which here sits in a corner.
    QWidget owner;
    // The owner sits in the top-left corner, so a window centred over its owner would fail the
    // check below.
    owner.setGeometry(0, 0, 200, 100);
    owner.show();
    InstrumentBench b;
    TKeybInstrForm keyboard(b.link, b.settings, b.clock, &owner);
    TPerifInstrForm connectors(b.link, b.settings, b.clock, &owner);
    TRamInstrForm ram(b.link, b.settings, b.clock, &owner);
    for (QDialog* f :
         {static_cast<QDialog*>(&keyboard), static_cast<QDialog*>(&connectors), static_cast<QDialog*>(&ram)}) {
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // Compares the frame's centre with the centre of the available area of the screen the
        // window is on. The x and y offsets together may total at most 2 pixels.
        const QPoint off = f->frameGeometry().center() - f->screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(f->objectName()));
        f->hide();
    }
}

void IoInstrumentFormsTest::keyboardToolBarDraggedOffFloats()
{
    FormBench<TKeybInstrForm> b;
    b.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.form));
    auto* bar = b.form.findChild<QToolBar*>(QStringLiteral("ToolBar"));
    QVERIFY(bar);
    QVERIFY(!bar->isFloating());
    QVERIFY(bar->isAncestorOf(b.form.StartButton));
    // Maps the bar's bottom edge into form coordinates. A result of 28 or less means the bar fills
    // only the strip across the top.
    QVERIFY(bar->mapTo(&b.form, QPoint(0, bar->height())).y() <= 28);  // docked across the top

    // Pressed on its handle (after the bar's margin) and let go well below the window.
    const int handle =
        bar->layout()->contentsMargins().left() + bar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent) / 2;
    // The press point lies half the handle extent past the left margin, vertically centred on the
    // bar. It is mapped to global coordinates so that each event below can carry both positions.
    const QPoint press = bar->mapToGlobal(QPoint(handle, bar->height() / 2));
    // Builds each event with its local position derived from the global point and sends it
    // straight to the bar, without going through the window system.
    auto mouse = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent e(type, bar->mapFromGlobal(global), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    mouse(QEvent::MouseButtonPress, press, Qt::LeftButton);
    // A short move and then one far below the press, both with the button held, come before the
    // release.
    mouse(QEvent::MouseMove, press + QPoint(0, 40), Qt::LeftButton);
    mouse(QEvent::MouseMove, press + QPoint(0, 300), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, press + QPoint(0, 300), Qt::NoButton);
    QVERIFY(bar->isFloating());
    // The Start button still belongs to the bar after it floats, so the bar moved as a whole.
    QVERIFY(bar->isAncestorOf(b.form.StartButton));
}

QTEST_MAIN(IoInstrumentFormsTest)
#include "IoInstrumentFormsTest.moc"
