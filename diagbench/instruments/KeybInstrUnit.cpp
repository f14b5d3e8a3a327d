/*
 * Builds the keyboard test window and lets KeyboardScan drive it. The window has a floating tool
 * bar with Start, Stop and Exit, a sunken bevel, and a grey keyboard panel. On the panel, each
 * entry of kKeys gets a raised panel with an inner bevel and a shadowed caption, and six LED
 * frames sit above the keys. Every widget is named from its key's name, and the view methods find
 * it again by that name. A key's pressed state lives in the widgets themselves: the inner bevel's
 * shadow guards repeated presses and releases, and the accessible description is what
 * KeyShownPressed reads. Start hands this window to the scan as its view; the scan calls back to
 * show keys, LEDs, events and the lost link.
 */
#include "diagbench/instruments/KeybInstrUnit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "diagbench/instruments/InstrumentToolBar.h"
#include "diagbench/instruments/KeyboardLayout.h"

namespace diagbench {
namespace {

// These texts also serve as the state: KeyShownPressed compares a panel's description with
// kPressed.
const QString kPressed = QStringLiteral("нажата");
const QString kReleased = QStringLiteral("отпущена");
const QColor kLedDark(0, 64, 0);
const QColor kLedLit(0, 255, 0);

// A key's caption: black bold text with a white shadow. The label's own
// colour (its palette's window colour, not drawn) is the colour of its key,
// which a released key's panel takes back from it.
class KeyCaption : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The white copy is drawn 1 pixel down and to the right first, then the black text over it,
    // which gives the shadow.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(rect().translated(1, 1), Qt::AlignCenter, text());
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Without auto-fill, a child widget does not paint its palette's Window colour, so the fill would
// not show.
void Fill(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QString Name(std::string_view name, const char* suffix)
{
    // Built from data and size because a string_view need not end in a null; "b1D" with "_Panel"
    // gives "b1D_Panel".
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) + QLatin1String(suffix);
}

}  // namespace

TKeybInstrForm::TKeybInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                               QWidget* parent)
    : InstrumentForm("KeybInstrForm", QStringLiteral("Тест клавиатуры"), QSize(476, 384), link, settings, clock, parent,
                     Placement::ScreenCentre),
      scan_(link, settings)
{
    // At 79 wide, the bar holds Start (2 to 25), Stop (25 to 48), the separator and Exit (54 to
    // 77).
    buttons_ = AddStartStopExit(AddFloatingToolBar(this, 79));
    StartButton = buttons_.start;
    StopButton = buttons_.stop;
    ExitButton = buttons_.exit;
    connect(StartButton, &QToolButton::clicked, this, [this] { StartButtonClick(); });
    connect(StopButton, &QToolButton::clicked, this, [this] { StopButtonClick(); });
    connect(ExitButton, &QToolButton::clicked, this, [this] { ExitButtonClick(); });

    // Fills the 476 x 384 client below the 28-pixel strip; it is lowered so that it lies under the
    // keyboard panel.
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(0, 28, 476, 356);
    bevel->lower();

    auto* keyboard = new QFrame(this);
    keyboard->setObjectName(QStringLiteral("KeyboardPanel"));
    keyboard->setAccessibleName(QStringLiteral("Клавиатура"));
    keyboard->setFrameStyle(QFrame::Panel | QFrame::Raised);
    keyboard->setLineWidth(2);
    keyboard->setGeometry(5, 33, 465, 345);
    Fill(keyboard, QColor(192, 192, 192));

    // Every name in kKeys is different, so each name finds exactly one panel, bevel and label; the
    // names must stay unique.
    for (const KeyInfo& key : kKeys) {
        const QColor colour(key.colour.r, key.colour.g, key.colour.b);
        auto* panel = new QFrame(keyboard);
        panel->setObjectName(Name(key.name, "_Panel"));
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setGeometry(key.x, key.y, key.width, key.height);
        Fill(panel, colour);
        const QString caption = QString::fromUtf8(key.caption.data(), static_cast<qsizetype>(key.caption.size()));
        panel->setAccessibleName(QStringLiteral("Клавиша ") + caption);
        panel->setAccessibleDescription(kReleased);

        // The inner bevel's shadow, raised or sunken, is what PressKey and UnPressKey test to see
        // a key's current state.
        auto* inner = new QFrame(panel);
        inner->setObjectName(Name(key.name, "_Bevel"));
        inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
        inner->setLineWidth(2);
        inner->setGeometry(1, 1, key.width - 2, key.height - 2);

        auto* label = new KeyCaption(caption, panel);
        label->setObjectName(Name(key.name, "_Label"));
        QFont font = key.serif ? QFont(QStringLiteral("Liberation Serif")) : common::WindowFont(true);
        // Only the "^" key has serif set; the style hint lets Qt choose another serif face when
        // Liberation Serif is not installed.
        if (key.serif) font.setStyleHint(QFont::Serif);
        font.setBold(true);
        font.setPixelSize(key.captionPx);
        label->setFont(font);
        // The label keeps the key's own colour in its palette, so UnPressKey can put it back after
        // a press has filled the panel white.
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, colour);
        label->setPalette(palette);
        label->setGeometry(3, 3, key.width - 6, key.height - 6);
    }

    // The names run Led1_Panel to Led6_Panel, counted from 1 like SetLed's led argument.
    for (int i = 0; i < kLedCount; ++i) {
        auto* led = new QFrame(keyboard);
        led->setObjectName(QStringLiteral("Led%1_Panel").arg(i + 1));
        led->setFrameStyle(QFrame::Panel | QFrame::Raised);
        led->setGeometry(kLedX[i], 8, 17, 9);
        led->setAccessibleName(QStringLiteral("Светодиод %1").arg(i + 1));
        led->setAccessibleDescription(QStringLiteral("не горит"));
        Fill(led, kLedDark);
    }
}

