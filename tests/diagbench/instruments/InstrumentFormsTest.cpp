// The indicator and timer windows on a scripted monitor and a virtual clock:
// layout and names, the mirror as assistive technology reads it, the buttons
// during an operation, the function keys, and closing while an operation runs.
#include <QAccessible>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "diagbench/controls/Digit.h"
#include "diagbench/controls/Matrix.h"
#include "diagbench/instruments/IndInstrUnit.h"
#include "diagbench/instruments/TimerInstrUnit.h"
#include "tests/diagbench/instruments/FormKit.h"
#include "tests/diagbench/instruments/InstrumentMonitor.h"

using namespace diagbench;
using namespace testkit;

namespace {

// One message box a window asked for, kept so a test can check its icon, title and text afterwards
// instead of a box being shown.
struct Message {
    QMessageBox::Icon icon;
    QString title, text;
};

// A monitor, a connection and the two windows, with message boxes recorded.
struct Bench : MonitorBench {
    // The monitor, line, clock, settings and connection come from MonitorBench, which is built
    // before the members below, so both windows can take references to them here.
    Bench()
    {
        // Both windows get the same hook, so messages holds every box from either window in the
        // order they were asked for. The hook only runs after construction, so it is fine that
        // messages is declared after the forms.
        for (InstrumentForm* f : {static_cast<InstrumentForm*>(&ind), static_cast<InstrumentForm*>(&timer)})
            f->message = [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
                messages.push_back({icon, title, text});
            };
    }
    // Finds the button by object name and gives null when there is none, so the layout tests check
    // it with QVERIFY2 before using it.
    QToolButton* Button(QWidget& form, const char* name)
    {
        return form.findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Joins the twelve digits' values with '|', so a dark position is an empty field. For example,
    // position 3 showing B gives "||B|||||||||", which has eleven bars.
    QString DigitsShown() const
    {
        QStringList lit;
        for (int n = 1; n <= 12; ++n) lit << Shown(ind.Digit(n));
        return lit.join(u'|');
    }
    // The ten values are joined with no separator, so the colons drawn on the panel do not appear.
    // "1503103057" reads in pairs as date, month, hours, minutes and seconds.
    QString TimeShown() const
    {
        QString text;
        for (int m = 1; m <= 10; ++m) text += Shown(timer.Matrix(m));
        return text;
    }

    TIndInstrForm ind{link, settings, clock};
    TTimerInstrForm timer{link, settings, clock};
    std::vector<Message> messages;
};

}  // namespace

class InstrumentFormsTest : public QObject {
    Q_OBJECT
private slots:
    // Sets the font before any window is built, so every size and geometry compared below is
    // measured with the program's window font.
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void indicatorWindowLayout();
    void timerWindowLayout();
    void functionKeysStepAndTheScreenReadsTheSegment();
    void duringThePassOnlyStopIsEnabledAndStopEndsIt();
    void closingDuringThePassStopsItThenCloses();
    void timerShowsTheClockAndKeepsItAfterAFailure();
    void closingDuringTheTimerLoopStopsItThenCloses();
    void bothWindowsOpenInTheMiddleOfTheScreen();
};

// Digits are 57 px wide but only 56 px apart, so neighbours share one column. For example, Digit12
// starts at 8 + 56 * 11 = 624 and ends at 681, inside the panel's 689.
void InstrumentFormsTest::indicatorWindowLayout()
{
    Bench b;
    TIndInstrForm& f = b.ind;
    QCOMPARE(f.objectName(), QStringLiteral("IndInstrForm"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Тест индикатора"));
    QCOMPARE(f.size(), QSize(699, 136));
    const std::pair<const char*, const char*> buttons[] = {
        {"StartButton", "Запустить"}, {"StopButton", "Остановить"}, {"ExitButton", "Выход"}};
    for (auto [name, hint] : buttons) {
        QToolButton* button = b.Button(f, name);
        QVERIFY2(button, name);
        QCOMPARE(button->size(), QSize(23, 22));
        QCOMPARE(button->toolTip(), QString::fromUtf8(hint));
        QCOMPARE(button->accessibleName(), QString::fromUtf8(hint));
        // With no pass running, only Stop starts out disabled.
        QCOMPARE(button->isEnabled(), std::string(name) != "StopButton");
    }
    QWidget* panel = f.findChild<QWidget*>(QStringLiteral("DigitPanel"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(5, 33, 689, 97));
    for (int n = 1; n <= 12; ++n) {
        TDigit* d = f.findChild<TDigit*>(QStringLiteral("Digit%1").arg(n));
        QVERIFY(d);
        QCOMPARE(d, f.Digit(n));
        QCOMPARE(d->parentWidget(), panel);
        QCOMPARE(d->geometry(), QRect(8 + 56 * (n - 1), 8, 57, 81));
        QCOMPARE(d->BG_Color(), QColor(53, 83, 43));
        QCOMPARE(d->Set_Color(), QColor(255, 255, 0));
        QCOMPARE(d->Reset_Color(), QColor(63, 98, 51));
        QCOMPARE(QAccessible::queryAccessibleInterface(d)->text(QAccessible::Name),
                 QStringLiteral("Позиция %1").arg(n));
    }
    // The panel shows through the digits' unpainted first row and column.
    const QImage image = panel->grab().toImage();
    QCOMPARE(image.pixelColor(8, 8), QColor(53, 83, 43));
    QCOMPARE(image.pixelColor(9, 17), QColor(63, 98, 51));  // F of position 1, dark
}

void InstrumentFormsTest::timerWindowLayout()
{
    Bench b;
    TTimerInstrForm& f = b.timer;
    QCOMPARE(f.objectName(), QStringLiteral("TimerInstrForm"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Тест микросхемы таймера"));
    QCOMPARE(f.size(), QSize(430, 124));
    for (const char* name : {"StartButton", "StopButton", "ExitButton"}) QVERIFY2(b.Button(f, name), name);
    QVERIFY(!b.Button(f, "StopButton")->isEnabled());
    auto* label = f.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Запустите тест и проконтролируйте правильность хода часов"));
    QCOMPARE(label->geometry().topLeft(), QPoint(8, 34));
    QCOMPARE(label->width(), 409);
    QVERIFY(label->font().bold());
    QWidget* panel = f.findChild<QWidget*>(QStringLiteral("ClockPanel"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(8, 52, 412, 64));
    // The matrices come in pairs 32 px apart, with wider gaps between pairs. For example, 88 - 40
    // = 48 between the date pair and the month pair leaves room for a colon.
    const int xs[] = {8, 40, 88, 120, 184, 216, 264, 296, 344, 376};
    for (int m = 1; m <= 10; ++m) {
        TMatrix* matrix = f.findChild<TMatrix*>(QStringLiteral("Matrix%1").arg(m));
        QVERIFY(matrix);
        QCOMPARE(matrix, f.Matrix(m));
        QCOMPARE(matrix->geometry(), QRect(xs[m - 1], 12, 29, 47));
        QCOMPARE(matrix->BG_Color(), QColor(147, 192, 129));
        QCOMPARE(matrix->Reset_Color(), QColor(147, 192, 129));
        QCOMPARE(matrix->Set_Color(), QColor(0, 0, 160));
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(f.Matrix(10))->text(QAccessible::Name),
             QStringLiteral("Секунды, единицы"));
    // Colons between date and month, hours and minutes, minutes and seconds.
    const QImage image = panel->grab().toImage();
    // Each x lies in the gap between two pairs; for example, 75 falls between matrix 2, which ends
    // at 40 + 29 = 69, and matrix 3 at 88. A dot covers x ... x+5 and y ... y+5, and x+6 is
    // already background.
    for (int x : {75, 251, 331})
        for (int y : {21, 37}) {
            QCOMPARE(image.pixelColor(x, y), QColor(128, 128, 128));
            QCOMPARE(image.pixelColor(x + 5, y + 5), QColor(128, 128, 128));
            QCOMPARE(image.pixelColor(x + 6, y), QColor(147, 192, 129));
        }
    // x = 160 is in the gap between matrix 4, which ends at 149, and matrix 5 at 184. That gap is
    // left plain.
    QCOMPARE(image.pixelColor(160, 21), QColor(147, 192, 129));  // no colon between month and hours
}

void InstrumentFormsTest::functionKeysStepAndTheScreenReadsTheSegment()
{
    Bench b;
    TIndInstrForm& f = b.ind;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Two F3 presses step position 3 to A and then B. Later, F12 and F3 again show that each
    // position keeps its own place in the cycle.
    QTest::keyClick(&f, Qt::Key_F3);
    QTest::keyClick(&f, Qt::Key_F3);
    QCOMPARE(b.DigitsShown(), QStringLiteral("||B|||||||||"));
    QTest::keyClick(&f, Qt::Key_F12);
    QCOMPARE(b.DigitsShown(), QStringLiteral("|||||||||||A"));
    // Segment A is the low bit, and it is written as 0 because a 0 bit lights it.
    QCOMPARE(b.monitor.byteWrites.back(), (std::pair<uint16_t, uint8_t>{0x8000, 0xFE}));
    QTest::keyClick(&f, Qt::Key_F3);
    QCOMPARE(b.DigitsShown(), QStringLiteral("||C|||||||||"));
    QTest::keyClick(&f, Qt::Key_A);  // not a step
    // Four F-key presses opened the port four times. The A key is not a step and opened nothing.
    QCOMPARE(b.monitor.handshakes, 4);
    QVERIFY(!b.link.IsOpen());
    // Showing the window again starts the cycles over.
    f.hide();
    f.show();
    QTest::keyClick(&f, Qt::Key_F3);
    QCOMPARE(b.DigitsShown(), QStringLiteral("||A|||||||||"));
    // A unit that does not answer: one message per key press.
    b.monitor.silent = true;
    QTest::keyClick(&f, Qt::Key_F4);
    QCOMPARE(b.messages.size(), size_t(1));
    QCOMPARE(b.messages[0].title, QStringLiteral("Информация"));
    QCOMPARE(b.messages[0].text, QStringLiteral("Нет связи с микроконтроллером"));
    QCOMPARE(b.messages[0].icon, QMessageBox::Information);
}

void InstrumentFormsTest::duringThePassOnlyStopIsEnabledAndStopEndsIt()
{
    Bench b;
    TIndInstrForm& f = b.ind;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    int pumps = 0;
    bool stateSeen = false;
    // The pass pumps events itself, so this timer's callback runs inside the pass. It waits ten
    // pumps before checking, which puts it mid-pass.
    EveryPump(&f, [&] {
        if (++pumps < 10) return false;
        stateSeen = !b.Button(f, "StartButton")->isEnabled() && !b.Button(f, "ExitButton")->isEnabled() &&
                    b.Button(f, "StopButton")->isEnabled();
        // F-keys start nothing while the pass owns the port.
        QTest::keyClick(&f, Qt::Key_F5);
        // The F5 press inside the pass must not step position 5, so its cycle must still be at 0.
        stateSeen = stateSeen && f.Drive().SegState(5) == 0;
        QTest::mouseClick(b.Button(f, "StopButton"), Qt::LeftButton);
        return true;
    });
    // The click returns only when the pass has ended. The hook above has to be installed before
    // it.
    QTest::mouseClick(b.Button(f, "StartButton"), Qt::LeftButton);
    QVERIFY(stateSeen);
    QVERIFY(!f.Drive().Running());
    QVERIFY(b.Button(f, "StartButton")->isEnabled());
    QVERIFY(!b.Button(f, "StopButton")->isEnabled());
    QVERIFY(!b.link.IsOpen());
    // Stopped on the 2nd segment of position 2: the unit's blank darkens
    // it, and so does the screen.
    QCOMPARE(b.DigitsShown(), QStringLiteral("|||||||||||"));
    QCOMPARE(b.monitor.byteWrites.back(), (std::pair<uint16_t, uint8_t>{0x8000, 0xFF}));
    // The screenshot is saved only when the variable is set and not empty, so normal runs write no
    // file.
    if (const QByteArray dir = qgetenv("SHELL_SCREENSHOT_DIR"); !dir.isEmpty())
        f.grab().save(QString::fromLocal8Bit(dir) + "/indicator-instrument.png");
}

void InstrumentFormsTest::closingDuringThePassStopsItThenCloses()
{
    // By the close box and by Escape, in a modal showing as from the menu.
    for (bool escape : {false, true}) {
        Bench b;
        TIndInstrForm& f = b.ind;
        bool stillOpenAfterClose = false;
        // exec() runs a modal loop, so the pass is started from inside that loop, as it is when
        // opened from the menu.
        QTimer::singleShot(0, &f, [&] {
            EveryPump(&f, [&] {
                if (escape)
                    QTest::keyClick(&f, Qt::Key_Escape);
                else
                    f.close();
                // Taken just after the close request returns. Both must still be true, because the
                // window waits for the pass to end before it hides.
                stillOpenAfterClose = f.isVisible() && f.Drive().Running();
                return true;
            });
            QTest::mouseClick(b.Button(f, "StartButton"), Qt::LeftButton);
        });
        QCOMPARE(f.exec(), int(QDialog::Rejected));
        QVERIFY(stillOpenAfterClose);  // the pass ended first
        QVERIFY(!f.isVisible());
        QVERIFY(!f.Drive().Running());
        QVERIFY(!b.link.IsOpen());
        const auto writes = b.monitor.byteWrites.size();
        QCOMPARE(b.monitor.byteWrites.back(), (std::pair<uint16_t, uint8_t>{0x8000, 0xFF}));
        // Flushes any events still queued. An unchanged write count shows that nothing scheduled
        // by the pass reached the unit after the window was gone.
        QCoreApplication::processEvents();
        QCOMPARE(b.monitor.byteWrites.size(), writes);  // nothing after the window is gone
        QVERIFY(b.messages.empty());
    }
}

void InstrumentFormsTest::timerShowsTheClockAndKeepsItAfterAFailure()
{
    Bench b;
    TTimerInstrForm& f = b.timer;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(b.TimeShown(), QStringLiteral("0000000000"));
    int reads = 0;
    // Register 0 holds the seconds in packed BCD. Each read sets it to 0x55, 0x56, then 0x57, so
    // after three reads the time shown ends in "57".
    b.monitor.beforeClockRead = [&] { b.monitor.clock[0] = static_cast<uint8_t>(0x55 + reads++); };
    EveryPump(&f, [&] {
        // reads reaches 3 only after the third read has been answered, so Stop is clicked with
        // 0x57 already shown.
        if (reads < 3) return false;
        QTest::mouseClick(b.Button(f, "StopButton"), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(b.Button(f, "StartButton"), Qt::LeftButton);
    QCOMPARE(b.TimeShown(), QStringLiteral("1503103057"));
    QVERIFY(!b.link.IsOpen());
    QVERIFY(b.Button(f, "StartButton")->isEnabled());
    if (const QByteArray dir = qgetenv("SHELL_SCREENSHOT_DIR"); !dir.isEmpty())
        f.grab().save(QString::fromLocal8Bit(dir) + "/timer-instrument.png");

    // The clock chip stops answering: its message, and the time stays.
    b.monitor.clockReadStatus = 0x00;
    QTest::mouseClick(b.Button(f, "StartButton"), Qt::LeftButton);
    QCOMPARE(b.messages.size(), size_t(1));
    QCOMPARE(b.messages[0].title, QStringLiteral("Неисправность"));
    QCOMPARE(b.messages[0].text, QStringLiteral("Нет связи с микросхемой таймера"));
    QCOMPARE(b.TimeShown(), QStringLiteral("1503103057"));
    QVERIFY(!b.link.IsOpen());
    // Showing the window again shows zeros.
    f.hide();
    f.show();
    QCOMPARE(b.TimeShown(), QStringLiteral("0000000000"));
}

void InstrumentFormsTest::closingDuringTheTimerLoopStopsItThenCloses()
{
    Bench b;
    TTimerInstrForm& f = b.timer;
    size_t readsAtClose = 0;
    QTimer::singleShot(0, &f, [&] {
        EveryPump(&f, [&] {
            f.close();
            // Recorded right after close returns. Equality at the end shows the loop made no
            // further read once the close was asked for.
            readsAtClose = b.monitor.clockReads.size();
            return true;
        });
        QTest::mouseClick(b.Button(f, "StartButton"), Qt::LeftButton);
    });
    QCOMPARE(f.exec(), int(QDialog::Rejected));
    QVERIFY(!f.isVisible());
    QVERIFY(!f.Watch().Running());
    QVERIFY(!b.link.IsOpen());
    QCOMPARE(b.monitor.clockReads.size(), readsAtClose);  // no read after the close
    QCoreApplication::processEvents();
    QCOMPARE(b.monitor.clockReads.size(), readsAtClose);
}

void InstrumentFormsTest::bothWindowsOpenInTheMiddleOfTheScreen()
{
    // Not over their owner, the main window, which here sits in a corner.
    QWidget owner;
    owner.setGeometry(0, 0, 200, 100);
    owner.show();
    Bench b;
    TIndInstrForm ind(b.link, b.settings, b.clock, &owner);
    TTimerInstrForm timer(b.link, b.settings, b.clock, &owner);
    for (QDialog* f : {static_cast<QDialog*>(&ind), static_cast<QDialog*>(&timer)}) {
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // The window's frame centre is compared with the centre of the screen's available area. A
        // Manhattan distance of at most 2 px allows for halving odd sizes.
        const QPoint off = f->frameGeometry().center() - f->screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(f->objectName()));
        f->hide();
    }
}

// Builds the QApplication that the widgets need and runs the private slots in declaration order,
// with initTestCase first.
QTEST_MAIN(InstrumentFormsTest)
#include "InstrumentFormsTest.moc"
