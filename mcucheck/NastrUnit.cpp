/*
 * Builds Mcucheck's settings dialog in code: one tab for the processor type, one tab of eight COM
 * radio buttons, and an Ok button. Each time the dialog is shown it reloads both values from
 * McuSettings. Ok writes the port and then the mode, and closes only when both are stored;
 * otherwise it shows a warning and stays open. TypeComboBox refuses typed characters in the closed
 * box and in its open list alike, beeping instead.
 */
#include "mcucheck/NastrUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "mcucheck/ProcessorTypes.h"

namespace mcucheck {

namespace {

// A key that would type a character rather than move through the list.
bool TypesCharacter(const QKeyEvent* key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

TypeComboBox::TypeComboBox(QWidget* parent) : QComboBox(parent)
{
    // Keys pressed in the open popup list go to its view, not to the combo box, so they are caught
    // with an event filter.
    view()->installEventFilter(this);
}

void TypeComboBox::keyPressEvent(QKeyEvent* event)
{
    if (TypesCharacter(event)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool TypeComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The open list would jump to an item by its first letters; it takes no typing either.
    if (event->type() == QEvent::KeyPress && TypesCharacter(static_cast<QKeyEvent*>(event))) {
        QApplication::beep();
        // Returning true swallows the key, so the list never searches by it.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

TNastrForm::TNastrForm(McuSettings& settings, QWidget* parent)
    : FixedDialog("NastrForm", QStringLiteral("Настройка"), QSize(kClientWidth, kClientHeight), parent,
                  common::TitleButtons::None),
      settings_(settings)
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(4, 4, kClientWidth - 8, 174);
    PageControl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: 153px; }"));

    // Page "Режим работы".
    FileTabSheet = new QWidget;
    FileTabSheet->setObjectName(QStringLiteral("FileTabSheet"));
    PageControl->addTab(FileTabSheet, QStringLiteral("Режим работы"));
    QLabel* typeLabel = common::AddLabel(FileTabSheet, QStringLiteral("Сравнить содержимое:"), 16, 16);
    CPUTypeCombo = new TypeComboBox(FileTabSheet);
    CPUTypeCombo->setObjectName(QStringLiteral("CPUTypeCombo"));
    CPUTypeCombo->setAccessibleName(QStringLiteral("Сравнить содержимое"));
    for (const auto& row : kProcessorTypes) CPUTypeCombo->addItem(QString::fromUtf8(row.setupName));
    // Index 1 is only the state before the first showing; FormActivate replaces it from the
    // settings.
    CPUTypeCombo->setCurrentIndex(1);
    CPUTypeCombo->setGeometry(16, 36, 270, 21);
    typeLabel->setBuddy(CPUTypeCombo);

    // Page "Порты": COM 1 to COM 4 on the left, COM 5 to COM 8 on the right.
    PortTabSheet = new QWidget;
    PortTabSheet->setObjectName(QStringLiteral("PortTabSheet"));
    PageControl->addTab(PortTabSheet, QStringLiteral("Порты"));
    common::AddLabel(PortTabSheet, QStringLiteral("Выберите COM порт к которому подключен \nмикроконтроллер:"), 8, 8);
    for (int i = 0; i < 8; ++i) {
        const QString caption = QStringLiteral("COM %1").arg(i + 1);
        auto* radio = new QRadioButton(caption, PortTabSheet);
        radio->setObjectName(QStringLiteral("COM%1RadioButton").arg(i + 1));
        radio->setAccessibleName(caption);
        // For example, i = 5 is placed at x 160 and y 48 + 24·1 = 72, the second row of the right
        // column.
        radio->setGeometry(i < 4 ? 24 : 160, 48 + 24 * (i % 4), 100, 19);
        COMRadioButton[i] = radio;
    }
    // Radio buttons sharing a parent are exclusive, so checking one unchecks the rest.
    COMRadioButton[4]->setChecked(true);
    PageControl->setCurrentWidget(FileTabSheet);

    OkButton = common::AddButton(this, "OkButton", QStringLiteral("Ok"), QRect(121, 188, 75, 25));
    OkButton->setDefault(true);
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
    // A stored port outside 1..8 leaves whatever button is checked as it was.
    if (port >= 1 && port <= 8) COMRadioButton[port - 1]->setChecked(true);
    const int mode = settings_.Mode();
    // Any mode other than 0 or 1 shows no item, and Ok then passes index -1 on to SetMode.
    CPUTypeCombo->setCurrentIndex(mode == 0 || mode == 1 ? mode : -1);
}

void TNastrForm::OkButtonClick()
{
    // With no button checked, port 1 is stored.
    int port = 1;
    for (int i = 0; i < 8; ++i)
        if (COMRadioButton[i]->isChecked()) port = i + 1;
    auto stored = settings_.SetPort(port);
    // The mode is written only after the port is stored, so a failed mode leaves the new port
    // already written.
    if (stored) stored = settings_.SetMode(CPUTypeCombo->currentIndex());
    if (!stored) {
        message(this, QMessageBox::Warning, QStringLiteral("Настройка"),
                QStringLiteral("Настройки не сохранены: %1").arg(QString::fromStdString(stored.reason())));
        return;
    }
    accept();
}

}  // namespace mcucheck
