// The settings dialog: loading, storing, refusals, cancelling, a settings file
// that cannot be written, and the checksum procedure with its close box.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "diagbench/shell/SetupUnit.h"
#include "tests/diagbench/shell/gui/GuiBench.h"

using namespace diagbench;
using namespace testkit;

namespace {
// Windows-1251 bytes of the file's names.
const std::string kHeader = "[\xCE\xE1\xF9\xE8\xE5]\r\n";
// These key names are raw bytes, followed by '='. The tests append ASCII values and end each line
// with CR LF, so file contents are compared byte for byte.
const std::string kPort = "\xCF\xEE\xF0\xF2=";
const std::string kModel = "\xCC\xEE\xE4\xE5\xEB\xFC\xCA\xCA\xCC=";
}  // namespace

// A GuiBench with a settings dialog built on the form's own link and settings and the bench's
// clock. The dialog shares the form's message hook, so its message boxes are recorded in
// b.messages.
struct SetupBench : GuiBench {
    SetupBench()
    {
        dialog = std::make_unique<TSetupForm>(form->Connection(), form->Settings(), clock, form.get());
        dialog->message = form->message;
    }
    // Put replaces the settings file with exactly these bytes. Binary mode keeps the CR LF line
    // ends as written.
    void Put(const std::string& bytes) { std::ofstream(Ini(), std::ios::binary) << bytes; }
    std::unique_ptr<TSetupForm> dialog;
};

class SetupFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(common::WindowFont()); }
    void showingLoadsTheStoredValuesOrTheDefaults();
    void okStoresTheThreeValuesAsTyped();
    void okRefusesAChecksumThatIsNotHexadecimal();
    void cancelWritesNothing();
    void aStoredChecksumIsKeptAsItStood();
    void anEmptiedPortCountsAsOne();
    void okWritesThroughALinkedFile();
    void aFileThatIsNotAPlainFileIsNeverReplaced();
    void aFileThatCannotBeWrittenKeepsTheDialogOpen();
    void theChecksumProcedureFillsTheField();
    void theCloseBoxDuringTheProcedureStopsItAndCancels();
    void enterAndEscapeDoNothingSpecial();
};

// Each show reads the settings file again. With no file, the dialog shows port 1, checksum "0" and
// the default variant. With stored values it shows them, keeping the checksum's lower case. A
// variant out of range falls back to the default.
void SetupFormTest::showingLoadsTheStoredValuesOrTheDefaults()
{
    SetupBench b;
    TSetupForm& d = *b.dialog;
    d.show();
    QCOMPARE(d.ComSpin->value(), 1);
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("0"));
    QCOMPARE(d.KkmTypeCombo->currentText(), QStringLiteral("ЗЕРНИК-7К"));
    // The dialog is hidden, so the next show() loads the file that Put is about to write.
    d.hide();

    b.Put(kHeader + kPort + "3\r\nCRC=a1f\r\n" + kModel + "1\r\n");
    d.show();
    QCOMPARE(d.ComSpin->value(), 3);
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("a1f"));
    QCOMPARE(d.KkmTypeCombo->currentText(), QStringLiteral("ЗЕРНИК-7Ф v.18"));
    d.hide();

    // A variant edited by hand out of range shows the default.
    b.Put(kHeader + kModel + "7\r\n");
    d.show();
    // Index 2 is the same variant the dialog shows when there is no file at all.
    QCOMPARE(d.KkmTypeCombo->currentIndex(), 2);
    QCOMPARE(d.windowTitle(), QStringLiteral("Настройка"));
    // The dialog's title and its fixed 289×177 size are checked once here.
    QCOMPARE(d.size(), QSize(289, 177));
}

// Ok closes the dialog as accepted. It writes the whole file: header, port, checksum exactly as
// typed (case and leading zero kept), then the variant's combo index. A second Ok rewrites all
// three keys again.
void SetupFormTest::okStoresTheThreeValuesAsTyped()
{
    SetupBench b;
    TSetupForm& d = *b.dialog;
    d.show();
    d.ComSpin->setValue(2);
    d.CRCEdit->setText(QStringLiteral("0A1F"));
    d.KkmTypeCombo->setCurrentIndex(2);
    d.OkButton->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(b.IniBytes(), kHeader + kPort + "2\r\nCRC=0A1F\r\n" + kModel + "2\r\n");

    // Showing the dialog again reloads the stored port 2, so the second file still holds port 2
    // even though it was not set again.
    d.show();
    d.CRCEdit->setText(QStringLiteral("a1f"));
    d.KkmTypeCombo->setCurrentIndex(0);
    d.OkButton->click();
    QCOMPARE(b.IniBytes(), kHeader + kPort + "2\r\nCRC=a1f\r\n" + kModel + "0\r\n");
    QVERIFY(b.messages.empty());
}

