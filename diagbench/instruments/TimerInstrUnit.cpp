/*
 * Shows the clock chip's time on ten dot-matrix characters and contains the window that hosts
 * them. ClockWatch::Run opens the port, falling back to the second baud rate if the first fails.
 * It then reads the eight clock registers in a loop with the command that matches the board model
 * and turns five of them into characters. It redraws only the matrices whose character changed,
 * until Stop or a failed or unanswered read. TTimerInstrForm builds the toolbar, the matrices and
 * the colon dots, and acts as the ClockScreen that ClockWatch draws on and reports through.
 */
#include "diagbench/instruments/TimerInstrUnit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include "diagbench/controls/Matrix.h"

namespace diagbench {

// ---- ClockWatch ------------------------------------------------------------

std::array<uint8_t, ClockScreen::kMatrices> ClockCharacters(std::span<const uint8_t, 8> registers)
{
    constexpr int kShown[] = {4, 5, 2, 1, 0};  // date, month, hours, minutes, seconds
    std::array<uint8_t, ClockScreen::kMatrices> text{};
    for (int i = 0; i < 5; ++i) {
        const uint8_t r = registers[kShown[i]];
        // Each register gives two characters, high nibble first: 0x59 becomes '5' then '9'.
        text[2 * i] = static_cast<uint8_t>(0x30 + (r >> 4));
        text[2 * i + 1] = static_cast<uint8_t>(0x30 + (r & 0x0F));
    }
    return text;
}

ClockWatch::ClockWatch(TMicroController& link, const SettingsSource& settings, ClockScreen& screen)
    : link_(link), settings_(settings), screen_(screen)
{
}

void ClockWatch::Activate()
{
    // Every matrix is reset to '0' before any reading, and Run later replaces these characters.
    for (int m = 1; m <= ClockScreen::kMatrices; ++m) screen_.Show(m, '0');
}

void ClockWatch::Run()
{
    // A second Start while the loop is running returns at once instead of nesting a new loop.
    if (running_) return;
    running_ = true;
    screen_.AllControlsEnabled(false);
    // Only Ф v.17 boards have the clock line on P3.2; any other value reads as К.
    const bool v17 = settings_.Model() == kModelF17;
    // Some units' monitors listen at 10416 baud; the speed that answered, or
    // the second one, stays for every later user of the connection.
    link_.BaudRate = kFirstBaud;
    if (!link_.Open(settings_.Port())) {
        link_.Close();
        link_.BaudRate = kSecondBaud;
        link_.Open();
    }
    stopFlag_ = false;
    for (;;) {
        std::array<uint8_t, 8> registers{};
        bool answered = false;
        // ok is false when the link exchange fails, and answered is false when the link works but
        // the clock chip gave no reply; each case ends the loop with its own message.
        const bool ok = v17 ? link_.ReadClockV17(0, registers, answered) : link_.ReadClock(0, registers, answered);
        if (!ok) {
            screen_.Message(QMessageBox::Information, QStringLiteral("Информация"),
                            QStringLiteral("Нет связи с микроконтроллером"));
            break;
        }
        if (!answered) {
            screen_.Message(QMessageBox::Information, QStringLiteral("Неисправность"),
                            QStringLiteral("Нет связи с микросхемой таймера"));
            break;
        }
        const auto text = ClockCharacters(registers);
        // Only the characters that changed are set, so a normal second tick redraws one or two
        // matrices rather than all ten.
        for (int m = 1; m <= ClockScreen::kMatrices; ++m)
            if (screen_.Shown(m) != text[m - 1]) screen_.Show(m, text[m - 1]);
        screen_.ProcessEvents();
        // Stop takes effect after a full read and redraw, never in the middle of one.
        if (stopFlag_) break;
    }
    link_.Close();
    screen_.AllControlsEnabled(true);
    running_ = false;
}

// ---- TTimerInstrForm ---------------------------------------------------------

namespace {

constexpr QColor kPanelColour(147, 192, 129);
constexpr QColor kLitColour(0, 0, 160);
constexpr QColor kColonColour(128, 128, 128);

// What each matrix shows, for assistive technology.
const char* const kMatrixNames[ClockScreen::kMatrices] = {
    "Число, десятки", "Число, единицы",  "Месяц, десятки",  "Месяц, единицы",   "Часы, десятки",
    "Часы, единицы",  "Минуты, десятки", "Минуты, единицы", "Секунды, десятки", "Секунды, единицы",
};

}  // namespace

TTimerInstrForm::TTimerInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                                 QWidget* parent)
    : InstrumentForm("TimerInstrForm", QStringLiteral("Тест микросхемы таймера"), QSize(430, 124), link, settings,
                     clock, parent, Placement::ScreenCentre),
      watch_(link_, settings_, *this)
{
    buttons_ = AddStartStopExit(AddDockedToolBar(this, 79));
    connect(buttons_.start, &QToolButton::clicked, this, [this] { StartButtonClick(); });
    connect(buttons_.stop, &QToolButton::clicked, this, [this] { StopButtonClick(); });
    connect(buttons_.exit, &QToolButton::clicked, this, [this] { ExitButtonClick(); });

    QLabel* label = common::AddLabel(this, QStringLiteral("Запустите тест и проконтролируйте правильность хода часов"),
                                     8, 34, true);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(8, 34, 409, label->height());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);

    QWidget* panel = common::AddPanel(this, "ClockPanel", QRect(8, 52, 412, 64), common::Bevel::None,
                                      common::Bevel::None, kPanelColour);
    panel->setAccessibleName(QStringLiteral("Часы"));
    // The matrices come in pairs 32 pixels apart, with wider gaps between the pairs where the
    // colon dots go.
    constexpr int kX[kMatrices] = {8, 40, 88, 120, 184, 216, 264, 296, 344, 376};
    for (int m = 1; m <= kMatrices; ++m) {
        auto* matrix = new TMatrix(panel);
        matrix->setObjectName(QStringLiteral("Matrix%1").arg(m));
        matrix->setAccessibleName(QString::fromUtf8(kMatrixNames[m - 1]));
        matrix->setGeometry(kX[m - 1], 12, 29, 47);
        matrix->SetBG_Color(kPanelColour);
        matrix->SetReset_Color(kPanelColour);
        matrix->SetSet_Color(kLitColour);
        matrices_[m - 1] = matrix;
    }
    // date:month, a gap, hours:minutes:seconds.
    int dot = 0;
    // Three colon x positions times two dots each make six squares, named Colon1..Colon6 in order.
    for (int x : {75, 251, 331})
        for (int y : {21, 37}) {
            auto* square = new QFrame(panel);
            square->setObjectName(QStringLiteral("Colon%1").arg(++dot));
            square->setGeometry(x, y, 6, 6);
            square->setAutoFillBackground(true);
            QPalette p = square->palette();
            p.setColor(QPalette::Window, kColonColour);
            square->setPalette(p);
        }
}

void TTimerInstrForm::FormActivate()
{
    watch_.Activate();
}

void TTimerInstrForm::StartButtonClick()
{
    RunOperation([this] { watch_.Run(); });
}

void TTimerInstrForm::StopButtonClick()
{
    watch_.RequestStop();
}

void TTimerInstrForm::ExitButtonClick()
{
    // Exit closes the window rather than rejecting it as a dialog.
    close();
}

uint8_t TTimerInstrForm::Shown(int matrix) const
{
    // matrix is numbered 1..10, which is the same numbering ClockWatch uses.
    return matrices_[matrix - 1]->Sym();
}

void TTimerInstrForm::Show(int matrix, uint8_t sym)
{
    matrices_[matrix - 1]->SetSym(sym);
}

void TTimerInstrForm::AllControlsEnabled(bool value)
{
    buttons_.Enable(value);
}

void TTimerInstrForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TTimerInstrForm::Message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    message(this, icon, title, text);
}

}  // namespace diagbench
