/*
 * Builds and drives the checker's main window, which the comparison run reaches through the
 * private RunWindow interface. FormCreate creates the link, sink and runner, then the widgets, and
 * ends by applying the stored port and type. CompareMMClick runs the comparison synchronously, and
 * running_ keeps most commands and dialogs shut while it runs. The run pumps events and waits
 * through ProcessEvents and WaitForLineOrEvents, and it polls CancelRequested. A close request
 * during a run only aborts the link and sets closePending_; the window closes once Run returns.
 * The report window, settings dialog and about box are created elsewhere and handed in through
 * SetWindows.
 */
#include "mcucheck/shell/CPUMainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include "common/comparer/AboutUnit.h"
#include "common/comparer/ComparerWindow.h"
#include "common/comparer/ReportUnit.h"
#include "common/widgets/FixedDialog.h"
#include "common/widgets/Look.h"
#include "common/widgets/MainFrame.h"
#include "mcucheck/help/McucheckHelp.h"
#include "mcucheck/run/ProcessorTypes.h"
#include "mcucheck/shell/NastrUnit.h"

namespace mcucheck {

// Shown in InstrLabelPV20F when the configured mode is 0; the embedded LF characters are the
// label's line breaks.
const char* const kInstructionsPV20 = "Порядок работы c периферийным процессором PV 2.0 :\n"
                                      "1. Вставить проверяемый процессор в колодку платы микроконтроллера,\n"
                                      "    входящего в состав контрольно-испытательной аппаратуры (КИА)\n"
                                      "    ФЫВА.421.411.001 или ЯЧСМ.421.411.021. Вставить плату микроконтроллера\n"
                                      "    в блок контроля,  также входящего в состав КИА;\n"
                                      "2. Подключить плату микроконтроллера к одному из COM-портов компьютера\n"
                                      "    при помощи кабеля RS232-1;\n"
                                      "3. В настройке программы указать COM-порт, к которому подключен\n"
                                      "    микроконтроллер и указать тип проверяемого процессора;\n"
                                      "4. Запустить процесс сравнения из пункта меню \"Действия\" программы, после\n"
                                      "    чего программа перейдет в цикл ожидания связи с микропроцессором.\n"
                                      "5. Включить питание блока контроля.";

// Shown in InstrLabelMV10K when the configured mode is 1.
const char* const kInstructionsMV10K = "Порядок работы c основным процессором MV1.0K:\n"
                                       "1. Вставить проверяемый процессор в колодку платы микроконтроллера,\n"
                                       "    входящего в состав контрольно-испытательной аппаратуры (КИА)\n"
                                       "    ФЫВА.421.411.001 или ЯЧСМ.421.411.021. Вставить плату микроконтроллера\n"
                                       "    в колодку центрального процессора блока управления ККМ.\n"
                                       "2. Подключить плату микроконтроллера к одному из COM-портов компьютера\n"
                                       "    при помощи кабеля RS232-1.\n"
                                       "3. Вставить тестовую ПЗУ в колодку для ПЗУ ПО ККМ.\n"
                                       "4. В настройке программы указать COM-порт, к которому подключен\n"
                                       "    микроконтроллер и указать тип проверяемого процессора.\n"
                                       "5. Включить питание ККМ.\n"
                                       "6. Запустить процесс сравнения из пункта меню \"Действия\" программы.";

namespace {

// The texts keep their CR LF pairs; a label breaks its lines at LF alone.
QString Shown(const std::string& text)
{
    // Report texts may hold CR LF pairs, and each pair becomes a single LF so a label does not
    // show an extra break.
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// The run's report list is the report window's.
class ReportListSink : public ReportSink {
public:
    // Holds a reference, so the Report must outlive the sink; report_ is declared before
    // reportSink_ in the window, so it is destroyed later.
    explicit ReportListSink(common::Report& report) : report_(report) {}
    void Clear() override { report_.Clear(); }
    void Append(const std::string& line) override { report_.Append(line); }

private:
    common::Report& report_;
};

// Both instruction labels get this same rectangle and overlap, so TypeSteps keeps only one of them
// visible.
QLabel* Instructions(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);  // the lines keep their leading blanks
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width is kClientWidth minus 12, which is 483 pixels; the height of 190 leaves room for
    // ReportLabel at y 210.
    label->setGeometry(8, 6, TVCMainForm::kClientWidth - 12, 190);
    // A screen reader says the text itself; the role goes to the description.
    label->setAccessibleDescription(QStringLiteral("Порядок работы"));
    return label;
}

}  // namespace

QIcon McucheckIcon()
{
    // A processor with pins on every side, "51" on it.
    return common::ChipIcon({5, 4, true, 20, 9, QStringLiteral("51")});
}

// With a non-null parent the box is a Qt child and is deleted with it; otherwise the caller owns
// it.
common::TAboutBox* NewAboutBox(QWidget* parent)
{
    common::AboutTexts texts;
    texts.productName = QStringLiteral("Mcucheck.exe");
    texts.description =
        QStringLiteral("Программа побайтного сравнения \nпроцессоров ККМ ЗЕРНИК-7K с \nэталонными файлами.");
    texts.icon = McucheckIcon();
    auto* box = new common::TAboutBox(texts, parent);
    // Here the version label goes by the name Label1.
    if (auto* version = box->findChild<QLabel*>(QStringLiteral("VersLabel")))
        version->setObjectName(QStringLiteral("Label1"));
    return box;
}

TVCMainForm::TVCMainForm(QWidget* parent) : QMainWindow(parent)
{
    link_ = std::make_unique<TProcessorLink>();
    settings_ = std::make_unique<McuSettings>();
    std::error_code ec;
    // The error_code overload does not throw; on failure it returns an empty path, which becomes
    // the reference folder.
    FormCreate(std::filesystem::current_path(ec));
}

TVCMainForm::TVCMainForm(TProcessorLink::PortOpener opener, platform::Clock& clock, std::filesystem::path iniFile,
                         std::filesystem::path referenceFolder, QWidget* parent)
    : QMainWindow(parent)
{
    link_ = std::make_unique<TProcessorLink>(std::move(opener), clock);
    settings_ = std::make_unique<McuSettings>(std::move(iniFile));
    FormCreate(std::move(referenceFolder));
}

// Members are destroyed in reverse order: runner_ goes first, then reportSink_ and report_, and
// link_ goes last, so the runner never outlives the objects it refers to.
TVCMainForm::~TVCMainForm() = default;

void TVCMainForm::FormCreate(std::filesystem::path referenceFolder)
{
    // The sink must exist before runner_, which keeps a reference to it and to the link.
    reportSink_ = std::make_unique<ReportListSink>(report_);
    // A copy is kept for SetWindows, because the parameter is moved into the runner below.
    referenceFolder_ = referenceFolder;
    // RunWindow is a private base, so this cast is written here, inside the class, where the base
    // is accessible.
    runner_ = std::make_unique<CompareRunner>(*link_, *reportSink_, static_cast<RunWindow&>(*this),
                                              std::move(referenceFolder));

    common::FrameMainWindow(*this, "VCMainForm",
                            QStringLiteral("Сравнение процессоров ККМ ЗЕРНИК-7К с эталонными файлами"), McucheckIcon());
    BuildMenu();
    QWidget* central = common::AddClientArea(*this);

    InstrLabelPV20F = Instructions(central, "InstrLabelPV20F", kInstructionsPV20);
    InstrLabelMV10K = Instructions(central, "InstrLabelMV10K", kInstructionsMV10K);
    // Hidden until TypeSteps at the end of FormCreate shows the label that matches the stored
    // mode.
    InstrLabelMV10K->hide();

    ReportLabel = common::AddRunLabel(central, "ReportLabel", QRect(8, 210, kClientWidth - 16, 34));
    ReportLabel->setTextFormat(Qt::PlainText);
    ReportLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ProgressLabel = common::AddRunLabel(central, "ProgressLabel", QRect(8, 256, 300, 16));

    Gauge = common::AddRunGauge(central, QStringLiteral("Получено байт"), QRect(8, 276, 385, 25));
    CancelButton = common::AddCancelButton(*this, central, QRect(401, 276, 86, 25), [this] { CancelButtonClick(); });

    const common::StatusPanels panels = common::AddComparerStatusBar(*this, "EmptyPanel");
    PortPanel = panels.port;
    EmptyPanel = panels.second;

    common::FixClientSize(*this, QSize(kClientWidth, kClientHeight));

    // Applied last because these steps write into PortPanel and the instruction labels, which must
    // already exist.
    PortSteps();
    TypeSteps();
}

void TVCMainForm::BuildMenu()
{
    // Fills this window's ComparerMenu part with the menu AddComparerMenu builds; each item calls
    // one of the handlers below.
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
        reportForm_->referenceFiles = [folder = referenceFolder_] {
            std::vector<std::filesystem::path> files;
            for (const auto& type : kProcessorTypes) files.push_back(folder / type.referenceFile);
            return files;
        };
}

// ---- the port and the processor type ----------------------------------------

void TVCMainForm::PortSteps()
{
    const int port = settings_->Port();
    // The port is closed first, so reopening the same number also starts from a fresh handle.
    link_->CloseComPort();
    const bool open = link_->OpenComPort(port);
    PortPanel->setText(QStringLiteral("Порт COM %1%2")
                           .arg(port)
                           .arg(open ? QStringLiteral(" инициализирован") : QStringLiteral(" недоступен")));
    // Why it did not open, for whoever points at it.
    const QString why = open ? QString() : QString::fromStdString(link_->LastOpenError());
    // On success the empty string clears a reason left by an earlier failure.
    PortPanel->setToolTip(why);
    PortPanel->setAccessibleDescription(why);
}

void TVCMainForm::TypeSteps()
{
    const int mode = settings_->Mode();
    // An unknown mode leaves the line speed and both labels as they were.
    if (mode != 0 && mode != 1) return;
    link_->SetLineSpeed(9600);
    InstrLabelPV20F->setVisible(mode == 0);
    InstrLabelMV10K->setVisible(mode == 1);
}

// ---- commands ----------------------------------------------------------------

void TVCMainForm::CompareMMClick()
{
    // Run pumps events, so a second Compare click could arrive while a run is in progress; this
    // flag turns it away.
    if (running_) return;
    running_ = true;
    // The adapter was pulled out since the port was opened (and maybe
    // plugged in again): that port will never hear the processor again, so
    // the run opens it anew, once the reference file is known to be there.
    // Should it not open, the run ends with the link error at once, and the
    // status bar says why.
    runner_->Run(settings_->Mode(), [this] {
        if (!link_->LineFailed()) return true;
        PortSteps();
        return link_->IsOpen();
    });
    // Run is synchronous, so this line is reached only after the run has finished or unwound.
    running_ = false;
    if (closePending_) {
        closePending_ = false;
        // Completes a close that closeEvent postponed during the run.
        close();
    }
}

void TVCMainForm::ReportMMClick()
{
    // The dialogs are modal, and the guard keeps them from opening on top of a run that is pumping
    // events.
    if (reportForm_ && !running_) reportForm_->exec();
}

void TVCMainForm::NastrMMClick()
{
    if (!nastrForm_ || running_) return;
    nastrForm_->exec();
    // Whichever way the dialog was left, the port is opened anew at 9600 baud.
    PortSteps();
    TypeSteps();
}

void TVCMainForm::ContentsMMClick()
{
    // Created on first use; the window is this one's child and stays open beside it.
    if (!helpWindow_) helpWindow_ = CreateHelpWindow(this);
    // Needs no running_ guard, since the help window is not modal.
    helpWindow_->Present();
}

void TVCMainForm::AboutMMClick()
{
    if (aboutBox_ && !running_) aboutBox_->exec();
}

void TVCMainForm::ExitMMClick()
{
    close();
}

void TVCMainForm::CancelButtonClick()
{
    // Only records the request; the run reads it through CancelRequested and resets it with
    // ClearCancelRequested.
    cancelRequested_ = true;
}

void TVCMainForm::closeEvent(QCloseEvent* event)
{
    // During a run the port closes at once, which ends the wait in progress;
    // the run then unwinds and its handler closes the window.
    if (running_) {
        // Abort ends the wait in progress, and cancelRequested_ makes the run stop at its next
        // check.
        link_->Abort();
        cancelRequested_ = true;
        closePending_ = true;
        // Ignoring the event keeps the window open until the run unwinds in CompareMMClick.
        event->ignore();
        return;
    }
    link_->CloseComPort();
    event->accept();
}

// ---- RunWindow -----------------------------------------------------------------

void TVCMainForm::SetGaugePosition(int bytes)
{
    Gauge->SetPosition(bytes);
}

void TVCMainForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TVCMainForm::WaitForLineOrEvents(platform::SerialPort& line, uint32_t ms)
{
    const intptr_t handle = line.ArrivalHandle();
    // A negative handle means the line has nothing the event loop can watch, so the base class
    // wait is used instead.
    if (handle < 0) return RunWindow::WaitForLineOrEvents(line, ms);
    // The event loop sleeps until the window has an event, the line's
    // descriptor turns readable (bytes, or a hang-up) or the time is up.
    QSocketNotifier arrival(static_cast<qintptr>(handle), QSocketNotifier::Read);
    QTimer timeUp;
    timeUp.setSingleShot(true);
    // QTimer takes an int, so the wait is capped at 2^30 ms; for example, ms = 4000000000 becomes
    // 1073741824.
    timeUp.start(static_cast<int>(std::min<uint32_t>(ms, 1u << 30)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TVCMainForm::SetReportLabel(const std::string& text, Rgb colour)
{
    common::SetLabelColour(ReportLabel, QColor(colour.r, colour.g, colour.b));
    ReportLabel->setText(Shown(text));
    ReportLabel->show();
}

void TVCMainForm::HideReportLabel()
{
    ReportLabel->hide();
}

void TVCMainForm::SetReportLabelHint(const std::string& hint)
{
    ReportLabel->setToolTip(QString::fromStdString(hint));
    ReportLabel->setAccessibleDescription(QString::fromStdString(hint));
}

void TVCMainForm::ShowProgress(const std::string& text)
{
    ProgressLabel->setText(QString::fromStdString(text));
    ProgressLabel->show();
    // Paints the text at once, because the run may not return to the event loop before its next
    // step.
    ProgressLabel->repaint();
}

void TVCMainForm::HideProgress()
{
    ProgressLabel->hide();
}

void TVCMainForm::ShowGauge(int maximum)
{
    Gauge->SetMinimum(0);
    Gauge->SetPosition(0);
    Gauge->SetMaximum(maximum);
    Gauge->show();
}

void TVCMainForm::HideGauge()
{
    Gauge->hide();
}

void TVCMainForm::SetCancelButtonVisible(bool visible)
{
    CancelButton->setVisible(visible);
}

void TVCMainForm::SetCommandsEnabled(bool enabled)
{
    CompareMM->setEnabled(enabled);
    ReportMM->setEnabled(enabled);
    NastrMM->setEnabled(enabled);
    // The whole Action and Help menus are disabled as well, not only their items.
    ActionMM->menuAction()->setEnabled(enabled);
    HelpMM->menuAction()->setEnabled(enabled);
}

}  // namespace mcucheck
