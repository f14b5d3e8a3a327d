// Romcheck's main window: the run's title and verdict, its progress and the
// Cancel button, the port and link status, and the menus. The run itself is
// CompareRunner's; the window shows it and forwards the commands.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>

#include "common/comparer/ComparerWindow.h"
#include "common/comparer/Report.h"
#include "common/widgets/Gauge.h"
#include "romcheck/link/LibUnit.h"
#include "romcheck/run/CompareRun.h"
#include "romcheck/run/RomtoolSettings.h"

class QDialog;
class QLabel;
class QPushButton;

namespace common {
class HelpWindow;
class TReportForm;
class TAboutBox;
}  // namespace common

namespace romcheck {

class TNastrForm;

// The program's icon, drawn at run time.
QIcon RomcheckIcon();

class TVCMainForm : public QMainWindow,
                    public common::ComparerMenu,
                    public common::ComparerRunControls,
                    private RunView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 527, kClientHeight = 141;

    // The program: real serial ports, the system clock, Romtool.ini beside the executable.
    explicit TVCMainForm(QWidget* parent = nullptr);
    // Any line, clock and folder (tests).
    TVCMainForm(RomLink::PortOpener opener, platform::Clock& clock, std::filesystem::path folder,
                QWidget* parent = nullptr);
    ~TVCMainForm() override;

    RomLink& Link() { return *link_; }
    RomtoolSettings& Settings() { return *settings_; }
    common::Report& ReportLines() { return report_; }
    CompareRunner& Runner() { return *runner_; }

    // The windows created after this one at start-up, shown from the menus.
    void SetWindows(TNastrForm* nastr, common::TReportForm* report, common::TAboutBox* about);

    // Opens the configured port (closing it first) and checks the link with
    // block 0 at 4800 baud; the status bar tells what it does and finds.
    void PortSteps();
    // Once, right after the window first appears on screen.
    bool StartUpDone() const { return startedUp_; }

    QLabel* LinkPanel = nullptr;  // status bar, second panel

    // The bundled help that "Содержание" shows.
    common::HelpWindow* HelpWindow() const { return helpWindow_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate(RomLink::PortOpener opener, platform::Clock* clock, std::filesystem::path folder,
                    std::filesystem::path referenceFolder = {});
    void BuildMenu();
    void StartUp();
    // Closes and opens the configured port; status panel 1 tells whether it opened.
    void OpenPort();

    void CompareMMClick();
    void ReportMMClick();
    void NastrMMClick();
    void ContentsMMClick();
    void AboutMMClick();
    void ExitMMClick();
    void CancelButtonClick();

    // RunView
    void SetCommandsEnabled(bool enabled) override;
    void RunStarted() override;
    void SetGaugeMaximum(int maximum) override;
    void SetLabelText(const std::string& text) override;
    void AdvanceGauge() override;
    void ProcessEvents() override;
    void RunEnded() override;
    void ShowVerdict(const std::string& text, Rgb colour) override;

    std::unique_ptr<RomLink> link_;
    std::unique_ptr<RomtoolSettings> settings_;
    common::Report report_;
    std::unique_ptr<CompareRunner> runner_;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool closePending_ = false;
    bool closed_ = false;

    TNastrForm* nastrForm_ = nullptr;
    common::TReportForm* reportForm_ = nullptr;
    common::TAboutBox* aboutBox_ = nullptr;
    common::HelpWindow* helpWindow_ = nullptr;
};

}  // namespace romcheck
