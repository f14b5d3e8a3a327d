#include "diagbench/instruments/IndInstrUnit.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QToolButton>

#include "diagbench/controls/Digit.h"

namespace diagbench {

// ---- IndicatorDrive ----------------------------------------------------------

IndicatorDrive::IndicatorDrive(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                               IndicatorScreen& screen)
    : link_(link), settings_(settings), clock_(clock), screen_(screen)
{
}

void IndicatorDrive::Activate()
{
    segState_.fill(0);
    lastDigit_ = -1;
    selectKnown_ = false;
}

// Selects one position: the select latch of its group gets its bit, after the
// other group's latch is cleared when it may hold a position.
bool IndicatorDrive::Select(int position, bool clearOther)
{
    if (position <= 8) {
        if (clearOther && !link_.WriteByte(kSelectHigh, 0x00)) return false;
        return link_.WriteByte(kSelectLow, static_cast<uint8_t>(1u << (position - 1)));
    }
    if (clearOther && !link_.WriteByte(kSelectLow, 0x00)) return false;
    return link_.WriteByte(kSelectHigh, static_cast<uint8_t>(1u << (position - 9)));
}

void IndicatorDrive::PassFailed()
{
    screen_.AllControlsEnabled(true);
    link_.Close();
    screen_.NoLink();
    running_ = false;
}

void IndicatorDrive::AutomaticPass()
{
    if (running_) return;
    running_ = true;
    selectKnown_ = false;
    screen_.AllControlsEnabled(false);
    link_.Open(settings_.Port());  // a port that does not open shows as the failure of the first write
    stopFlag_ = false;
    do {
        screen_.DarkenAll();
        for (int n = 1; n <= kPositions; ++n) {
            if (!link_.WriteByte(kSegmentLatch, 0xFF) || !Select(n, n == 1 || n == 9)) return PassFailed();
            for (int k = 0; k < 8; ++k) {
                const auto v = static_cast<uint8_t>(1u << k);
                screen_.ShowSegment(n, v);
                if (!link_.WriteByte(kSegmentLatch, static_cast<uint8_t>(0xFF - v))) return PassFailed();
                clock_.Sleep(kPassStepMs);
                screen_.ProcessEvents();
                if (stopFlag_) break;
            }
            screen_.PointOff(n);
            if (stopFlag_) break;
        }
        if (!link_.WriteByte(kSegmentLatch, 0xFF)) return PassFailed();
    } while (!stopFlag_);
    screen_.AllControlsEnabled(true);
    link_.Close();
    running_ = false;
}

bool IndicatorDrive::Step(int keyCode)
{
    constexpr int kF1 = 0x70, kF10 = 0x79, kF12 = 0x7B;
    if (running_ || keyCode < kF1 || keyCode > kF12) return false;
    const int n = keyCode - (kF1 - 1);
    link_.Open(settings_.Port());
    const bool consumed = keyCode == kF10;
    if (n != lastDigit_) screen_.DarkenAll();
    uint8_t& state = segState_[n - 1];
    state = static_cast<uint8_t>(state << 1);
    if (state == 0) state = 1;
    screen_.ShowSegment(n, state);
    // The screen shows one position only, so the unit must too. Its segment
    // latches hold what each position was last given: a move to another
    // position first blanks the one still selected, as the pass does. Moving
    // into the other group clears that group's select; so does the first step
    // after activation or a pass, in either group, since the run's indicator
    // test or the pass may have left a position of the other group selected.
    const bool moving = n != lastDigit_ || !selectKnown_;
    const bool clearOther = n <= 8 ? (lastDigit_ > 8 || !selectKnown_) : (lastDigit_ <= 8 || !selectKnown_);
    if ((moving && !link_.WriteByte(kSegmentLatch, 0xFF)) || !Select(n, clearOther) ||
        !link_.WriteByte(kSegmentLatch, static_cast<uint8_t>(0xFF - state))) {
        selectKnown_ = false;
        link_.Close();
        screen_.NoLink();
        return consumed;
    }
    clock_.Sleep(kManualStepMs);
    lastDigit_ = n;
    selectKnown_ = true;
    link_.Close();
    return consumed;
}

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
