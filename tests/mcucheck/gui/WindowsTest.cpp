// The windows: start-up with and without Mcucheck.ini, the settings dialog
// and the type and port steps after it, a run shown and cancelled, a run to
// its verdict and the report window, the about box, closing during a run,
// the help behind "Содержание".
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ReportUnit.h"
#include "common/help/HelpWindow.h"
#include "mcucheck/run/CompareRun.h"
#include "mcucheck/shell/CPUMainUnit.h"
#include "mcucheck/shell/NastrUnit.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace mcucheck;
namespace fs = std::filesystem;

namespace {

// Where the windows are saved as pictures on request (MCUCHECK_SCREENSHOT_DIR), else empty.
QString ScreenshotDir()
{
    // qgetenv gives an empty array when the variable is unset, so the result is empty and no
    // pictures are taken.
    return QString::fromLocal8Bit(qgetenv("MCUCHECK_SCREENSHOT_DIR"));
}
void Picture(QWidget* w, const char* name)
{
    // Each picture is saved as name.png in that directory; with no directory this does nothing.
    if (!ScreenshotDir().isEmpty()) w->grab().save(ScreenshotDir() + "/" + name + ".png");
}

QColor Colour(const QLabel* label)
{
    // Reads the text colour from the label's palette, which the tests compare with pure red for
    // failure verdicts.
    return label->palette().color(QPalette::WindowText);
}

// The program's windows over a scripted line, in a folder of their own.
struct Gui {
    // Writes the same 4096-byte image under both reference names before any window exists, so a
    // run of either processor type finds its file.
    Gui()
    {
        image.resize(4096);
        // Worked values: i = 0 gives 0, i = 7 gives 91 + 1 = 92, and i = 20 gives 260 + 2 = 262,
        // truncated to 6.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + i / 7);
        for (const char* name : {"Z7_PV20.051", "Z7_MV10K.051"})
            std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 4096);
    }
    // This is kept apart from the constructor so a test can call WriteIni first. The open callback
    // records every port number requested before handing the open to the scripted line.
    void Build()
    {
        form = std::make_unique<TVCMainForm>(
            [this](int n, std::unique_ptr<platform::SerialPort>& p) {
                opened.push_back(n);
                return line.Open(n, p);
            },
            clock, folder / "Mcucheck.ini", folder);
        // The dialogs are held as plain pointers and are created with the form passed as their
        // parent.
        nastr = new TNastrForm(form->Settings(), form.get());
        report = new common::TReportForm(form->ReportLines(), form.get());
        about = NewAboutBox(form.get());
        // After this the tests reach the dialogs only through the form's menu handlers, such as
        // NastrMMClick and ReportMMClick.
        form->SetWindows(nastr, report, about);
    }
    void WriteIni(const std::string& text) { std::ofstream(folder / "Mcucheck.ini", std::ios::binary) << text; }

