/*
 * Builds the settings dialog with a type page, a port page and Ok. Each time the dialog is shown,
 * FormActivate loads the stored port and mode into the controls. OkButtonClick writes the port
 * first and the mode only if that succeeded, and the dialog closes only when both were stored.
 */
#include "mcucheck/shell/NastrUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "mcucheck/run/ProcessorTypes.h"

namespace mcucheck {

TNastrForm::TNastrForm(McuSettings& settings, QWidget* parent)
    : FixedDialog("NastrForm", QStringLiteral("Настройка"), QSize(kClientWidth, kClientHeight), parent,
                  common::TitleButtons::None),
      settings_(settings)
{
    PageControl = common::AddPageControl(this, kClientWidth, 174);
    PageControl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: 153px; }"));

    FileTabSheet = common::AddPage(PageControl, "FileTabSheet", QStringLiteral("Режим работы"));
    QLabel* typeLabel = common::AddLabel(FileTabSheet, QStringLiteral("Сравнить содержимое:"), 16, 16);
    CPUTypeCombo = new TypeComboBox(FileTabSheet);
    CPUTypeCombo->setObjectName(QStringLiteral("CPUTypeCombo"));
    CPUTypeCombo->setAccessibleName(QStringLiteral("Сравнить содержимое"));
    for (const auto& row : kProcessorTypes) CPUTypeCombo->addItem(QString::fromUtf8(row.setupName));
    // Index 1 is the default until FormActivate replaces it with the stored mode when the dialog
    // is shown.
    CPUTypeCombo->setCurrentIndex(1);
    CPUTypeCombo->setGeometry(16, 36, 270, 21);
    typeLabel->setBuddy(CPUTypeCombo);

    // COM 1 to COM 4 on the left, COM 5 to COM 8 on the right.
    COMRadioButton = common::AddPortPage(PageControl, 8, 5);
    // The port page is the second page added, after FileTabSheet at index 0.
    PortTabSheet = PageControl->widget(1);
    PageControl->setCurrentWidget(FileTabSheet);

    OkButton = common::AddOkButton(this, 188);
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

void TNastrForm::showEvent(QShowEvent* event)
{
    FormActivate();
    FixedDialog::showEvent(event);
}

void TNastrForm::FormActivate()
{
    const int port = settings_.Port();
    // A port outside 1 to 8 leaves the radio buttons as they were.
    if (port >= 1 && port <= 8) COMRadioButton[port - 1]->setChecked(true);
    const int mode = settings_.Mode();
    // A mode other than 0 or 1 gives index -1, which shows no selection.
    CPUTypeCombo->setCurrentIndex(mode == 0 || mode == 1 ? mode : -1);
}

void TNastrForm::OkButtonClick()
{
    auto stored = settings_.SetPort(common::CheckedPort(COMRadioButton));
    if (stored) stored = settings_.SetMode(CPUTypeCombo->currentIndex());
    // accept() runs only when SettingsStored reports success; otherwise the dialog stays open.
    if (common::SettingsStored(message, this, stored)) accept();
}

}  // namespace mcucheck