// Four checksums are refused: a non-hex digit, an empty field, a leading blank and a trailing
// dash. Each keeps the dialog open and shows one information message. The checksum field goes back
// to "0" while the port stays as typed, and no file is written.
void SetupFormTest::okRefusesAChecksumThatIsNotHexadecimal()
{
    SetupBench b;
    TSetupForm& d = *b.dialog;
    for (const QString& typed : {QStringLiteral("G1"), QString(), QStringLiteral(" 1A"), QStringLiteral("1A-")}) {
        // The message list is cleared on each pass, so each refused input must produce exactly one
        // message.
        b.messages.clear();
        d.show();
        d.ComSpin->setValue(4);
        d.CRCEdit->setText(typed);
        d.OkButton->click();
        QVERIFY2(d.isVisible(), qPrintable(typed));
        QCOMPARE(b.messages.size(), size_t(1));
        QCOMPARE(b.messages[0].text, QStringLiteral("Введена некорректная контрольная сумма ПЗУ"));
        QCOMPARE(b.messages[0].title, QStringLiteral("Информация"));
        QCOMPARE(b.messages[0].icon, QMessageBox::Information);
        QCOMPARE(d.CRCEdit->text(), QStringLiteral("0"));
        QCOMPARE(d.ComSpin->value(), 4);  // the rest of the input is kept
        QVERIFY(!std::filesystem::exists(b.Ini()));
        d.hide();
    }
}

// Cancel and the close box both close the dialog as rejected and leave the stored file
// byte-identical. The next show brings back the stored values, not the abandoned edits.
void SetupFormTest::cancelWritesNothing()
{
    SetupBench b;
    const std::string stored = kHeader + kPort + "3\r\nCRC=1234\r\n" + kModel + "1\r\n";
    b.Put(stored);
    TSetupForm& d = *b.dialog;
    d.show();
    d.ComSpin->setValue(1);
    d.CRCEdit->setText(QStringLiteral("FFFF"));
    d.CancelButton->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    d.show();
    d.ComSpin->setValue(2);
    d.close();  // the close box does the same
    QVERIFY(!d.isVisible());
    QCOMPARE(b.IniBytes(), stored);
    d.show();
    QCOMPARE(d.ComSpin->value(), 3);
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("1234"));
}

void SetupFormTest::aStoredChecksumIsKeptAsItStood()
{
    // Edited by hand to five digits, which the ROM test accepts (low 16 bits).
    SetupBench b;
    b.Put(kHeader + kPort + "1\r\nCRC=11A2B\r\n" + kModel + "2\r\n");
    TSetupForm& d = *b.dialog;
    d.show();
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("11A2B"));
    d.ComSpin->setValue(2);  // only the port is changed
    d.OkButton->click();
    QVERIFY(!d.isVisible());
    // The five-digit value is written back unchanged, not cut to four characters.
    QCOMPARE(b.IniBytes(), kHeader + kPort + "2\r\nCRC=11A2B\r\n" + kModel + "2\r\n");

    // The four-character limit still holds for typing.
    d.show();
    d.CRCEdit->setFocus();
    d.CRCEdit->end(false);
    // Typing at the end of a value already longer than four characters is refused, so the text
    // stays as it was.
    QTest::keyClicks(d.CRCEdit, QStringLiteral("C"));
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("11A2B"));
    d.CRCEdit->clear();
    // Typing into an empty field keeps only the first four characters.
    QTest::keyClicks(d.CRCEdit, QStringLiteral("12345"));
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("1234"));
}