    // Members are built in declaration order. scratch must come before folder, which reads its
    // path, and clock must come before line, which is built on it.
    testkit::ScratchDir scratch{"mcucheck-gui"};
    fs::path folder = scratch.Path();
    std::vector<uint8_t> image;
    testkit::VirtualClock clock;
    testkit::ScriptedLine line{clock};
    std::vector<int> opened;
    std::unique_ptr<TVCMainForm> form;
    TNastrForm* nastr = nullptr;
    common::TReportForm* report = nullptr;
    common::TAboutBox* about = nullptr;
};

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartWithoutIniFile()
    {
        Gui gui;
        gui.Build();
        // With no ini file, the form is expected to open COM 1 exactly once while being built.
        QCOMPARE(gui.opened, std::vector<int>{1});
        QCOMPARE(gui.form->PortPanel->text(), QStringLiteral("Порт COM 1 инициализирован"));
        QCOMPARE(gui.form->PortPanel->width(), 170);
        QCOMPARE(gui.form->windowTitle(), QStringLiteral("Сравнение процессоров ККМ ЗЕРНИК-7К с эталонными файлами"));
        gui.form->show();
        // The menu bar's height is subtracted, so only the client area is compared.
        QCOMPARE(gui.form->height() - gui.form->menuBar()->height(), 358);
        QCOMPARE(gui.form->width(), 495);
        QVERIFY(gui.form->InstrLabelMV10K->isVisible());
        QVERIFY(!gui.form->InstrLabelPV20F->isVisible());
        QCOMPARE(gui.form->InstrLabelMV10K->text(), QString::fromUtf8(kInstructionsMV10K));
        QVERIFY(!gui.form->ReportLabel->isVisible() && !gui.form->Gauge->isVisible());
        Picture(gui.form.get(), "main-mv");

        // The dialog as first built, then as the missing file gives it.
        QCOMPARE(gui.nastr->CPUTypeCombo->currentIndex(), 1);
        // Before FormActivate, radio button 4 is checked; FormActivate then applies the missing
        // file's default, button 0. Button n stands for COM n+1: COM=7 checks button 6 below, and
        // button 1 yields Port 2.
        QVERIFY(gui.nastr->COMRadioButton[4]->isChecked());
        gui.nastr->FormActivate();
        QVERIFY(gui.nastr->COMRadioButton[0]->isChecked());
        QCOMPARE(gui.nastr->CPUTypeCombo->currentText(), QStringLiteral("Основной процессор MV1.0K"));
        QCOMPARE(gui.nastr->size(), QSize(318, 220));

        // The about box with this program's texts.
        QCOMPARE(gui.about->findChild<QLabel*>("ProductName")->text(), QStringLiteral("Mcucheck.exe"));
        QVERIFY(gui.about->findChild<QLabel*>("Label1"));
        QVERIFY(gui.about->findChild<QLabel*>("Version")->text().startsWith(
            QStringLiteral("Программа побайтного сравнения \nпроцессоров")));
    }

    void settingsDialogSwitchesTypeAndReopensThePort()
    {
        Gui gui;
        // The file is written before Build so the form reads it while being constructed, hence the
        // expected open of COM 7 rather than COM 1.
        gui.WriteIni("[\xCF\xEE\xF0\xF2\xFB]\r\nCOM=7\r\n");  // [Порты] in Windows-1251
        gui.Build();
        QCOMPARE(gui.opened, std::vector<int>{7});
        gui.nastr->FormActivate();
        QVERIFY(gui.nastr->COMRadioButton[6]->isChecked());

        // Choose the peripheral processor and COM 2, then Ok.
        QTimer::singleShot(0, [&] {
            gui.nastr->CPUTypeCombo->setCurrentIndex(0);
            // Typing does not change the choice.
            QTest::keyClick(gui.nastr->CPUTypeCombo, Qt::Key_O);
            gui.nastr->COMRadioButton[1]->setChecked(true);
            Picture(gui.nastr, "settings");
            gui.nastr->OkButton->click();
        });
        gui.form->NastrMMClick();
        QCOMPARE(gui.nastr->CPUTypeCombo->currentIndex(), 0);
        QCOMPARE(gui.form->Settings().Mode(), 0);
        QCOMPARE(gui.form->Settings().Port(), 2);
        // Choosing a new port reopens the line, so the second open follows the first.
        QCOMPARE(gui.opened, (std::vector<int>{7, 2}));
        QVERIFY(!gui.form->InstrLabelMV10K->isVisibleTo(gui.form.get()));
        QVERIFY(gui.form->InstrLabelPV20F->isVisibleTo(gui.form.get()));
        QCOMPARE(gui.line.baud, 9600);

        // No type selected: "Режим" -1, the texts stay, a run finds no file.
        QTimer::singleShot(0, [&] {
            // Index -1 is no selection, which the settings store as Mode -1.
            gui.nastr->CPUTypeCombo->setCurrentIndex(-1);
            gui.nastr->OkButton->click();
        });
        gui.form->NastrMMClick();
        QCOMPARE(gui.form->Settings().Mode(), -1);
        QVERIFY(gui.form->InstrLabelPV20F->isVisibleTo(gui.form.get()));
        gui.form->CompareMMClick();
        // With no type, no file name follows the message, and the tooltip names the folder that
        // was searched.
        QCOMPARE(gui.form->ReportLabel->text(), QStringLiteral("Не найден файл "));
        QCOMPARE(Colour(gui.form->ReportLabel), QColor(255, 0, 0));
        QVERIFY(gui.form->ReportLabel->toolTip().contains(QString::fromStdString(gui.folder.string())));
    }

    void peripheralRunCancelledWhileWaiting()
    {
        Gui gui;
        gui.WriteIni("[\xD4\xE0\xE9\xEB\xFB]\r\n\xD0\xE5\xE6\xE8\xEC=0\r\n");  // [Файлы] Режим=0
        gui.Build();
        gui.form->show();
        bool sawWaiting = false;
        // The check runs on the third firing, from inside the run's own event pumping, because
        // CompareMMClick returns only when the run ends.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 3) {
                sawWaiting = gui.form->CancelButton->isVisible() &&
                             gui.form->ProgressLabel->text() == QStringLiteral("Ожидание связи с процессором ...") &&
                             !gui.form->CompareMM->isEnabled() && !gui.form->HelpMM->menuAction()->isEnabled();
                QCOMPARE(gui.form->ReportLabel->text(),
                         QStringLiteral("Сравнение периферийного процессора PV 2.0 с\nфайлом Z7_PV20.051"));
                Picture(gui.form.get(), "main-waiting");
                QTest::keyClick(gui.form.get(), Qt::Key_Escape);  // the window's cancel button
            }
        });
        // A 1 ms timer fires only while CompareMMClick pumps events.
        timer.start(1);
        gui.form->CompareMMClick();
        QVERIFY(sawWaiting);
        QVERIFY(!gui.form->ReportLabel->isVisible() && !gui.form->CancelButton->isVisible());
        QVERIFY(gui.form->CompareMM->isEnabled() && gui.form->HelpMM->menuAction()->isEnabled());
        // After a cancel, the report is expected to hold exactly three lines.
        QCOMPARE(gui.form->ReportLines().Lines().size(), size_t{3});
    }

    void mainProcessorRunToTheVerdictAndTheReport()
    {
        Gui gui;
        gui.Build();
        auto wrong = gui.image;
        // Only byte 0x0123 is changed, and the bitwise complement guarantees it differs, so the
        // report must show that one address.
        wrong[0x0123] = static_cast<uint8_t>(~wrong[0x0123]);
        // This runs on every write to the line, but delivers the wrong image only in answer to the
        // single byte 0xAA.
        gui.line.onWrite = [&](testkit::ScriptedLine& l, const std::vector<uint8_t>& w) {
            if (w == std::vector<uint8_t>{0xAA}) l.Deliver(wrong, 2, 1);
        };
        gui.form->show();
        gui.form->CompareMMClick();
        QCOMPARE(gui.form->ReportLabel->text(), QStringLiteral("Данные не сравнились"));
        QCOMPARE(Colour(gui.form->ReportLabel), QColor(255, 0, 0));
        QVERIFY(!gui.form->Gauge->isVisible() && !gui.form->ProgressLabel->isVisible());
        Picture(gui.form.get(), "main-verdict");
        // Queued before ReportMMClick, which returns only after the report window is closed;
        // accept closes it.
        QTimer::singleShot(0, [&] {
            const QString text = gui.report->ReportMemo->toPlainText();
            QVERIFY(text.contains(QStringLiteral("Адрес    Процессор  Файл")));
            QVERIFY(text.contains(QStringLiteral("0123H    ")));
            QVERIFY(text.endsWith(QStringLiteral("\n\nДанные не сравнились")));
            Picture(gui.report, "report");
            // "Сохранить" over the reference file just compared: refused, the file kept.
            QStringList messages;
            // Both hooks are replaced so no real message box or file dialog opens, and the save
            // target is the reference file just compared.
            gui.report->message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& m) { messages << m; };
            gui.report->runSaveDialog = [&] { return QString::fromStdString((gui.folder / "Z7_MV10K.051").string()); };
            gui.report->SaveButton->click();
            QCOMPARE(messages.size(), 1);
            // An unchanged size of 4096 shows that the refused save left the reference file
            // intact.
            QCOMPARE(fs::file_size(gui.folder / "Z7_MV10K.051"), 4096u);
            QVERIFY(gui.report->isVisible());
            gui.report->accept();
        });
        gui.form->ReportMMClick();
    }

    void closingDuringARunClosesThePortAndTheWindow()
    {
        Gui gui;
        gui.WriteIni("[\xD4\xE0\xE9\xEB\xFB]\r\n\xD0\xE5\xE6\xE8\xEC=0\r\n");
        gui.Build();
        gui.form->show();
        // The stream begins, then the window is closed while bytes are collected.
        gui.line.Deliver(std::vector<uint8_t>(3000, 0x11), 50, 1);
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The window is closed as soon as the virtual clock reads more than 1000, while the
            // delivered bytes are still being collected.
            if (gui.clock.Now() > 1000) gui.form->close();
        });
        timer.start(1);
        gui.form->CompareMMClick();
        QVERIFY(!gui.form->isVisible());
        QVERIFY(!gui.line.open);
        // A virtual time well below 25000 shows that closing ended the run early, rather than the
        // run waiting out its own limits.
        QVERIFY(gui.clock.Now() < 25000);
    }

    void contentsShowsTheBundledHelp()
    {
        Gui gui;
        gui.Build();
        gui.form->show();
        const QList<QAction*> items = gui.form->HelpMM->actions();
        // The menu is expected to hold exactly these two items, with Contents first.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QStringLiteral("ContentsMM"));
        QCOMPARE(items[0]->text(), QStringLiteral("Содержание"));
        QCOMPARE(items[1]->text(), QStringLiteral("О программе"));

        // Triggering Contents must create the help window, show it and load the bundled text.
        items[0]->trigger();
        common::HelpWindow* window = gui.form->HelpWindow();
        QVERIFY(window && window->isVisible() && window->Loaded());
        const QString text = window->Browser()->toPlainText();
        for (const char* part : {"Данные сравнились", "Данные не сравнились", "Ошибка интерфейса с микроконтроллером",
                                 "Не найден файл", "Сравнение прервано", "Mcucheck.ini", "Z7_PV20.051", "Z7_MV10K.051",
                                 "/dev/ttyS", "dialout", "--compare", "74"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        // The example of a difference line is one the report really holds.
        const std::string example = DifferenceLine({0x0123, 0xFF, 0x00});
        // The example is built with the same DifferenceLine the report uses, so the help text must
        // match the real report format.
        QVERIFY2(text.contains(QString::fromStdString(example)), example.c_str());
        Picture(window, "help");
    }

    // While the first byte of a stream is awaited the window sleeps in its
    // event loop and the line's descriptor together: a byte on a real
    // pseudo-terminal wakes it, and so does a window event.
    void firstByteWaitSleepsUntilTheLineOrTheWindowWakesIt()
    {
        Gui gui;
        gui.Build();
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        std::unique_ptr<platform::SerialPort> port;
        QVERIFY(platform::OpenSerialDevice(ptsname(master), port));
        // The wait below needs a descriptor to sleep on, so a negative handle would make it
        // meaningless.
        QVERIFY(port->ArrivalHandle() >= 0);
        WaitDisplay& display = gui.form->WaitSide();
        // A guard far beyond either wake-up, so that a wait that does not
        // wake fails instead of sleeping its ten minutes.
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { guardFired = true; });

        // Writes one byte after 30 ms, from another thread, onto the terminal's master side.
        std::thread device([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const uint8_t byte = 0x5A;
            (void)!::write(master, &byte, 1);
        });
        // The guard is restarted before each loop. A wait that never wakes ends the loop after 20
        // s instead of running out its 600000 timeout.
        guard.start(20000);
        while (port->BytesWaiting() == 0 && !guardFired) display.WaitForLineOrEvents(*port, 600000);
        device.join();
        QVERIFY(!guardFired);
        // Exactly the one byte the device wrote must be waiting.
        QCOMPARE(port->BytesWaiting(), 1);

        bool clicked = false;
        // A timer event stands for a window event here. The loop can end only if
        // WaitForLineOrEvents returns after dispatching it, since nothing arrives on the line.
        QTimer::singleShot(30, [&] { clicked = true; });  // the Cancel button, say
        guard.start(20000);
        while (!clicked && !guardFired) display.WaitForLineOrEvents(*port, 600000);
        QVERIFY(clicked && !guardFired);
        // The port is closed before the master side it reads from.
        port->Close();
        ::close(master);
    }
};

// Runs every private slot of WindowsTest as a test case. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
