// "Справка" → "Содержание" shows Diagbench's own Russian help in the help window,
// the same window each time, beside the main window rather than over it.
#include <QAction>
#include <QTextBrowser>
#include <QtTest>

#include "diagbench/help/DiagbenchHelp.h"
#include "tests/diagbench/shell/gui/GuiBench.h"

using namespace diagbench;
using namespace testkit;

class HelpMenuTest : public QObject {
    Q_OBJECT
private slots:
    void contentsShowsTheRussianHelp();
};

void HelpMenuTest::contentsShowsTheRussianHelp()
{
    GuiBench b;
    TMainForm& f = *b.form;
    common::HelpWindow* help = CreateHelpWindow(&f);
    f.SetMenuWindow(TMainForm::MenuWindow::Contents, help);
    f.show();
    QVERIFY(!help->isVisible());

    auto* contents = f.findChild<QAction*>(QStringLiteral("ContentsMM"));
    QVERIFY(contents);
    QCOMPARE(contents->text(), QStringLiteral("Содержание"));
    contents->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY(help->isVisible());
    QVERIFY(!help->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(b.messages.empty());
    QVERIFY(help->Loaded());

    const QString text = help->findChild<QTextBrowser*>(QStringLiteral("HelpText"))->toPlainText();
    // What each test checks, the verdicts, the instruments, the settings and the port rule.
    for (const char* part : {"Тест RS232",
                             "Тест ОЗУ",
                             "Тест ПЗУ",
                             "Тест ЭЖ (DD3)",
                             "Тест микросхемы таймера (DD4)",
                             "Тест связи с БФП",
                             "Тест индикатора",
                             "Тест звукового сигнала",
                             "Ok",
                             "Неисправность",
                             "Нет связи с МК",
                             "Клавиатура",
                             "Индикатор",
                             "Таймер",
                             "Разъемы",
                             "ОЗУ",
                             "Benchset.ini",
                             "ports/COMn",
                             "/dev/ttyS",
                             "dialout",
                             "Определить КС ПЗУ",
                             "--run-all"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);

    // A second click brings the same window forward; closing it leaves the program running.
    help->close();
    contents->trigger();
    QVERIFY(help->isVisible());
    QCOMPARE(f.findChildren<common::HelpWindow*>().size(), qsizetype(1));
    help->close();
    QVERIFY(f.isVisible());
}

QTEST_MAIN(HelpMenuTest)
#include "HelpMenuTest.moc"
