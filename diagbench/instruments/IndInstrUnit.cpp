#include "diagbench/instruments/IndInstrUnit.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QToolButton>

#include "diagbench/controls/Digit.h"

namespace diagbench {

// ---- TIndInstrForm -----------------------------------------------------------

namespace {

constexpr QColor kPanelColour(53, 83, 43);
constexpr QColor kLitColour(255, 255, 0);
constexpr QColor kDarkColour(63, 98, 51);

}  // namespace

TIndInstrForm::TIndInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                             QWidget* parent)
    : InstrumentForm("IndInstrForm", QStringLiteral("Тест индикатора"), QSize(699, 136), link, settings, clock, parent,
                     Placement::ScreenCentre),
      drive_(link_, settings_, clock_, *this)
{
    // The window takes the keys itself: F1 ... F12 step the positions.
    setFocusPolicy(Qt::StrongFocus);

    buttons_ = AddStartStopExit(AddDockedToolBar(this, 79));
    connect(buttons_.start, &QToolButton::clicked, this, [this] { StartButtonClick(); });
    connect(buttons_.stop, &QToolButton::clicked, this, [this] { StopButtonClick(); });
    connect(buttons_.exit, &QToolButton::clicked, this, [this] { ExitButtonClick(); });

    QWidget* panel = common::AddPanel(this, "DigitPanel", QRect(5, 33, 689, 97), common::Bevel::None,
                                      common::Bevel::None, kPanelColour);
    panel->setAccessibleName(QStringLiteral("Индикатор"));
    for (int n = 1; n <= IndicatorDrive::kPositions; ++n) {
        auto* digit = new TDigit(panel);
        digit->setObjectName(QStringLiteral("Digit%1").arg(n));
        digit->setAccessibleName(QStringLiteral("Позиция %1").arg(n));
        digit->setGeometry(8 + 56 * (n - 1), 8, 57, 81);
        digit->SetBG_Color(kPanelColour);
        digit->SetSet_Color(kLitColour);
        digit->SetReset_Color(kDarkColour);
        digits_[n - 1] = digit;
    }
}

void TIndInstrForm::FormActivate()
{
    drive_.Activate();
}

void TIndInstrForm::StartButtonClick()
{
    RunOperation([this] { drive_.AutomaticPass(); });
}

void TIndInstrForm::StopButtonClick()
{
    drive_.RequestStop();
}

void TIndInstrForm::ExitButtonClick()
{
    close();
}

bool TIndInstrForm::FormKeyDown(int keyCode)
{
    return drive_.Step(keyCode);
}

void TIndInstrForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12 && FormKeyDown(0x70 + (key - Qt::Key_F1))) {
        event->accept();
        return;
    }
    InstrumentForm::keyPressEvent(event);
}

void TIndInstrForm::ShowSegment(int position, uint8_t v)
{
    TDigit* digit = digits_[position - 1];
    for (int k = 0; k < 8; ++k) digit->SetLit(static_cast<Segment>(k), v >> k & 1);
}

void TIndInstrForm::PointOff(int position)
{
    digits_[position - 1]->SetSeg_H(false);
}

void TIndInstrForm::DarkenAll()
{
    for (TDigit* digit : digits_) SetSegments(digit, 0);
}

void TIndInstrForm::AllControlsEnabled(bool value)
{
    buttons_.Enable(value);
}

void TIndInstrForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TIndInstrForm::NoLink()
{
    message(this, QMessageBox::Information, QStringLiteral("Информация"),
            QStringLiteral("Нет связи с микроконтроллером"));
}

}  // namespace diagbench
