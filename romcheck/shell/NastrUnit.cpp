/*
 * Builds the settings dialog and ties its widgets to RomtoolSettings. Each showing reloads the
 * port, version and path from the file. Opening the version list saves the typed path under the
 * version still shown, and choosing a version then loads that version's path. OK writes the port
 * and then, if a version is selected, its path together with Режим, and accepts only after both
 * succeed. The activating_ flag stops the index change made while loading from replacing the edit
 * box text.
 */
#include "romcheck/shell/NastrUnit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace romcheck {

VersionComboBox::VersionComboBox(QWidget* parent) : common::ListOnlyComboBox(parent) {}

void VersionComboBox::showPopup()
{
    // Emitted before the list opens, so the handler still sees the old currentIndex and saves the
    // path under the version the user was looking at.
    emit dropDown();
    QComboBox::showPopup();
}

TNastrForm::TNastrForm(RomtoolSettings& settings, QWidget* parent)
    : FixedDialog("NastrForm", QStringLiteral("Настройка"), QSize(kClientWidth, kClientHeight), parent,
                  common::TitleButtons::None),
      settings_(settings)
{
    PageControl = common::AddPageControl(this, kClientWidth, 172);

    FileTabSheet = common::AddPage(PageControl, "FileTabSheet", QStringLiteral("Режим работы"));
    QLabel* kkmLabel = common::AddLabel(FileTabSheet, QStringLiteral("Работа с ККМ"), 8, 12, true);
    KKMComboBox = new QComboBox(FileTabSheet);
    KKMComboBox->setObjectName(QStringLiteral("KKMComboBox"));
    KKMComboBox->setAccessibleName(QStringLiteral("Работа с ККМ"));
    KKMComboBox->addItem(QStringLiteral("ЗЕРНИК-7K"));
    // Only one item exists and the box cannot be changed.
    KKMComboBox->setEnabled(false);
    KKMComboBox->setGeometry(110, 8, 185, 21);
    kkmLabel->setBuddy(KKMComboBox);

    Z7GroupBox = new QGroupBox(FileTabSheet);
    Z7GroupBox->setObjectName(QStringLiteral("Z7GroupBox"));
    Z7GroupBox->setGeometry(8, 38, 287, 98);
    QLabel* versLabel = common::AddLabel(Z7GroupBox, QStringLiteral("Сравнить содержимое ПЗУ версии:"), 8, 20);
    VersZ7ComboBox = new VersionComboBox(Z7GroupBox);
    VersZ7ComboBox->setObjectName(QStringLiteral("VersZ7ComboBox"));
    VersZ7ComboBox->setAccessibleName(QStringLiteral("Сравнить содержимое ПЗУ версии"));
    for (const auto& row : kVersions) VersZ7ComboBox->addItem(QString::fromLatin1(row.version));
    // No version is shown until FormActivate selects the stored one; an out-of-range Режим leaves
    // it at -1.
    VersZ7ComboBox->setCurrentIndex(-1);
    VersZ7ComboBox->setGeometry(200, 16, 79, 21);
    versLabel->setBuddy(VersZ7ComboBox);
    QLabel* fileLabel = common::AddLabel(Z7GroupBox, QStringLiteral("С файлом:"), 8, 46);
    Z7FilenameEdit = new QLineEdit(Z7GroupBox);
    Z7FilenameEdit->setObjectName(QStringLiteral("Z7FilenameEdit"));
    Z7FilenameEdit->setAccessibleName(QStringLiteral("С файлом"));
    Z7FilenameEdit->setGeometry(8, 64, 250, 21);
    fileLabel->setBuddy(Z7FilenameEdit);
    Z7FilenameButton = new QToolButton(Z7GroupBox);
    Z7FilenameButton->setObjectName(QStringLiteral("Z7FilenameButton"));
    Z7FilenameButton->setText(QStringLiteral("..."));
    Z7FilenameButton->setAccessibleName(QStringLiteral("Выбрать файл"));
    Z7FilenameButton->setToolTip(QStringLiteral("Выбрать файл"));
    Z7FilenameButton->setGeometry(258, 64, 21, 21);

    // The vector is indexed port - 1 elsewhere, so COM 1 is element 0. widget(1) is the port page,
    // placed after FileTabSheet.
    COMRadioButton = common::AddPortPage(PageControl, 4, 1);
    PortTabSheet = PageControl->widget(1);
    PageControl->setCurrentWidget(FileTabSheet);

    OkButton = common::AddOkButton(this, 186);

    browseFile = [](QWidget* parent, const QString& current) {
        // The dialog opens in the folder of the path typed now. A cancelled dialog returns an
        // empty string, which Z7FilenameButtonClick ignores.
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть"), QFileInfo(current).path(),
                                            QStringLiteral("Все файлы (*)"));
    };
    connect(VersZ7ComboBox, &VersionComboBox::dropDown, this, [this] { VersZ7ComboBoxDropDown(); });
    connect(VersZ7ComboBox, &QComboBox::currentIndexChanged, this, [this](int i) { VersZ7ComboBoxChange(i); });
    connect(Z7FilenameButton, &QToolButton::clicked, this, [this] { Z7FilenameButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

void TNastrForm::showEvent(QShowEvent* event)
{
    // Runs before the base handler, so the widgets already hold the file's values when the dialog
    // appears.
    FormActivate();
    FixedDialog::showEvent(event);
}

void TNastrForm::FormActivate()
{
    activating_ = true;
    const int port = settings_.Port();
    // A stored port outside 1..4 leaves the radio buttons as they were last time.
    if (port >= 1 && port <= 4) COMRadioButton[port - 1]->setChecked(true);
    const int mode = settings_.Mode();
    if (VersionOf(mode)) {
        Z7FilenameEdit->setText(QString::fromStdString(settings_.ReferencePath(mode)));
        VersZ7ComboBox->setCurrentIndex(mode);
        KKMComboBox->setCurrentIndex(0);
    }
    // This reruns the read for a valid mode. For an invalid one the combo keeps its index from the
    // previous showing: with Режим 5 and version 1 last shown, version 1's stored path is loaded.
    if (const int i = VersZ7ComboBox->currentIndex(); VersionOf(i))
        Z7FilenameEdit->setText(QString::fromStdString(settings_.ReferencePath(i)));
    activating_ = false;
}

bool TNastrForm::Stored(const platform::Result& result)
{
    return common::SettingsStored(message, this, result);
}

void TNastrForm::VersZ7ComboBoxDropDown()
{
    // The path typed for the version shown is kept before another is chosen.
    const int i = VersZ7ComboBox->currentIndex();
    // A failed write is reported, but the list still opens.
    if (VersionOf(i)) Stored(settings_.StoreReferencePath(i, Z7FilenameEdit->text().toStdString()));
}

void TNastrForm::VersZ7ComboBoxChange(int index)
{
    // Index -1 (nothing selected) changes nothing.
    if (activating_ || !VersionOf(index)) return;
    Z7FilenameEdit->setText(QString::fromStdString(settings_.ReferencePath(index)));
}

void TNastrForm::Z7FilenameButtonClick()
{
    const QString chosen = browseFile(this, Z7FilenameEdit->text());
    if (!chosen.isEmpty()) Z7FilenameEdit->setText(chosen);
}

void TNastrForm::OkButtonClick()
{
    // The port is written first; if that fails the dialog stays open and the version is not
    // written.
    if (!Stored(settings_.StorePort(common::CheckedPort(COMRadioButton)))) return;
    const int i = VersZ7ComboBox->currentIndex();
    // With no version selected, only the port is saved before the dialog closes.
    if (VersionOf(i) && !Stored(settings_.StoreVersion(i, Z7FilenameEdit->text().toStdString()))) return;
    accept();
}

}  // namespace romcheck