// When the port field is emptied, port 1 is used. The checksum procedure takes port 1, and the
// field then shows 1 again. Ok also stores port 1.
void SetupFormTest::anEmptiedPortCountsAsOne()
{
    SetupBench b;
    b.Put(kHeader + kPort + "3\r\n");
    TSetupForm& d = *b.dialog;
    auto emptyThePort = [&] {
        d.ComSpin->setFocus();
        d.ComSpin->selectAll();
        QTest::keyClick(d.ComSpin, Qt::Key_Backspace);
        // An empty text shows that the spin box really was emptied, not reset to a value.
        QCOMPARE(d.ComSpin->text(), QString());
    };
    d.show();
    emptyThePort();
    d.DefineCRCButton->click();  // the procedure takes the port as it stands in the field
    QCOMPARE(b.form->Connection().PortNumber, 1);
    // The field shows 1 again after the procedure, so what is shown matches the port that was
    // used.
    QCOMPARE(d.ComSpin->value(), 1);

    d.ComSpin->setValue(3);
    emptyThePort();
    d.OkButton->click();
    QVERIFY(!d.isVisible());
    // Only the header, the port key and the port's first digit are compared, because the checksum
    // and variant that follow are not what this test is about.
    QCOMPARE(b.IniBytes().substr(0, kHeader.size() + kPort.size() + 1), kHeader + kPort + "1");
}

// The Ok click must write the new values into the file the link points at, leaving the link itself
// in place.
void SetupFormTest::okWritesThroughALinkedFile()
{
    // Benchset.ini kept elsewhere and linked beside the program stays a link.
    SetupBench b;
    const std::filesystem::path kept = b.dir / "kept" / "bench.ini";
    std::filesystem::create_directory(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << kHeader + kPort + "2\r\n";
    std::filesystem::create_symlink(kept, b.Ini());
    TSetupForm& d = *b.dialog;
    d.show();
    QCOMPARE(d.ComSpin->value(), 2);
    d.ComSpin->setValue(4);
    d.OkButton->click();
    QVERIFY(!d.isVisible());
    QVERIFY(std::filesystem::is_symlink(b.Ini()));
    QCOMPARE(std::filesystem::read_symlink(b.Ini()), kept);
    // Keys missing from the linked file are written with their defaults: checksum "0" and variant
    // 2.
    QCOMPARE(b.IniBytes(), kHeader + kPort + "4\r\nCRC=0\r\n" + kModel + "2\r\n");
}

// The file is refused when the settings path is a FIFO, or a link to an endless device. Show still
// reads the defaults, but Ok keeps the dialog open with a message saying the settings were not
// saved because the path is not an ordinary file. The entry on disk is left exactly as it was.
void SetupFormTest::aFileThatIsNotAPlainFileIsNeverReplaced()
{
    for (const auto odd : {GuiBench::Odd::Fifo, GuiBench::Odd::EndlessDevice}) {
        SetupBench b;
        b.MakeOddIni(odd);
        TSetupForm& d = *b.dialog;
        d.show();  // reads the defaults at once
        QCOMPARE(d.ComSpin->value(), 1);
        QCOMPARE(d.CRCEdit->text(), QStringLiteral("0"));
        QCOMPARE(d.KkmTypeCombo->currentIndex(), 2);
        d.ComSpin->setValue(2);
        d.OkButton->click();
        QVERIFY2(d.isVisible(), GuiBench::Name(odd));
        QCOMPARE(b.messages.size(), size_t(1));
        const QString& text = b.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Настройки не сохранены")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("не обычный файл")), qPrintable(text));
        QCOMPARE(d.ComSpin->value(), 2);  // what the user entered is kept
        // symlink_status does not follow links, so it reports the entry itself: still a FIFO, or
        // still a symbolic link.
        const auto type = std::filesystem::symlink_status(b.Ini()).type();
        QVERIFY(type ==
                (odd == GuiBench::Odd::Fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink));
    }
}

// A directory stands at the settings path. Ok keeps the dialog open and shows one message that
// names a folder as the cause. What the user typed is kept, and the directory is untouched.
void SetupFormTest::aFileThatCannotBeWrittenKeepsTheDialogOpen()
{
    SetupBench b;
    std::filesystem::create_directory(b.Ini());  // something no write can replace, even as root
    TSetupForm& d = *b.dialog;
    d.show();
    d.ComSpin->setValue(3);
    d.CRCEdit->setText(QStringLiteral("BEEF"));
    d.OkButton->click();
    QVERIFY(d.isVisible());
    QCOMPARE(b.messages.size(), size_t(1));
    QVERIFY2(b.messages[0].text.startsWith(QStringLiteral("Настройки не сохранены")), qPrintable(b.messages[0].text));
    QVERIFY2(b.messages[0].text.contains(QStringLiteral("папка")), qPrintable(b.messages[0].text));
    QCOMPARE(d.ComSpin->value(), 3);
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("BEEF"));
    QVERIFY(std::filesystem::is_directory(b.Ini()));

    // Once the cause is gone, the same input is stored.
    std::filesystem::remove(b.Ini());
    // The dialog is still open with the same input, so a second Ok click, without showing it
    // again, stores that input.
    d.OkButton->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(b.IniBytes(), kHeader + kPort + "3\r\nCRC=BEEF\r\n" + kModel + "2\r\n");
}

