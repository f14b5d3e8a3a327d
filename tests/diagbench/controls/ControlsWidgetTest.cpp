// The digit and the matrix as widgets: the drawn pixels against the geometry,
// SetSegments, repainting on every write, what assistive technology reads, the click.
#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>
#include <optional>
#include <vector>

#include "diagbench/controls/Digit.h"
#include "diagbench/controls/Matrix.h"

using namespace diagbench;

namespace {

struct Fill {
    PixelRect rect;
    QColor colour;
};

// Renders the control offscreen and compares every pixel that the fills cover
// (the last fill covering a pixel wins) with its colour; returns the first mismatch.
QString CompareWithFills(QWidget& control, const std::vector<Fill>& fills)
{
    const QImage image = control.grab().toImage();
    if (image.size() != control.size()) return QStringLiteral("grab size differs");
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::optional<QColor> expected;
            for (const Fill& f : fills)
                if (x >= f.rect.x1 && x < f.rect.x2 && y >= f.rect.y1 && y < f.rect.y2) expected = f.colour;
            if (!expected) continue;
            const QColor got = image.pixelColor(x, y);
            if (got.rgb() != expected->rgb())
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.name(), expected->name());
        }
    return {};
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class ControlsWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void digitDefaults();
    void digitPixelsFollowTheGeometry();
    void setSegmentsMapsTheBits();
    void everyWriteRepaintsEvenWithTheSameValue();
    void digitTellsAssistiveTechnologyItsLitSegments();
    void matrixDefaults();
    void matrixPixelsFollowTheGeometry();
    void matrixTellsAssistiveTechnologyItsCharacter();
    void clickFiresOnClickWithTheSender();
};

void ControlsWidgetTest::digitDefaults()
{
    TDigit d;
    QCOMPARE(d.size(), QSize(100, 100));
    QCOMPARE(d.LitSegments(), QString());
    QCOMPARE(d.BG_Color(), QColor(0, 0, 0));
    QCOMPARE(d.Set_Color(), QColor(0, 128, 0));
    QCOMPARE(d.Reset_Color(), QColor(128, 128, 128));
    // The properties are reachable by name, as a window's layout sets them.
    QVERIFY(d.setProperty("Seg_C", true));
    QVERIFY(d.setProperty("Set_Color", QColor(255, 255, 0)));
    QVERIFY(d.Seg_C());
    QCOMPARE(d.Set_Color(), QColor(255, 255, 0));
}

void ControlsWidgetTest::digitPixelsFollowTheGeometry()
{
    // The indicator window's digit, with A, D, C and the point lit.
    TDigit d;
    d.resize(57, 81);
    const QColor bg(53, 83, 43), lit(255, 255, 0), dark(63, 98, 51);
    d.SetBG_Color(bg);
    d.SetSet_Color(lit);
    d.SetReset_Color(dark);
    SetSegments(&d, 0x01 | 0x40 | 0x20 | 0x80);
    const DigitGeometry g = DigitLayout(57, 81);
    std::vector<Fill> fills{{g.background, bg}};
    for (const auto& block : g.segments) fills.push_back({block.rect, d.Lit(block.segment) ? lit : dark});
    const QString mismatch = CompareWithFills(d, fills);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Spot checks that do not lean on the geometry: inside A (9, 1, 36, 9) and
    // the point (47, 72, 55, 81), inside dark G, and the gap between A and F.
    const QImage image = d.grab().toImage();
    QCOMPARE(image.pixelColor(9, 1), lit);
    QCOMPARE(image.pixelColor(35, 8), lit);
    QCOMPARE(image.pixelColor(54, 80), lit);
    QCOMPARE(image.pixelColor(20, 40), dark);
    QCOMPARE(image.pixelColor(40, 4), bg);
}

void ControlsWidgetTest::setSegmentsMapsTheBits()
{
    TDigit d;
    const std::pair<uint8_t, const char*> cases[] = {
        {0x01, "A"}, {0x02, "F"}, {0x04, "B"}, {0x08, "G"},  {0x10, "E"},
        {0x20, "C"}, {0x40, "D"}, {0x80, "H"}, {0x03, "AF"}, {0xFF, "ABCDEFGH"},
    };
    for (auto [pattern, letters] : cases) {
        QVERIFY(SetSegments(&d, pattern));
        QCOMPARE(d.LitSegments(), QString::fromLatin1(letters));
    }
    QVERIFY(SetSegments(&d, 0));
    QCOMPARE(d.LitSegments(), QString());
    // Anything but a digit is left alone.
    TMatrix notADigit;
    QVERIFY(!SetSegments(&notADigit, 0xFF));
    QVERIFY(!SetSegments(nullptr, 0xFF));
}

