// The report window shows the run's lines in a fixed-pitch font and saves
// them through its save dialog; the about box carries the texts it is given.
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ReportFile.h"
#include "common/comparer/ReportUnit.h"
#include "tests/support/ScratchDir.h"

using namespace common;

// Each slot drives a TReportForm or TAboutBox directly and swaps the save dialog, message box and
// reference lookup for lambdas through the form's function members, so no window waits for a user.
class ReportFormTest : public QObject {
    Q_OBJECT

    static std::string Bytes(const QString& path)
    {
        // Reads the whole file as raw bytes; a missing file gives an empty string.
        std::ifstream in(path.toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private slots:
    void showsTheLinesOfTheLastRunInAFixedPitchFont()
    {
        Report report;
        TReportForm form(report);
        form.show();
        // A report with no lines shows no text at all.
        QCOMPARE(form.ShownText(), QString());

        report.Append("Адрес    ПЗУ  Файл");
        report.Append("0000H    12H  34H");
        form.hide();
        form.show();  // every showing shows the lines as they are now
        QCOMPARE(form.ShownText(), QStringLiteral("Адрес    ПЗУ  Файл\n0000H    12H  34H"));
        QCOMPARE(form.ReportMemo->toPlainText(), form.ShownText());
        // Row 1's size hint is 15 pixels high, with a 12-pixel fixed-pitch font.
        QCOMPARE(form.ReportMemo->model()->index(1, 0).data(Qt::SizeHintRole).toSize().height(), 15);
        QVERIFY(QFontInfo(form.ReportMemo->font()).fixedPitch());
        QCOMPARE(form.ReportMemo->font().pixelSize(), 12);
        QCOMPARE(form.windowTitle(), QStringLiteral("Отчет о сравнении"));
        QCOMPARE(form.size(), QSize(TReportForm::kWidth, TReportForm::kHeight));

        // A third constructor argument replaces the default window title.
        TReportForm other(report, nullptr, {QStringLiteral("Отчет о сравнении прошивки")});
        QCOMPARE(other.windowTitle(), QStringLiteral("Отчет о сравнении прошивки"));
    }

    void savesThroughItsDialogReplacingAnExistingFile()
    {
        Report report;
        TReportForm form(report);
        QCOMPARE(form.ReportSaveDialog->windowTitle(), QStringLiteral("Сохранить как ..."));
        QCOMPARE(form.ReportSaveDialog->nameFilters(), QStringList{QStringLiteral("Текстовые файлы (*.txt)")});
        QCOMPARE(form.ReportSaveDialog->defaultSuffix(), QStringLiteral("txt"));
        // Replacement happens without a confirmation prompt from the dialog.
        QVERIFY(form.ReportSaveDialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(form.ReportSaveDialog->acceptMode(), QFileDialog::AcceptSave);

        const testkit::ScratchDir dir("romcheck-report");
        const QString path = QString::fromStdString((dir / "отчет.txt").string());
        // An older, longer file is placed first, so the empty save below proves the file is
        // truncated rather than written over in place.
        std::ofstream(path.toStdString()) << "an older, longer report";
        QString chosen = path;
        int asked = 0;
        // Each save runs this in place of the dialog: `chosen` is the answer, an empty string
        // means cancelled, and `asked` counts the runs.
        form.runSaveDialog = [&] {
            ++asked;
            return chosen;
        };
        QStringList messages;
        form.message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& text) { messages << text; };

        form.SaveButton->click();  // an empty report gives an empty file
        QCOMPARE(Bytes(path), std::string());

        report.Append("");
        report.Append("Данные сравнились");
        form.SaveButton->click();
        QCOMPARE(Bytes(path), ReportFileBytes(report.Lines()));
        // The empty first line gives a leading CR LF, and every line ends in CR LF.
        QCOMPARE(Bytes(path), std::string("\r\n\xC4\xE0\xED\xED\xFB\xE5 \xF1\xF0\xE0\xE2\xED\xE8\xEB\xE8\xF1\xFC\r\n"));

        chosen.clear();  // cancelled: nothing happens
        form.SaveButton->click();
        QCOMPARE(Bytes(path), ReportFileBytes(report.Lines()));

        // A folder that does not exist makes the write fail, which is reported as a message, not
        // thrown.
        chosen = QString::fromStdString((dir / "нет такой папки/отчет.txt").string());
        form.SaveButton->click();
        // Four clicks, four dialog runs, the cancelled one included.
        QCOMPARE(asked, 4);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Отчет не сохранен")));
    }

    void refusesToSaveOverAReferenceFileByAnyName()
    {
        Report report;
        report.Append("Данные не сравнились");
        TReportForm form(report);
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        const auto reference = folder / "Z7K_110.prg";
        const std::string image(0x10000, '\x5A');
        std::ofstream(reference, std::ios::binary) << image;
        // A symbolic link and a hard link reach the reference under other names; the refusal has
        // to see through both.
        std::filesystem::create_symlink(reference, folder / "link.prg");
        std::filesystem::create_hard_link(reference, folder / "twin.prg");
        // The list also names a path that does not exist, which must not stop the check on the
        // real reference.
        form.referenceFiles = [&] { return std::vector<std::filesystem::path>{folder / "none.prg", reference}; };
        QString chosen;
        form.runSaveDialog = [&] { return chosen; };
        QStringList messages;
        form.message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& text) { messages << text; };
        form.show();

        // The last name reaches the reference through a "." segment.
        for (const char* name : {"Z7K_110.prg", "link.prg", "twin.prg", "./Z7K_110.prg"}) {
            chosen = QString::fromStdString((folder / name).string());
            form.SaveButton->click();
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.takeFirst().contains(QStringLiteral("эталонный файл")), name);
            // The 65536 bytes of 5Ah must be untouched after each refused save.
            QCOMPARE(Bytes(QString::fromStdString(reference.string())), image);
            QVERIFY(form.isVisible());  // another name can be chosen
        }
        // An ordinary new name in the same folder saves with no message.
        chosen = QString::fromStdString((folder / "report.txt").string());
        form.SaveButton->click();
        QVERIFY(messages.isEmpty());
        QCOMPARE(Bytes(chosen), ReportFileBytes(report.Lines()));
    }

    void aboutBoxCarriesItsTexts()
    {
        // With no arguments the box carries its default texts.
        TAboutBox about;
        QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("ProductName"))->text(), QStringLiteral("Romcheck.exe"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("VersLabel"))->text(), QStringLiteral("Версия 1.0"));
        QVERIFY(about.findChild<QLabel*>(QStringLiteral("Version"))->text().contains(QStringLiteral("ЗЕРНИК-7K")));

        // Four texts given here replace the defaults; only the product name is checked.
        TAboutBox other({QStringLiteral("Mcucheck.exe"), QStringLiteral("Другое"), QStringLiteral("Версия 2.0"), {}});
        QCOMPARE(other.findChild<QLabel*>(QStringLiteral("ProductName"))->text(), QStringLiteral("Mcucheck.exe"));
        other.show();
        auto* ok = other.findChild<QPushButton*>(QStringLiteral("OKButton"));
        // OK is the default button, and clicking it accepts and closes the box.
        QVERIFY(ok->isDefault());
        ok->click();
        QVERIFY(!other.isVisible());
        QCOMPARE(other.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(ReportFormTest)
#include "ReportFormTest.moc"
