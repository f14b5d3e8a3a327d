// Mcucheck's main window: the work procedure of the selected processor type,
// the run's title, progress and verdict, the Cancel button, the port status
// and the menus. The run itself is CompareRunner's; the window shows it.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>

#include "common/comparer/ComparerWindow.h"
#include "common/comparer/Report.h"
#include "common/widgets/Gauge.h"
#include "mcucheck/link/LibUnit.h"
#include "mcucheck/run/CompareRun.h"
#include "mcucheck/run/McuSettings.h"

class QLabel;
class QPushButton;

namespace common {
class HelpWindow;
class TReportForm;
class TAboutBox;
}  // namespace common

namespace mcucheck {

class TNastrForm;

// The program's icon, drawn at run time.
QIcon McucheckIcon();

// The comparers' about box with Mcucheck's texts.
common::TAboutBox* NewAboutBox(QWidget* parent);

// The two work-procedure texts, line for line.
extern const char* const kInstructionsPV20;
extern const char* const kInstructionsMV10K;

class TVCMainForm : public QMainWindow,
                    public common::ComparerMenu,
                    public common::ComparerRunControls,
                    private RunWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 495, kClientHeight = 358;

    // The program: real serial ports, the system clock, Mcucheck.ini beside
    // the executable, reference files in the working directory.
    explicit TVCMainForm(QWidget* parent = nullptr);
    // Any line, clock, settings file and reference folder (tests).
    TVCMainForm(TProcessorLink::PortOpener opener, platform::Clock& clock, std::filesystem::path iniFile,
                std::filesystem::path referenceFolder, QWidget* parent = nullptr);
    ~TVCMainForm() override;

    TProcessorLink& Link() { return *link_; }
    // What the link's waits see of this window: its events and its Cancel.
    WaitDisplay& WaitSide() { return *this; }
    McuSettings& Settings() { return *settings_; }
    common::Report& ReportLines() { return report_; }
    bool Running() const { return running_; }

    void SetWindows(TNastrForm* nastr, common::TReportForm* report, common::TAboutBox* about);

    // Reopens the configured port; the status bar tells whether it opened.
    void PortSteps();
    // Shows the work procedure of the configured type.
    void TypeSteps();

    QLabel* InstrLabelPV20F = nullptr;
    QLabel* InstrLabelMV10K = nullptr;
    QLabel* EmptyPanel = nullptr;  // status bar, second panel

    // The bundled help that "Содержание" shows.
    common::HelpWindow* HelpWindow() const { return helpWindow_; }

    void CompareMMClick();
    void ReportMMClick();
    void NastrMMClick();
    void ContentsMMClick();
    void AboutMMClick();
    void ExitMMClick();
    void CancelButtonClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(std::filesystem::path referenceFolder);
    void BuildMenu();

    // RunWindow
    void SetGaugePosition(int bytes) override;
    void ProcessEvents() override;
    void WaitForLineOrEvents(platform::SerialPort& line, uint32_t ms) override;
    bool CancelRequested() override { return cancelRequested_; }
    void SetReportLabel(const std::string& text, Rgb colour) override;
    void HideReportLabel() override;
    void SetReportLabelHint(const std::string& hint) override;
    void ShowProgress(const std::string& text) override;
    void HideProgress() override;
    void ShowGauge(int maximum) override;
    void HideGauge() override;
    void SetCancelButtonVisible(bool visible) override;
    void SetCommandsEnabled(bool enabled) override;
    void ClearCancelRequested() override { cancelRequested_ = false; }

    std::unique_ptr<TProcessorLink> link_;
    std::unique_ptr<McuSettings> settings_;
    common::Report report_;
    std::unique_ptr<ReportSink> reportSink_;
    std::unique_ptr<CompareRunner> runner_;
    std::filesystem::path referenceFolder_;  // where the reference files are looked up
    bool running_ = false;
    bool cancelRequested_ = false;
    bool closePending_ = false;

    TNastrForm* nastrForm_ = nullptr;
    common::TReportForm* reportForm_ = nullptr;
    common::TAboutBox* aboutBox_ = nullptr;
    common::HelpWindow* helpWindow_ = nullptr;
};

}  // namespace mcucheck
