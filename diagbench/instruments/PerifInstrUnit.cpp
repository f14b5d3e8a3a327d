/*
 * Builds the peripheral-connector window with one row per line, holding an automatic button and a
 * manual button, plus the connector drawing and the state marks. The window also serves as the
 * view for lines_, which calls back for marks, button states, event pumping and the no-link
 * message. Manual clicks and F1..F10 step a line through lines_.ManualStep. Automatic clicks run
 * lines_.Automatic through RunOperation. While a line runs automatically, its own button reads
 * "Стоп" and a click on it asks lines_ to stop.
 */
#include "diagbench/instruments/PerifInstrUnit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

#include "diagbench/instruments/ConnectorDrawing.h"

namespace diagbench {
namespace {
const QString kAutoCaption = QStringLiteral("Автомат");
const QString kStopCaption = QStringLiteral("Стоп");

QString Q(std::string_view text)
{
    // Passes the explicit length, so the text needs no terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

TPerifInstrForm::TPerifInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                                 QWidget* parent)
    : InstrumentForm("PerifInstrForm", QStringLiteral("Тест разъемов периферийных устройств"), QSize(660, 460), link,
                     settings, clock, parent, Placement::ScreenCentre),
      lines_(link, settings, clock)
{
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(0, 0, 660, 460);

    QFont autoFont(QStringLiteral("Liberation Serif"));
    autoFont.setStyleHint(QFont::Serif);
    autoFont.setPixelSize(13);
    QFont manualFont(QStringLiteral("Liberation Mono"));
    manualFont.setStyleHint(QFont::Monospace);
    manualFont.setPixelSize(11);

    for (int k = 0; k < kLineCount; ++k) {
        const LineInfo& info = kLines[k];
        // Rows are 32 pixels apart: k 0 at y 16, k 3 at y 112.
        const int y = 16 + 32 * k;
        const auto line = static_cast<Line>(k);
        const std::string autoName(info.autoButton), manualName(info.manualButton);
        AutoButtons[k] = common::AddButton(this, autoName.c_str(), kAutoCaption, QRect(8, y, 100, 25));
        AutoButtons[k]->setFont(autoFont);
        // Several buttons say "Автомат": the accessible name says whose.
        AutoButtons[k]->setAccessibleName(kAutoCaption + QStringLiteral(" ") + Q(info.caption).simplified());
        ManualButtons[k] = common::AddButton(this, manualName.c_str(), Q(info.caption), QRect(112, y, 100, 25));
        ManualButtons[k]->setFont(manualFont);
        ManualButtons[k]->setAccessibleName(Q(info.caption).simplified());
        connect(ManualButtons[k], &QPushButton::clicked, this, [this, line] { ManualButtonClick(line); });
        // runningLine_ decides what a click means: on the running line's button it is Stop, on any
        // other button it starts that line's automatic mode.
        connect(AutoButtons[k], &QPushButton::clicked, this, [this, line, k] {
            if (runningLine_ == k)
                OnStopClick();
            else
                AutoButtonClick(line);
        });
    }

    auto* drawing = new ConnectorDrawing(this);
    drawing->setGeometry(224, 8, 430, 445);
    AddStateMarks(this);

    // The window sees every key before its controls do.
    installEventFilter(this);
    // Only children that exist at this point get the filter, so it is installed after every
    // control and mark has been created.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool TPerifInstrForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        FormKeyDown(static_cast<QKeyEvent*>(event)->key());
        // Returning true consumes every key press, so no control reacts to keys itself, for
        // example Space on a focused button.
        return true;
    }
    return InstrumentForm::eventFilter(watched, event);
}

void TPerifInstrForm::FormKeyDown(int key)
{
    // While an automatic mode holds the port the keys step nothing: a manual
    // step would open the port a second time under the loop.
    if (key < Qt::Key_F1 || key > Qt::Key_F10 || lines_.Running()) return;
    // F1 maps to index 0, F2 to 1 and so on, and the click takes the same path as a mouse click.
    ManualButtons[key - Qt::Key_F1]->click();
}

void TPerifInstrForm::ManualButtonClick(Line line)
{
    lines_.ManualStep(line, *this);
}

void TPerifInstrForm::AutoButtonClick(Line line)
{
    RunOperation([this, line] { lines_.Automatic(line, *this); });
}

void TPerifInstrForm::OnStopClick()
{
    lines_.RequestStop();
}

void TPerifInstrForm::AllControlsEnabled(bool value)
{
    for (int k = 0; k < kLineCount; ++k) {
        ManualButtons[k]->setEnabled(value);
        AutoButtons[k]->setEnabled(value);
    }
}

void TPerifInstrForm::SetMark(std::string_view mark, bool red, bool repaintNow)
{
    // A mark name with no matching StateMark child is ignored.
    if (auto* shape = findChild<StateMark*>(Q(mark))) {
        shape->SetRed(red);
        if (repaintNow) shape->repaint();
    }
}

void TPerifInstrForm::SetAutoRunning(Line line, bool running)
{
    const int k = static_cast<int>(line);
    // -1 means that no line is running automatically.
    runningLine_ = running ? k : -1;
    AutoButtons[k]->setText(running ? kStopCaption : kAutoCaption);
    // Only this line's button is enabled again, so its Stop caption can be clicked while the other
    // controls stay as they were set.
    if (running) AutoButtons[k]->setEnabled(true);
}

void TPerifInstrForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TPerifInstrForm::ShowNoLink()
{
    message(this, QMessageBox::Information, QStringLiteral("Информация"),
            QStringLiteral("Нет связи с микроконтроллером"));
}

}  // namespace diagbench
