#include "diagbench/instruments/TimerInstrUnit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include "diagbench/controls/Matrix.h"

namespace diagbench {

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
    close();
}

uint8_t TTimerInstrForm::Shown(int matrix) const
{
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

void TTimerInstrForm::Message(const QString& title, const QString& text)
{
    message(this, QMessageBox::Information, title, text);
}

}  // namespace diagbench
