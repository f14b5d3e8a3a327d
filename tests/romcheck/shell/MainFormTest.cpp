// The main window: the start-up check in the status bar, a run shown and
// ended, Cancel and Esc, closing during a run, the port steps after the
// settings dialog, the help behind "Содержание".
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "common/help/HelpWindow.h"
#include "tests/romcheck/shell/RomGui.h"

using namespace romcheck;

namespace {
// Where the windows are saved as pictures on request (ROMCHECK_SCREENSHOT_DIR), else empty.
QString ScreenshotDir()
{
    // Drives the Qt main window built by RomGui, with a fake rig behind a scripted line, through
    // the menu actions a user would pick. A triggered run finishes before trigger returns, so
    // tests act during a run from rig.onBlock, called as each block is requested, or from
    // zero-delay timers that fire when the run or a dialog pumps events. After the run the tests
    // read labels, panels, gauge and report. Screenshots are saved only when
    // ROMCHECK_SCREENSHOT_DIR is set; otherwise this returns an empty string and every save is
    // skipped.
    return QString::fromLocal8Bit(qgetenv("ROMCHECK_SCREENSHOT_DIR"));
}

QColor Colour(const QLabel* label)
{
    // The tests compare this palette role with the black, red and green the window gives its
    // report label.
    return label->palette().color(QPalette::WindowText);
}
}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void startUpChecksTheLinkOnceTheWindowIsShown()
    {
        RomGui gui;
        // Before show no start-up check has run and no block has been read.
        QVERIFY(!gui.form->StartUpDone());
        QVERIFY(gui.rig.requested.empty());
        gui.form->show();
        QTRY_VERIFY(gui.form->StartUpDone());
        QCOMPARE(gui.form->PortPanel->text(), QStringLiteral("Порт COM 1 инициализирован"));
        QCOMPARE(gui.form->LinkPanel->text(), QStringLiteral("Связь с микроконтроллером установлена"));
        // The start-up check reads block 0 exactly once.
        QCOMPARE(gui.rig.requested, std::vector<int>{0});
        QVERIFY(!gui.form->ReportLabel->isVisible());
        QVERIFY(!gui.form->Gauge->isVisible());
        QCOMPARE(gui.form->windowTitle(), QStringLiteral("Сравнение ПЗУ ККМ ЗЕРНИК-7K с эталонными файлами"));
        QCOMPARE(gui.form->PortPanel->width(), 170);

        // PortSteps repeats the start-up steps on demand; with the rig silent the port opens but
        // the link check fails.
        gui.rig.silentAfterBlocks = 0;
        gui.form->PortSteps();
        QCOMPARE(gui.form->LinkPanel->text(), QStringLiteral("Связь с микроконтроллером не установлена"));

        gui.line.refuseOpen = true;
        // A refused open names the port in the panel and puts the open error, which contains COM1,
        // in its tooltip; the link panel then reads not established.
        gui.form->PortSteps();
        QCOMPARE(gui.form->PortPanel->text(), QStringLiteral("Порт COM 1 недоступен"));
        QVERIFY(gui.form->PortPanel->toolTip().contains(QStringLiteral("COM1")));
        QCOMPARE(gui.form->LinkPanel->text(), QStringLiteral("Связь с микроконтроллером не установлена"));
    }

    void aRunShowsItsProgressThenTheVerdict()
    {
        RomGui gui;
        auto file = gui.rig.memory;
        file[0x2345] ^= 0x0F;
        gui.WriteReference("Z7K_100.prg", file);
        gui.form->show();
        QTRY_VERIFY(gui.form->StartUpDone());

        bool checked = false;
        // Called inside the run as each block is requested; when block 5 is requested, blocks 0 to
        // 4 have moved the gauge to 5.
        gui.rig.onBlock = [&](int block) {
            if (block == 128 && !ScreenshotDir().isEmpty())
                gui.form->grab().save(ScreenshotDir() + QStringLiteral("/main-running.png"));
            if (block != 5) return;
            checked = true;
            // During a run, of these menu items only Exit and About stay enabled.
            QVERIFY(!gui.form->CompareMM->isEnabled());
            QVERIFY(!gui.form->ReportMM->isEnabled());
            QVERIFY(!gui.form->NastrMM->isEnabled());
            QVERIFY(gui.form->ExitMM->isEnabled());
            QVERIFY(gui.form->AboutMM->isEnabled());
            QVERIFY(gui.form->Gauge->isVisible());
            QVERIFY(gui.form->CancelButton->isVisible());
            QVERIFY(gui.form->ProgressLabel->isVisible());
            QCOMPARE(gui.form->Gauge->Position(), 5);
            QCOMPARE(gui.form->Gauge->Maximum(), 255);
            QCOMPARE(gui.form->ReportLabel->text(),
                     QStringLiteral("Сравнение версии 1.0.0 ПО ККМ ЗЕРНИК-7K с\nфайлом ") +
                         QString::fromStdString((gui.Folder() / "Z7K_100.prg").string()));
            QCOMPARE(Colour(gui.form->ReportLabel), QColor(0, 0, 0));
        };
        // trigger returns only after the run has ended, so checked proves the hook ran in the
        // middle of it.
        gui.form->CompareMM->trigger();
        QVERIFY(checked);
        QCOMPARE(gui.form->ReportLabel->text(), QStringLiteral("Данные не сравнились"));
        QCOMPARE(Colour(gui.form->ReportLabel), QColor(255, 0, 0));
        QVERIFY(!gui.form->Gauge->isVisible());
        QVERIFY(!gui.form->CancelButton->isVisible());
        QVERIFY(gui.form->CompareMM->isEnabled());

        gui.report->show();
        if (!ScreenshotDir().isEmpty()) {
            gui.form->grab().save(ScreenshotDir() + QStringLiteral("/main-verdict.png"));
            gui.report->grab().save(ScreenshotDir() + QStringLiteral("/report.png"));
            gui.about->show();
            gui.about->grab().save(ScreenshotDir() + QStringLiteral("/about.png"));
            gui.about->hide();
            gui.nastr->show();
            gui.nastr->grab().save(ScreenshotDir() + QStringLiteral("/settings-files.png"));
            gui.nastr->PageControl->setCurrentIndex(1);
            gui.nastr->grab().save(ScreenshotDir() + QStringLiteral("/settings-ports.png"));
            gui.nastr->PageControl->setCurrentIndex(0);
            gui.nastr->hide();
        }
        const QString shown = gui.report->ShownText();
        QVERIFY(shown.contains(QStringLiteral("2345H    ")));
        QVERIFY(shown.endsWith(QStringLiteral("\n\nДанные не сравнились")));
        // "Сохранить" over the reference file just compared: refused, the file kept.
        const auto reference = gui.Folder() / "Z7K_100.prg";
        QStringList messages;
        // Both hooks replace modal dialogs: the message text is collected, and the save dialog
        // returns the reference path.
        gui.report->message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& m) { messages << m; };
        gui.report->runSaveDialog = [&] { return QString::fromStdString(reference.string()); };
        gui.report->SaveButton->click();
        QCOMPARE(messages.size(), 1);
        // Saving over the reference just compared gives one message, leaves the file at its full
        // size and keeps the report window open.
        QCOMPARE(std::filesystem::file_size(reference), static_cast<std::uintmax_t>(file.size()));
        QVERIFY(gui.report->isVisible());
        gui.report->hide();

        // With the file matching the rig again, the verdict turns green.
        gui.WriteReference("Z7K_100.prg", gui.rig.memory);
        gui.rig.onBlock = nullptr;
        gui.form->CompareMM->trigger();
        QCOMPARE(gui.form->ReportLabel->text(), QStringLiteral("Данные сравнились"));
        QCOMPARE(Colour(gui.form->ReportLabel), QColor(0, 128, 0));
    }

    void escapePressesCancelAtTheNextBlock()
    {
        RomGui gui;
        gui.WriteReference("Z7K_100.prg", gui.rig.memory);
        gui.form->show();
        QTRY_VERIFY(gui.form->StartUpDone());
        gui.rig.requested.clear();
        gui.rig.onBlock = [&](int block) {
            if (block == 7)
                QTimer::singleShot(0, gui.form.get(), [&] { QTest::keyClick(gui.form.get(), Qt::Key_Escape); });
        };
        gui.form->CompareMM->trigger();
        QCOMPARE(gui.form->ReportLabel->text(), QStringLiteral("Сравнение прервано"));
        QCOMPARE(gui.rig.requested.back(), 7);
        QVERIFY(gui.form->isVisible());
    }

    void closingDuringARunEndsItAndClosesThePort()
    {
        RomGui gui;
        gui.WriteReference("Z7K_100.prg", gui.rig.memory);
        gui.form->show();
        QTRY_VERIFY(gui.form->StartUpDone());
        gui.rig.requested.clear();
        gui.rig.onBlock = [&](int block) {
            // Exit during a run ends it as cancelled, hides the window and closes the port.
            if (block == 3) QTimer::singleShot(0, gui.form.get(), [&] { gui.form->ExitMM->trigger(); });
        };
        gui.form->CompareMM->trigger();
        QCOMPARE(gui.rig.requested.back(), 3);
        QVERIFY(!gui.form->isVisible());
        QVERIFY(!gui.line.open);
        QCOMPARE(gui.form->ReportLines().Lines().back(), std::string("Сравнение прервано"));
    }

    void theAboutBoxDuringARunHoldsItUntilClosed()
    {
        RomGui gui;
        gui.WriteReference("Z7K_100.prg", gui.rig.memory);
        gui.form->show();
        QTRY_VERIFY(gui.form->StartUpDone());
        bool shown = false;
        gui.rig.onBlock = [&](int block) {
            if (block != 4) return;
            // The outer timer runs inside the run's event pump and opens About; the inner one
            // fires once the box is up, records that it is visible and clicks OK.
            QTimer::singleShot(0, gui.form.get(), [&] {
                QTimer::singleShot(0, gui.about, [&] {
                    shown = gui.about->isVisible();
                    gui.about->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
                });
                gui.form->AboutMM->trigger();
            });
        };
        gui.form->CompareMM->trigger();
        QVERIFY(shown);
        // After the box closes the run goes on and ends equal, with the window still shown.
        QCOMPARE(gui.form->ReportLabel->text(), QStringLiteral("Данные сравнились"));
        QVERIFY(gui.form->isVisible());
    }

    void theSettingsDialogIsFollowedByThePortSteps()
    {
        RomGui gui;
        gui.form->show();
        QTRY_VERIFY(gui.form->StartUpDone());
        const int opens = gui.line.opens;
        gui.rig.requested.clear();
        // Runs once the dialog is up: radio button 2 is COM 3, then OK.
        QTimer::singleShot(0, gui.nastr, [&] {
            gui.nastr->COMRadioButton[2]->setChecked(true);
            gui.nastr->OkButton->click();
        });
        gui.form->NastrMM->trigger();
        // Closing the dialog opens the port once more and checks the link with one read of block
        // 0.
        QCOMPARE(gui.line.opens, opens + 1);
        QCOMPARE(gui.rig.requested, std::vector<int>{0});
        QCOMPARE(gui.form->PortPanel->text(), QStringLiteral("Порт COM 3 инициализирован"));

        // Left by Esc: nothing stored, the port is opened and checked all the same.
        QTimer::singleShot(0, gui.nastr, [&] {
            gui.nastr->COMRadioButton[1]->setChecked(true);
            QTest::keyClick(gui.nastr, Qt::Key_Escape);
        });
        gui.form->NastrMM->trigger();
        // Esc stores nothing: the port is opened again, but the panel still shows COM 3.
        QCOMPARE(gui.line.opens, opens + 2);
        QCOMPARE(gui.form->PortPanel->text(), QStringLiteral("Порт COM 3 инициализирован"));
    }

    void contentsShowsTheBundledHelp()
    {
        RomGui gui;
        gui.form->show();
        auto* help = gui.form->findChild<QMenu*>(QStringLiteral("HelpMM"));
        QVERIFY(help);
        const QList<QAction*> items = help->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QStringLiteral("Содержание"));
        QCOMPARE(items[1]->text(), QStringLiteral("О программе"));

        items[0]->trigger();
        common::HelpWindow* window = gui.form->HelpWindow();
        // Loaded is checked with visibility, so the help text is in the browser before its phrases
        // are searched.
        QVERIFY(window && window->isVisible() && window->Loaded());
        const QString text = window->Browser()->toPlainText();
        for (const char* part :
             {"Данные сравнились", "Данные не сравнились", "Ошибка интерфейса с микроконтроллером", "Не найден файл",
              "Сравнение прервано", "Romtool.ini", "Z7K_101.prg", "/dev/ttyS", "dialout", "--compare", "74"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);

        // Shown again, it is the same window.
        window->close();
        items[0]->trigger();
        // A second Contents reuses the closed window rather than making another.
        QCOMPARE(gui.form->HelpWindow(), window);
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
