// The shared window parts: the gauge's immediate repaint, its range rules and
// what assistive technology reads from it; the fixed frame of dialogs.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QtTest>

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Gauge.h"
#include "common/widgets/Look.h"

// QtTest runs initTestCase once before the three tests, then each remaining private slot in turn.
// Widgets built in those tests therefore inherit common::WindowFont() from the application.
class CommonWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void theGaugeRepaintsAtOnceWhenItsPercentChanges();
    void theGaugeIsAProgressBarToAssistiveTechnology();
    void aFixedDialogHasItsSizeAndOnlyTheCloseBox();
};

// The event filter is installed only after the window has been exposed and pending events
// processed, so paints from showing the window are not counted. No event loop runs between a
// SetPosition call and its comparison, so any counted paint happened synchronously inside
// SetPosition.
void CommonWidgetsTest::theGaugeRepaintsAtOnceWhenItsPercentChanges()
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The bool adds 1 for a Paint event and 0 otherwise. Returning false still lets the
            // gauge handle the event.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    QWidget host;
    common::TGauge gauge(common::kDiagbenchGauge, &host);
    gauge.resize(400, 17);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    gauge.installEventFilter(&counter);

    gauge.SetMaximum(224);
    const int before = counter.paints;
    gauge.SetPosition(96);  // no event loop runs between these calls
    // 96 × 100 / 224 = 42.86, reported as 42: the percent is rounded down. Likewise 97 gives 43.3
    // and 98 gives 43.75, both 43.
    QCOMPARE(gauge.Percent(), 42);
    // One paint per whole-percent change, and none when the percent stays the same. This is what
    // the next two checks pin down.
    QCOMPARE(counter.paints, before + 1);
    gauge.SetPosition(97);  // 43%
    QCOMPARE(counter.paints, before + 2);
    gauge.SetPosition(98);  // 43% again: nothing to draw
    QCOMPARE(counter.paints, before + 2);
    // Positions outside the range are clamped: 500 to the maximum 224, and below, -5 to the
    // minimum 0.
    gauge.SetPosition(500);
    QCOMPARE(gauge.Position(), 224);
    QCOMPARE(gauge.Percent(), 100);
    gauge.SetPosition(-5);
    QCOMPARE(gauge.Position(), 0);
    gauge.SetMinimum(300);  // the range never turns over
    // The minimum is clamped to the current maximum, so minimum and maximum are both 224. With
    // that empty range the percent reads 0.
    QCOMPARE(gauge.Minimum(), 224);
    QCOMPARE(gauge.Percent(), 0);
}

// Assistive technology reads two views of one gauge. The Value text is the rounded percent, 42%
// for 96 of 224, while the value interface reports the raw minimum, maximum and position.
void CommonWidgetsTest::theGaugeIsAProgressBarToAssistiveTechnology()
{
    QWidget host;
    auto* gauge = new common::TGauge(common::kComparerGauge, &host);
    gauge->setAccessibleName(QStringLiteral("Тест ПЗУ ..."));
    gauge->SetMinimum(0);
    gauge->SetMaximum(224);
    gauge->SetPosition(96);
    host.show();

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(gauge);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::ProgressBar);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Тест ПЗУ ..."));
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("42%"));
    QAccessibleValueInterface* value = a->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 224);
    QCOMPARE(value->currentValue().toInt(), 96);

    gauge->SetPosition(224);  // read live, not a copy taken once
    QCOMPARE(value->currentValue().toInt(), 224);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("100%"));
}

void CommonWidgetsTest::aFixedDialogHasItsSizeAndOnlyTheCloseBox()
{
    common::FixedDialog withClose("SomeForm", QStringLiteral("Настройка"), QSize(289, 177));
    QCOMPARE(withClose.objectName(), QStringLiteral("SomeForm"));
    QCOMPARE(withClose.windowTitle(), QStringLiteral("Настройка"));
    QCOMPARE(withClose.minimumSize(), QSize(289, 177));
    QCOMPARE(withClose.maximumSize(), QSize(289, 177));
    // The mask keeps only the window-type bits, so hint flags such as the close box do not disturb
    // the comparison with Qt::Dialog.
    QCOMPARE(withClose.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(withClose.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(withClose.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(withClose.font(), common::WindowFont());

    // TitleButtons::None drops both the close box and the system menu but keeps the title bar.
    // Without that argument a FixedDialog keeps the close box and has no minimise or maximise
    // buttons.
    common::FixedDialog bare("Bare", QStringLiteral("Настройка"), QSize(317, 218), nullptr, common::TitleButtons::None);
    QVERIFY(!(bare.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
    QVERIFY(bare.windowFlags() & Qt::WindowTitleHint);
}

// QTEST_MAIN supplies main() and runs the slots. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(CommonWidgetsTest)
#include "CommonWidgetsTest.moc"