// A ROM of all-FFh bytes gives checksum "2000". While the procedure runs, the button caption shows
// progress. Ok, Cancel and the port field are disabled, but the variant combo stays enabled.
// Afterwards the field holds the result, the caption is restored, the link has taken port 3 from
// the field and is closed again, and no file is written.
void SetupFormTest::theChecksumProcedureFillsTheField()
{
    SetupBench b;
    b.monitor.rom = [](uint8_t, int) -> uint8_t { return 0xFF; };
    std::vector<int> ports;
    TSetupForm& d = *b.dialog;
    d.show();
    d.ComSpin->setValue(3);
    QStringList captionsDuringRun;
    // The zero-delay timer fires at the procedure's first event pump, so exactly one caption is
    // captured during the run.
    QTimer::singleShot(0, &d, [&] {
        captionsDuringRun << d.DefineCRCButton->text();
        QVERIFY(!d.OkButton->isEnabled() && !d.CancelButton->isEnabled() && !d.ComSpin->isEnabled());
        QVERIFY(d.KkmTypeCombo->isEnabled());
    });
    d.DefineCRCButton->click();
    QCOMPARE(captionsDuringRun.size(), 1);
    QVERIFY(captionsDuringRun[0].startsWith(QStringLiteral("Определение КС. Завершено ... ")));
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("2000"));
    QCOMPARE(d.DefineCRCButton->text(), QStringLiteral("Определить КС ПЗУ"));
    QVERIFY(d.OkButton->isEnabled() && d.CancelButton->isEnabled() && d.ComSpin->isEnabled());
    // The link takes the port from the dialog's field, not from the stored settings.
    QCOMPARE(b.form->Connection().PortNumber, 3);
    QVERIFY(!b.form->Connection().IsOpen());
    QVERIFY2(!std::filesystem::exists(b.Ini()), "only Ok stores");
    if (const QByteArray dir = qgetenv("SHELL_SCREENSHOT_DIR"); !dir.isEmpty())
        d.grab().save(QString::fromLocal8Bit(dir) + "/setup-dialog.png");

    // When the monitor is silent, the procedure shows the no-link message once. It sets the field
    // to "0" and re-enables Ok.
    b.monitor.silent = true;
    d.DefineCRCButton->click();
    QCOMPARE(b.messages.size(), size_t(1));
    QCOMPARE(b.messages[0].text, QStringLiteral("Нет связи с микроконтроллером"));
    QCOMPARE(d.CRCEdit->text(), QStringLiteral("0"));
    QVERIFY(d.OkButton->isEnabled());
}

// Closing the dialog during the procedure stops it after at most one ROM page. The dialog is
// rejected with no message, the link is closed, and the stored file is left unchanged. When shown
// again, the dialog is usable, with Ok enabled and the button caption reset.
void SetupFormTest::theCloseBoxDuringTheProcedureStopsItAndCancels()
{
    SetupBench b;
    const std::string stored = kHeader + kPort + "2\r\n";
    b.Put(stored);
    TSetupForm& d = *b.dialog;
    d.show();
    QTimer::singleShot(0, &d, [&] { d.close(); });
    d.DefineCRCButton->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(b.monitor.romPages.size() <= 1u);
    QVERIFY(b.messages.empty());
    QVERIFY(!b.form->Connection().IsOpen());
    QVERIFY(!d.ChecksumRunning());
    QCOMPARE(b.IniBytes(), stored);
    // Shown again, it is ready for use.
    d.show();
    QVERIFY(d.OkButton->isEnabled());
    QCOMPARE(d.DefineCRCButton->text(), QStringLiteral("Определить КС ПЗУ"));
}

// Escape on the dialog and Return in the checksum field neither close the dialog nor store
// anything.
void SetupFormTest::enterAndEscapeDoNothingSpecial()
{
    SetupBench b;
    TSetupForm& d = *b.dialog;
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    QTest::keyClick(d.CRCEdit, Qt::Key_Return);
    QVERIFY(d.isVisible());
    QVERIFY(!std::filesystem::exists(b.Ini()));
}

QTEST_MAIN(SetupFormTest)
#include "SetupFormTest.moc"
