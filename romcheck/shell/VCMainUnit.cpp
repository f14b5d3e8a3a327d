#include "romcheck/shell/VCMainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "platform/files/UserDirs.h"
#include "romcheck/report/AboutUnit.h"
#include "romcheck/report/ReportUnit.h"
#include "romcheck/shell/NastrUnit.h"

namespace romcheck {

namespace {
constexpr int kStatusHeight = 19;
constexpr int kPortPanelWidth = 170;

void SetColour(QLabel* label, Rgb colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.r, colour.g, colour.b));
    label->setPalette(palette);
}
}  // namespace

QIcon RomcheckIcon()
{
    // A chip with its pins, "ПЗУ" on it.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(128, 128, 128));
    for (int i = 0; i < 6; ++i) {
        p.drawLine(9 + 3 * i, 2, 9 + 3 * i, 6);
        p.drawLine(9 + 3 * i, 26, 9 + 3 * i, 30);
    }
    p.fillRect(6, 6, 21, 20, QColor(40, 40, 40));
    p.setPen(QColor(80, 160, 160));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(6, 6, 21, 20), Qt::AlignCenter, QStringLiteral("ПЗУ"));
    p.end();
    return QIcon(picture);
}

TVCMainForm::TVCMainForm(QWidget* parent) : QMainWindow(parent)
{
    FormCreate(nullptr, &platform::SystemClock(), platform::SettingsDir(), platform::DataDir());
}

TVCMainForm::TVCMainForm(RomLink::PortOpener opener, platform::Clock& clock, std::filesystem::path folder,
                         QWidget* parent)
    : QMainWindow(parent)
{
    FormCreate(std::move(opener), &clock, std::move(folder));
}

TVCMainForm::~TVCMainForm() = default;

void TVCMainForm::FormCreate(RomLink::PortOpener opener, platform::Clock* clock, std::filesystem::path folder,
                             std::filesystem::path referenceFolder)
{
    link_ = opener ? std::make_unique<RomLink>(std::move(opener), *clock) : std::make_unique<RomLink>();
    settings_ = std::make_unique<RomtoolSettings>(std::move(folder), std::move(referenceFolder));
    runner_ = std::make_unique<CompareRunner>(*link_, *settings_, report_, static_cast<RunView&>(*this));

    setObjectName(QStringLiteral("VCMainForm"));
    setWindowTitle(QStringLiteral("Сравнение ПЗУ ККМ ЗЕРНИК-7K с эталонными файлами"));
    setWindowIcon(RomcheckIcon());
    common::SetFixedFrame(*this);
    BuildMenu();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);

    ReportLabel = new QLabel(central);
    ReportLabel->setObjectName(QStringLiteral("ReportLabel"));
    ReportLabel->setFont(common::WindowFont(true));
    ReportLabel->setGeometry(8, 6, kClientWidth - 16, 44);
    ReportLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ReportLabel->setWordWrap(true);
    ReportLabel->hide();

    ProgressLabel = new QLabel(QStringLiteral("Идет сравнение ..."), central);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setFont(common::WindowFont(true));
    ProgressLabel->setGeometry(8, 54, 200, 16);
    ProgressLabel->hide();

    Gauge = new common::TGauge(common::kComparerGauge, central);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setAccessibleName(QStringLiteral("Ход сравнения"));
    Gauge->setFont(common::WindowFont());
    Gauge->setGeometry(8, 72, 425, 25);
    Gauge->hide();

    CancelButton = common::AddButton(central, "CancelButton", QStringLiteral("Отмена"), QRect(441, 72, 78, 25));
    CancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    // The window's cancel button: Esc presses it while it is shown.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (CancelButton->isVisible()) CancelButton->click();
    });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setFixedHeight(kStatusHeight);
    status->setSizeGripEnabled(false);
    status->setAccessibleName(QStringLiteral("Строка состояния"));
    // The labels here and above the gauge are read by their texts.
    PortPanel = new QLabel(status);
    PortPanel->setObjectName(QStringLiteral("PortPanel"));
    PortPanel->setFixedWidth(kPortPanelWidth);
    LinkPanel = new QLabel(status);
    LinkPanel->setObjectName(QStringLiteral("LinkPanel"));
    status->addWidget(PortPanel);
    status->addWidget(LinkPanel, 1);
    setStatusBar(status);

    common::FixClientSize(*this, QSize(kClientWidth, kClientHeight));
}

void TVCMainForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    auto menu = [bar](const char* name, const QString& text) {
        QMenu* m = bar->addMenu(text);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        m->setFont(common::WindowFont());
        return m;
    };
    auto item = [this](QMenu* m, const char* name, const QString& text, auto handler) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* action = menu("ActionMM", QStringLiteral("Действия"));
    CompareMM = item(action, "CompareMM", QStringLiteral("Сравнить"), [this] { CompareMMClick(); });
    ReportMM = item(action, "ReportMM", QStringLiteral("Отчет"), [this] { ReportMMClick(); });
    NastrMM = item(action, "NastrMM", QStringLiteral("Настройка"), [this] { NastrMMClick(); });
    action->addSeparator();
    ExitMM = item(action, "ExitMM", QStringLiteral("Выход"), [this] { ExitMMClick(); });
    QMenu* help = menu("HelpMM", QStringLiteral("Справка"));
    AboutMM = item(help, "AboutMM", QStringLiteral("О программе"), [this] { AboutMMClick(); });
}

void TVCMainForm::SetWindows(TNastrForm* nastr, TReportForm* report, TAboutBox* about)
{
    nastrForm_ = nastr;
    reportForm_ = report;
    aboutBox_ = about;
}

// ---- start-up and the port ---------------------------------------------------

bool TVCMainForm::event(QEvent* event)
{
    // The connection check may block for seconds when nothing answers: it
    // starts once the window has been painted, so that the user sees the
    // window, and the status bar saying what it does, meanwhile.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !startUpPosted_) {
        startUpPosted_ = true;
        QTimer::singleShot(0, this, [this] { StartUp(); });
    }
    return handled;
}

void TVCMainForm::StartUp()
{
    if (startedUp_ || closed_ || runner_->Busy()) return;
    startedUp_ = true;
    PortSteps();
}

void TVCMainForm::PortSteps()
{
    const int port = settings_->Port();
    PortPanel->setText(QStringLiteral("Порт COM %1").arg(port));
    PortPanel->setToolTip(QString());
    LinkPanel->setText(QStringLiteral("Проверка связи с микроконтроллером ..."));
    statusBar()->repaint();

    link_->CloseComPort();
    const bool open = link_->OpenComPort(port);
    PortPanel->setText(QStringLiteral("Порт COM %1%2")
                           .arg(port)
                           .arg(open ? QStringLiteral(" инициализирован") : QStringLiteral(" недоступен")));
    // Why it did not open, for whoever points at it.
    if (!open) PortPanel->setToolTip(QString::fromStdString(link_->LastOpenError()));
    PortPanel->repaint();

    const bool answered = link_->ReadRomBlock4800(0);
    startedUp_ = true;
    LinkPanel->setText(answered ? QStringLiteral("Связь с микроконтроллером установлена")
                                : QStringLiteral("Связь с микроконтроллером не установлена"));
}

// ---- commands ----------------------------------------------------------------

void TVCMainForm::CompareMMClick()
{
    if (runner_->Busy() || closed_) return;
    if (!startedUp_) StartUp();  // chosen before the start-up check came round
    runner_->Run();
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void TVCMainForm::ReportMMClick()
{
    if (reportForm_ && !runner_->Busy()) reportForm_->exec();
}

void TVCMainForm::NastrMMClick()
{
    if (!nastrForm_ || runner_->Busy()) return;
    nastrForm_->exec();
    // Whichever way the dialog was left, the port is opened anew and checked.
    PortSteps();
}

void TVCMainForm::AboutMMClick()
{
    if (aboutBox_) aboutBox_->exec();
}

void TVCMainForm::ExitMMClick()
{
    close();
}

void TVCMainForm::CancelButtonClick()
{
    runner_->RequestCancel();
}

void TVCMainForm::closeEvent(QCloseEvent* event)
{
    // A run stops at its next block boundary, which comes as soon as this
    // event has been handled; the run's handler then closes the window.
    if (runner_->Busy()) {
        runner_->RequestCancel();
        closePending_ = true;
        event->ignore();
        return;
    }
    closed_ = true;
    link_->CloseComPort();
    event->accept();
}

// ---- RunView -------------------------------------------------------------------

void TVCMainForm::SetCommandsEnabled(bool enabled)
{
    CompareMM->setEnabled(enabled);
    ReportMM->setEnabled(enabled);
    NastrMM->setEnabled(enabled);
}

void TVCMainForm::RunStarted()
{
    Gauge->SetMinimum(0);
    Gauge->SetPosition(0);
    ProgressLabel->show();
    Gauge->show();
    CancelButton->show();
    ReportLabel->show();
    SetColour(ReportLabel, kBlack);
}

void TVCMainForm::SetGaugeMaximum(int maximum)
{
    Gauge->SetMaximum(maximum);
}

void TVCMainForm::SetLabelText(const std::string& text)
{
    ReportLabel->setText(QString::fromStdString(text));
}

void TVCMainForm::AdvanceGauge()
{
    Gauge->SetPosition(Gauge->Position() + 1);
}

void TVCMainForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TVCMainForm::RunEnded()
{
    ProgressLabel->hide();
    Gauge->hide();
    CancelButton->hide();
}

void TVCMainForm::ShowVerdict(const std::string& text, Rgb colour)
{
    SetColour(ReportLabel, colour);
    ReportLabel->setText(QString::fromStdString(text));
}

}  // namespace romcheck