TKeybInstrForm::~TKeybInstrForm() = default;

void TKeybInstrForm::UseSound(platform::Sound& sound)
{
    // Once sound_ is set, Start no longer opens the desktop sound.
    sound_ = &sound;
    scan_.UseSound(sound);
}

void TKeybInstrForm::FormActivate()
{
    UnPressKeys();
}

void TKeybInstrForm::StartButtonClick()
{
    RunOperation([this] {
        // The desktop sound is opened on the first Start only, and only when no sound was given.
        // The window owns it in desktopSound_, and later starts reuse it through sound_.
        if (!sound_) {
            desktopSound_ = platform::OpenDesktopSound([] { QApplication::beep(); });
            UseSound(*desktopSound_);
        }
        scan_.Run(*this);
    });
}

void TKeybInstrForm::StopButtonClick()
{
    // Only sets the scan's request; the scan ends by itself.
    scan_.RequestStop();
}

void TKeybInstrForm::ExitButtonClick()
{
    reject();
}

void TKeybInstrForm::AllControlsEnabled(bool value)
{
    buttons_.Enable(value);
}

void TKeybInstrForm::PressKey(std::string_view name)
{
    if (name.empty()) return;
    auto* panel = findChild<QFrame*>(Name(name, "_Panel"));
    if (!panel) return;
    auto* inner = panel->findChild<QFrame*>(Name(name, "_Bevel"));
    // A key that already shows pressed is left alone, so the label is never moved twice. The bevel
    // child is used without a check, because the constructor creates one for every panel.
    if (inner->frameShadow() == QFrame::Sunken) return;
    Fill(panel, Qt::white);
    inner->setFrameShadow(QFrame::Sunken);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAccessibleDescription(kPressed);
    // The pressed look: a white fill, no outer frame, a sunken bevel and the caption moved 2
    // pixels up and to the left.
    if (auto* label = panel->findChild<QLabel*>(Name(name, "_Label"))) label->move(label->pos() - QPoint(2, 2));
}

void TKeybInstrForm::UnPressKey(std::string_view name)
{
    if (name.empty()) return;
    auto* panel = findChild<QFrame*>(Name(name, "_Panel"));
    if (!panel) return;
    auto* inner = panel->findChild<QFrame*>(Name(name, "_Bevel"));
    // Releasing a key that already shows released does nothing, so UnPressKeys can be called on
    // every activation.
    if (inner->frameShadow() == QFrame::Raised) return;
    inner->setFrameShadow(QFrame::Raised);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAccessibleDescription(kReleased);
    if (auto* label = panel->findChild<QLabel*>(Name(name, "_Label"))) {
        // The key's colour comes back from the label's palette, and the caption moves back by the
        // 2 pixels the press took.
        Fill(panel, label->palette().color(QPalette::Window));
        label->move(label->pos() + QPoint(2, 2));
    }
}

void TKeybInstrForm::UnPressKeys()
{
    for (const KeyInfo& key : kKeys) UnPressKey(key.name);
}

bool TKeybInstrForm::KeyShownPressed(std::string_view name) const
{
    const auto* panel = findChild<QFrame*>(Name(name, "_Panel"));
    // An unknown name finds no panel and reads as released.
    return panel && panel->accessibleDescription() == kPressed;
}

void TKeybInstrForm::SetLed(int led, bool lit)
{
    // A number outside 1 ... 6 finds no panel and changes nothing.
    if (auto* panel = findChild<QFrame*>(QStringLiteral("Led%1_Panel").arg(led))) {
        Fill(panel, lit ? kLedLit : kLedDark);
        panel->setAccessibleDescription(lit ? QStringLiteral("горит") : QStringLiteral("не горит"));
    }
}

void TKeybInstrForm::ProcessEvents()
{
    // Lets the Stop click and repaints be handled while the scan loops.
    QCoreApplication::processEvents();
}

void TKeybInstrForm::ShowNoLink()
{
    message(this, QMessageBox::Information, QStringLiteral("Информация"),
            QStringLiteral("Нет связи с микроконтроллером"));
}

}  // namespace diagbench