void ControlsWidgetTest::everyWriteRepaintsEvenWithTheSameValue()
{
    TDigit d;
    TMatrix m;
    for (QWidget* w : {static_cast<QWidget*>(&d), static_cast<QWidget*>(&m)}) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    PaintCounter digitPaints, matrixPaints;
    d.installEventFilter(&digitPaints);
    m.installEventFilter(&matrixPaints);
    QCoreApplication::processEvents();
    digitPaints.paints = matrixPaints.paints = 0;
    d.SetSeg_A(false);
    m.SetSym(' ');
    QTRY_VERIFY(digitPaints.paints > 0);
    QTRY_VERIFY(matrixPaints.paints > 0);
}

void ControlsWidgetTest::digitTellsAssistiveTechnologyItsLitSegments()
{
    TDigit d;
    d.setAccessibleName(QStringLiteral("Позиция 3"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&d);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::StaticText);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Позиция 3"));
    QCOMPARE(a->text(QAccessible::Value), QString());
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Все сегменты погашены"));
    d.SetSeg_G(true);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("G"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Горит сегмент G"));
    SetSegments(&d, 0x03);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("AF"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Горят сегменты A, F"));
}

void ControlsWidgetTest::matrixDefaults()
{
    TMatrix m;
    QCOMPARE(m.size(), QSize(34, 55));
    QCOMPARE(m.Sym(), uint8_t(' '));
    QCOMPARE(m.BG_Color(), QColor(0, 0, 0));
    QCOMPARE(m.Set_Color(), QColor(0, 128, 0));
    QCOMPARE(m.Reset_Color(), QColor(128, 128, 128));
    QVERIFY(m.setProperty("Sym", QVariant::fromValue(uchar('7'))));
    QCOMPARE(m.Sym(), uint8_t('7'));
}

void ControlsWidgetTest::matrixPixelsFollowTheGeometry()
{
    // Distinct colours for background, lit and dark dots, so that every pixel
    // tells which block it belongs to; "0", then the descender of Д, at two sizes.
    const QColor bg(10, 20, 30), lit(0, 0, 160), dark(147, 192, 129);
    const struct {
        QSize size;
        uint8_t sym;
    } cases[] = {{{29, 47}, '0'}, {{34, 55}, 0xC4}, {{105, 120}, '4'}};
    for (const auto& c : cases) {
        TMatrix m;
        m.resize(c.size);
        m.SetBG_Color(bg);
        m.SetSet_Color(lit);
        m.SetReset_Color(dark);
        m.SetSym(c.sym);
        const MatrixGeometry g = MatrixLayout(c.size.width(), c.size.height());
        const DotPattern& rows = MatrixPattern(c.sym);
        std::vector<Fill> fills{{g.background, bg}};
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 5; ++k) fills.push_back({g.Dot(j, k), (rows[j] & (0x10 >> k)) ? lit : dark});
        const QString mismatch = CompareWithFills(m, fills);
        QVERIFY2(mismatch.isEmpty(),
                 qPrintable(QStringLiteral("%1 x %2: ").arg(c.size.width()).arg(c.size.height()) + mismatch));
    }
    // Without the geometry: the timer window's "0" has its top-left dot dark and
    // the second dot of the top row lit (row 0Eh); the last pixel is a dark dot.
    TMatrix m;
    m.resize(29, 47);
    m.SetBG_Color(bg);
    m.SetSet_Color(lit);
    m.SetReset_Color(dark);
    m.SetSym('0');
    const QImage image = m.grab().toImage();
    QCOMPARE(image.pixelColor(0, 0), dark);
    QCOMPARE(image.pixelColor(6, 0), lit);
    QCOMPARE(image.pixelColor(5, 2), bg);
    QCOMPARE(image.pixelColor(28, 46), dark);
}

void ControlsWidgetTest::matrixTellsAssistiveTechnologyItsCharacter()
{
    TMatrix m;
    m.setAccessibleName(QStringLiteral("Секунды, единицы"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&m);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::StaticText);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Секунды, единицы"));
    m.SetSym('5');
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("5"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Знак «5», код 35H"));
    m.SetSym(0xC4);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Д"));
    m.SetSym(0x3A);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral(":"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Знак «:», код 3AH, не отображается"));
}

void ControlsWidgetTest::clickFiresOnClickWithTheSender()
{
    TMatrix m;
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QTest::mouseClick(&m, Qt::LeftButton);  // nobody listens: nothing happens
    QSignalSpy spy(&m, &TMatrix::OnClick);
    QTest::mouseClick(&m, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<TMatrix*>(), &m);
    // Released outside the control, or with another button: no click.
    QTest::mousePress(&m, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&m, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(&m, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(spy.size(), 1);
}

QTEST_MAIN(ControlsWidgetTest)
#include "ControlsWidgetTest.moc"
