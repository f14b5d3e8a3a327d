#include "romcheck/shell/VCMainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ComparerWindow.h"
#include "common/comparer/ReportUnit.h"
#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "common/widgets/MainFrame.h"
#include "platform/files/UserDirs.h"
#include "romcheck/help/RomcheckHelp.h"
#include "romcheck/shell/NastrUnit.h"

namespace romcheck {

QIcon RomcheckIcon()
{
    // A chip with its pins, "ПЗУ" on it.
    return common::ChipIcon({6, 3, false, 21, 8, QStringLiteral("ПЗУ")});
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

    common::FrameMainWindow(*this, "VCMainForm", QStringLiteral("Сравнение ПЗУ ККМ ЗЕРНИК-7K с эталонными файлами"),
                            RomcheckIcon());
    BuildMenu();
    QWidget* central = common::AddClientArea(*this);

    ReportLabel = common::AddRunLabel(central, "ReportLabel", QRect(8, 6, kClientWidth - 16, 44));
    ReportLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ReportLabel->setWordWrap(true);

    ProgressLabel = common::AddRunLabel(central, "ProgressLabel", QRect(8, 54, 200, 16));
    ProgressLabel->setText(QStringLiteral("Идет сравнение ..."));

    Gauge = common::AddRunGauge(central, QStringLiteral("Ход сравнения"), QRect(8, 72, 425, 25));
    CancelButton = common::AddCancelButton(*this, central, QRect(441, 72, 78, 25), [this] { CancelButtonClick(); });

    // The labels here and above the gauge are read by their texts.
    const common::StatusPanels panels = common::AddComparerStatusBar(*this, "LinkPanel");
    PortPanel = panels.port;
    LinkPanel = panels.second;

    common::FixClientSize(*this, QSize(kClientWidth, kClientHeight));
}

void TVCMainForm::BuildMenu()
{
    static_cast<common::ComparerMenu&>(*this) = common::AddComparerMenu(
        *this, {[this] { CompareMMClick(); }, [this] { ReportMMClick(); }, [this] { NastrMMClick(); },
                [this] { ExitMMClick(); }, [this] { ContentsMMClick(); }, [this] { AboutMMClick(); }});
}

void TVCMainForm::SetWindows(TNastrForm* nastr, common::TReportForm* report, common::TAboutBox* about)
{
    nastrForm_ = nastr;
    reportForm_ = report;
    aboutBox_ = about;
    if (reportForm_)
        reportForm_->referenceFiles = [this] {
            std::vector<std::filesystem::path> files;
            for (int mode = 0; mode < kVersionCount; ++mode) files.emplace_back(settings_->ReferencePath(mode));
            return files;
        };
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
    LinkPanel->setText(QStringLiteral("Проверка связи с микроконтроллером ..."));
    OpenPort();

    const bool answered = link_->ReadRomBlock4800(0);
    startedUp_ = true;
    LinkPanel->setText(answered ? QStringLiteral("Связь с микроконтроллером установлена")
                                : QStringLiteral("Связь с микроконтроллером не установлена"));
}

void TVCMainForm::OpenPort()
{
    const int port = settings_->Port();
    PortPanel->setText(QStringLiteral("Порт COM %1").arg(port));
    PortPanel->setToolTip(QString());
    statusBar()->repaint();

    link_->CloseComPort();
    const bool open = link_->OpenComPort(port);
    PortPanel->setText(QStringLiteral("Порт COM %1%2")
                           .arg(port)
                           .arg(open ? QStringLiteral(" инициализирован") : QStringLiteral(" недоступен")));
    // Why it did not open, for whoever points at it.
    if (!open) PortPanel->setToolTip(QString::fromStdString(link_->LastOpenError()));
    PortPanel->repaint();
}

// ---- commands ----------------------------------------------------------------

void TVCMainForm::CompareMMClick()
{
    if (runner_->Busy() || closed_) return;
    if (!startedUp_) StartUp();  // chosen before the start-up check came round
    // The adapter was pulled out since the port was opened (and maybe
    // plugged in again): that port will never hear the unit again, so the run
    // opens it anew rather than failing on it until the settings are visited.
    if (link_->LineFailed()) OpenPort();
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

void TVCMainForm::ContentsMMClick()
{
    // Created on first use; the window is this one's child and stays open beside it.
    if (!helpWindow_) helpWindow_ = CreateHelpWindow(this);
    helpWindow_->Present();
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
    common::SetLabelColour(ReportLabel, QColor(kBlack.r, kBlack.g, kBlack.b));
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
    common::SetLabelColour(ReportLabel, QColor(colour.r, colour.g, colour.b));
    ReportLabel->setText(QString::fromStdString(text));
}

}  // namespace romcheck
