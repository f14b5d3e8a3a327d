// The settings dialog: first start, the version box's list opening storing
// the typed path while arrow keys do not, refused typing, "Ok" and Esc.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "tests/romcheck/shell/RomGui.h"

using namespace romcheck;

// Drives the settings dialog of a RomGui rig through Qt Test, with a fresh rig in each slot. Each
// slot shows the dialog, changes its widgets directly or through simulated keys, and then checks
// the widgets, the settings object that belongs to the main form, or the raw Romtool.ini text. The
// dialog is built on form->Settings(), so anything it stores can be read back through that object.
// The order of steps matters: opening the version list stores the typed path before "Ok", an arrow
// key in the box does not, and "Ok" commits port, version index and path together. A failed write
// is seen by swapping the dialog's message hook for a collector.
class NastrFormTest : public QObject {
    Q_OBJECT

    static QString Path(const RomGui& gui, const char* name)
    {
        // Folder() already ends in a separator, so this gives the full path of a file in the rig's
        // temporary folder, the place default reference paths point to.
        return QString::fromStdString((gui.Folder() / name).string());
    }

private slots:
    // On a first start nothing is stored yet, so every widget shows its built-in default and
    // Romtool.ini must not exist or must still be empty.
    void firstStartShowsTheDefaults()
    {
        RomGui gui;
        gui.nastr->show();
        QVERIFY(gui.nastr->COMRadioButton[0]->isChecked());
        QCOMPARE(gui.nastr->VersZ7ComboBox->currentText(), QStringLiteral("1.0.0"));
        QCOMPARE(gui.nastr->Z7FilenameEdit->text(), Path(gui, "Z7K_100.prg"));
        QCOMPARE(gui.nastr->KKMComboBox->currentText(), QStringLiteral("ЗЕРНИК-7K"));
        QVERIFY(!gui.nastr->KKMComboBox->isEnabled());
        QCOMPARE(gui.nastr->size(), QSize(317, 218));
        QVERIFY(!(gui.nastr->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(gui.Ini().empty());  // showing writes nothing
    }

    // The typed path is stored when the version list opens, not when the version changes by
    // keyboard, so two ways of leaving the same text give different stored results.
    void openingTheListStoresTheTypedPathAndArrowKeysDoNot()
    {
        RomGui gui;
        auto& settings = gui.form->Settings();
        gui.nastr->show();
        // Cyrillic letters and a space check that the path survives the QString to std::string
        // round trip unchanged.
        gui.nastr->Z7FilenameEdit->setText(QStringLiteral("/эталоны/мой 100.prg"));
        // Opening the popup stores the edit's text for the version shown at that moment, index 0
        // here, so ReferencePath(0) holds it before "Ok" is pressed.
        gui.nastr->VersZ7ComboBox->showPopup();
        QCOMPARE(settings.ReferencePath(0), std::string("/эталоны/мой 100.prg"));  // before "Ok"
        gui.nastr->VersZ7ComboBox->hidePopup();
        // Choosing index 2 loads that version's stored path into the edit, here the default
        // Z7K_110.prg, and does not store the mode, which stays 0 until "Ok".
        gui.nastr->VersZ7ComboBox->setCurrentIndex(2);  // chosen from the list
        QCOMPARE(gui.nastr->Z7FilenameEdit->text(), Path(gui, "Z7K_110.prg"));
        QCOMPARE(settings.Mode(), 0);

        // Typed for 1.1.0, then the arrow key: the typed path is not kept.
        gui.nastr->Z7FilenameEdit->setText(QStringLiteral("/lost.prg"));
        // Key_Up moves from index 2 to 1 and loads 1.0.1's path. The text typed for 1.1.0 is
        // dropped, so ReferencePath(2) still holds its default.
        QTest::keyClick(gui.nastr->VersZ7ComboBox, Qt::Key_Up);
        QCOMPARE(gui.nastr->VersZ7ComboBox->currentIndex(), 1);
        QCOMPARE(gui.nastr->Z7FilenameEdit->text(), Path(gui, "Z7K_101.prg"));
        QCOMPARE(settings.ReferencePath(2), Path(gui, "Z7K_110.prg").toStdString());

        // Typing does not choose a version.
        QTest::keyClicks(gui.nastr->VersZ7ComboBox, QStringLiteral("1.1.0"));
        // Typed characters do not select an item, so the index stays at 1.
        QCOMPARE(gui.nastr->VersZ7ComboBox->currentIndex(), 1);
    }

    // Port is stored as the button index plus one (button 3 gives 4), and mode as the version
    // box's index.
    void okStoresPortVersionAndPathEscStoresNothing()
    {
        RomGui gui;
        auto& settings = gui.form->Settings();
        gui.nastr->show();
        gui.nastr->COMRadioButton[3]->setChecked(true);
        gui.nastr->VersZ7ComboBox->setCurrentIndex(2);
        gui.nastr->Z7FilenameEdit->setText(QStringLiteral("/ref/110.prg"));
        gui.nastr->OkButton->click();
        QVERIFY(!gui.nastr->isVisible());
        QCOMPARE(settings.Port(), 4);
        QCOMPARE(settings.Mode(), 2);
        QCOMPARE(settings.ReferencePath(2), std::string("/ref/110.prg"));

        // Showing again fills the widgets from the stored values: port 4 checks button 3, and
        // index 2 shows its stored path.
        gui.nastr->show();  // shows what is stored
        QVERIFY(gui.nastr->COMRadioButton[3]->isChecked());
        QCOMPARE(gui.nastr->Z7FilenameEdit->text(), QStringLiteral("/ref/110.prg"));
        gui.nastr->COMRadioButton[0]->setChecked(true);
        gui.nastr->Z7FilenameEdit->setText(QStringLiteral("/other.prg"));
        // The Ini snapshot proves that Esc hides the dialog without writing any of the changed
        // widgets.
        const std::string before = gui.Ini();
        QTest::keyClick(gui.nastr, Qt::Key_Escape);
        QVERIFY(!gui.nastr->isVisible());
        QCOMPARE(gui.Ini(), before);

        // A port beyond the four buttons leaves them as they were; "Ok" stores the button's.
        QVERIFY(settings.StorePort(6).ok());
        gui.nastr->show();
        QVERIFY(gui.nastr->COMRadioButton[0]->isChecked());
        gui.nastr->OkButton->click();
        QCOMPARE(settings.Port(), 1);
    }

    void aFailedWriteIsShownAndTheDialogStays()
    {
        RomGui gui;
        QStringList messages;
        // The hook replaces the message box, so the test collects each message's text instead of
        // blocking on a modal dialog.
        gui.nastr->message = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& t) { messages << t; };
        // A directory named Romtool.ini cannot be opened as a file, so the write on "Ok" fails.
        std::filesystem::create_directory(gui.Folder() / "Romtool.ini");  // a folder where the file should be
        gui.nastr->show();
        gui.nastr->OkButton->click();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Настройки не сохранены")));
        // On a failed write the dialog stays open, so the user can retry or cancel.
        QVERIFY(gui.nastr->isVisible());
    }
};

// QTEST_MAIN supplies main(), creates the application object the widgets need, and runs each
// private slot as a test.
QTEST_MAIN(NastrFormTest)
#include "NastrFormTest.moc"
