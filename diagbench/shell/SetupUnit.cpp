#include "diagbench/shell/SetupUnit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QValidator>

#include "diagbench/shell/RomChecksum.h"

namespace diagbench {

// Limits what the user types into the checksum field to four characters. A
// line edit's own maximum length would also cut a text the program sets: a
// hand-edited "11A2B" that the ROM test accepts would be shown as "11A2" and
// stored so on "Ok". The text the program put there last stands as it is.
class CrcLengthLimit : public QValidator {
public:
    CrcLengthLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    void Allow(const QString& text) { allowed_ = text; }
    State validate(QString& input, int&) const override
    {
        return input.size() <= limit_ || input == allowed_ ? Acceptable : Invalid;
    }

private:
    int limit_;
    QString allowed_;
};

TSetupForm::TSetupForm(TMicroController& link, BenchSettings& settings, platform::Clock& clock, QWidget* parent)
    : FixedDialog("SetupForm", QStringLiteral("Настройка"), QSize(289, 177), parent), link_(link), settings_(settings),
      clock_(clock)
{

    auto* group = new QGroupBox(QStringLiteral(" Общие "), this);
    group->setObjectName(QStringLiteral("GroupBox"));
    group->setGeometry(8, 8, 273, 129);

    QLabel* portLabel = common::AddLabel(group, QStringLiteral("COM-порт:"), 16, 32);
    ComSpin = new QSpinBox(group);
    ComSpin->setObjectName(QStringLiteral("ComSpin"));
    ComSpin->setAccessibleName(QStringLiteral("COM-порт"));
    ComSpin->setGeometry(72, 24, 41, 22);
    ComSpin->setRange(1, 4);
    ComSpin->findChild<QLineEdit*>()->setMaxLength(1);
    // An emptied field (or one left at a number outside 1..4) counts as its
    // nearest bound, so an empty one counts as 1, not as the value before.
    ComSpin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    portLabel->setBuddy(ComSpin);

    QLabel* modelLabel = common::AddLabel(group, QStringLiteral("Модель ККМ"), 136, 8);
    KkmTypeCombo = new QComboBox(group);
    KkmTypeCombo->setObjectName(QStringLiteral("KkmTypeCombo"));
    KkmTypeCombo->setAccessibleName(QStringLiteral("Модель ККМ"));
    KkmTypeCombo->addItems(
        {QStringLiteral("ЗЕРНИК-7Ф v.17"), QStringLiteral("ЗЕРНИК-7Ф v.18"), QStringLiteral("ЗЕРНИК-7К")});
    KkmTypeCombo->setGeometry(136, 24, 105, 22);
    modelLabel->setBuddy(KkmTypeCombo);

    QLabel* crcLabel = common::AddLabel(group, QStringLiteral("Контрольная сумма ПЗУ:"), 16, 64);
    CRCEdit = new QLineEdit(group);
    CRCEdit->setObjectName(QStringLiteral("CRCEdit"));
    CRCEdit->setAccessibleName(QStringLiteral("Контрольная сумма ПЗУ, HEX"));
    CRCEdit->setGeometry(152, 56, 57, 21);
    crcLimit_ = new CrcLengthLimit(4, CRCEdit);
    CRCEdit->setValidator(crcLimit_);
    crcLabel->setBuddy(CRCEdit);
    common::AddLabel(group, QStringLiteral("HEX"), 216, 64);

    DefineCRCButton =
        common::AddButton(group, "DefineCRCButton", QString::fromUtf8(kDefineCrcCaption), QRect(16, 88, 225, 25));
    OkButton = common::AddButton(this, "OkButton", QStringLiteral("Ok"), QRect(120, 144, 75, 25));
    CancelButton = common::AddButton(this, "CancelButton", QStringLiteral("Отмена"), QRect(200, 144, 75, 25));

    setTabOrder(ComSpin, DefineCRCButton);
    setTabOrder(DefineCRCButton, CRCEdit);
    setTabOrder(CRCEdit, KkmTypeCombo);
    setTabOrder(KkmTypeCombo, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(DefineCRCButton, &QPushButton::clicked, this, [this] { DefineCRCButtonClick(); });
}

// The fields are loaded each time the dialog is shown. They are not reloaded
// when it merely becomes active again (after one of its own message boxes):
// that would throw away what the user has typed but not yet stored.
void TSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormActivate();
}

void TSetupForm::FormActivate()
{
    ComSpin->setValue(settings_.Port());
    SetCrcText(settings_.CrcText());
    KkmTypeCombo->setCurrentIndex(settings_.Model());
}

void TSetupForm::OkButtonClick()
{
    if (running_) return;
    const std::string crc = CRCEdit->text().toStdString();
    if (!IsChecksumText(crc)) {
        message(this, QMessageBox::Information, QStringLiteral("Информация"),
                QStringLiteral("Введена некорректная контрольная сумма ПЗУ"));
        SetCrcText("0");
        return;
    }
    if (const auto stored = settings_.Store(PortValue(), crc, KkmTypeCombo->currentIndex()); !stored) {
        // Nothing was stored; the dialog stays open with what the user entered.
        message(this, QMessageBox::Warning, QStringLiteral("Информация"),
                QStringLiteral("Настройки не сохранены: %1.\n\nИсправьте причину и нажмите «Ok» ещё раз "
                               "или «Отмена», чтобы закрыть окно без сохранения.")
                    .arg(QString::fromStdString(stored.reason())));
        return;
    }
    accept();
}

int TSetupForm::PortValue()
{
    // The text may have been edited without the field losing the focus yet.
    ComSpin->interpretText();
    return ComSpin->value();
}

void TSetupForm::CancelButtonClick()
{
    if (!running_) reject();
}

void TSetupForm::DefineCRCButtonClick()
{
    if (running_) return;
    running_ = true;
    closeRequested_ = false;
    DefineRomChecksum(link_, PortValue(), *this, clock_, [this] { return closeRequested_; });
    running_ = false;
    if (closeRequested_) {
        closeRequested_ = false;
        reject();  // closed by its close box meanwhile: as "Отмена"
    }
}

void TSetupForm::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // The procedure stops after the page in hand, closes the port and then closes the dialog.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSetupForm::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape has a special meaning in this dialog.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void TSetupForm::SetBusy(bool busy)
{
    for (QWidget* w :
         {static_cast<QWidget*>(ComSpin), static_cast<QWidget*>(CRCEdit), static_cast<QWidget*>(DefineCRCButton),
          static_cast<QWidget*>(OkButton), static_cast<QWidget*>(CancelButton)})
        w->setEnabled(!busy);
}

void TSetupForm::SetCrcText(const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    crcLimit_->Allow(shown);
    CRCEdit->setText(shown);
}

void TSetupForm::SetButtonCaption(const std::string& text, bool repaintNow)
{
    DefineCRCButton->setText(QString::fromStdString(text));
    if (repaintNow) DefineCRCButton->repaint();
}

void TSetupForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TSetupForm::ShowNoLink()
{
    message(this, QMessageBox::Information, QStringLiteral("Информация"),
            QStringLiteral("Нет связи с микроконтроллером"));
}

}  // namespace diagbench
