// Every label of the three programs' windows reaches a screen reader: what it
// shows is its accessible name (or, where the name is a role word, inside its
// description), now and after any text the program may put there later. A
// fixed name on a label would make the reader say that word instead of the
// port's state, the verdict or the work procedure.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <filesystem>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ReportUnit.h"
#include "common/widgets/Look.h"
#include "diagbench/help/DiagbenchHelp.h"
#include "diagbench/instruments/IndInstrUnit.h"
#include "diagbench/instruments/KeybInstrUnit.h"
#include "diagbench/instruments/PerifInstrUnit.h"
#include "diagbench/instruments/RamInstrUnit.h"
#include "diagbench/instruments/TimerInstrUnit.h"
#include "diagbench/shell/About.h"
#include "diagbench/shell/MainUnit.h"
#include "diagbench/shell/SetupUnit.h"
#include "mcucheck/shell/CPUMainUnit.h"
#include "mcucheck/shell/NastrUnit.h"
#include "romcheck/shell/NastrUnit.h"
#include "romcheck/shell/VCMainUnit.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

namespace {

// A program's windows over a scripted line, with their files in a folder of
// their own.
struct Bench {
    std::filesystem::path Folder() const { return dir.path().toStdString(); }
    auto Opener()
    {
        return [this](auto&&... args) { return line.Open(args...); };
    }
    QTemporaryDir dir;
    testkit::VirtualClock clock;
    testkit::ScriptedLine line{clock};
};

// The text as heard: without markup, and without the ampersand that marks a
// label's shortcut letter.
QString Plain(const QString& text)
{
    QString plain = text;
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        plain = document.toPlainText();
    }
    plain.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return plain.simplified();
}

bool Spoken(QLabel* label, const QString& text)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
    if (!a) return false;
    const QString shown = Plain(text);
    return a->text(QAccessible::Name).simplified() == shown ||
           (!shown.isEmpty() && a->text(QAccessible::Description).simplified().contains(shown));
}

// Every text label under root (its child windows too): spoken with the text
// it has, and with a text put there now, as the programs put verdicts and
// states there while they run.
QStringList Unspoken(QWidget& root)
{
    QStringList unspoken;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) continue;  // a picture
        const QString text = label->text();
        label->setText(QStringLiteral("Порт COM 3 недоступен"));
        const bool followsText = Spoken(label, label->text());
        label->setText(text);
        if (!followsText || !Spoken(label, text))
            unspoken << label->window()->objectName() + "/" + label->objectName() + " \"" + text + "\" heard as \"" +
                            QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name) + "\"";
    }
    return unspoken;
}

void Help(QWidget& main)
{
    auto* contents = main.findChild<QAction*>(QStringLiteral("ContentsMM"));
    QVERIFY(contents);
    contents->trigger();
}

}  // namespace

class LabelsSpokenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void diagbench();
    void romcheck();
    void mcucheck();
};

void LabelsSpokenTest::diagbench()
{
    using namespace ::diagbench;
    Bench l;
    TMainForm main(l.Opener(), l.clock, l.Folder());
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
    main.SetMenuWindow(Menu::Contents, CreateHelpWindow(&main));
    const QStringList unspoken = Unspoken(main);
    QVERIFY2(unspoken.isEmpty(), qPrintable(unspoken.join('\n')));
}

void LabelsSpokenTest::romcheck()
{
    using namespace ::romcheck;
    Bench l;
    TVCMainForm main(l.Opener(), l.clock, l.Folder());
    main.SetWindows(new TNastrForm(main.Settings(), &main), new ::common::TReportForm(main.ReportLines(), &main),
                    new ::common::TAboutBox(::common::AboutTexts{}, &main));
    Help(main);
    const QStringList unspoken = Unspoken(main);
    QVERIFY2(unspoken.isEmpty(), qPrintable(unspoken.join('\n')));
}

void LabelsSpokenTest::mcucheck()
{
    using namespace ::mcucheck;
    Bench l;
    TVCMainForm main(l.Opener(), l.clock, l.Folder() / "Mcucheck.ini", l.Folder());
    main.SetWindows(new TNastrForm(main.Settings(), &main), new ::common::TReportForm(main.ReportLines(), &main),
                    NewAboutBox(&main));
    Help(main);
    const QStringList unspoken = Unspoken(main);
    QVERIFY2(unspoken.isEmpty(), qPrintable(unspoken.join('\n')));
}

QTEST_MAIN(LabelsSpokenTest)
#include "LabelsSpokenTest.moc"
