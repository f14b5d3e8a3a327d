// The main window of Diagbench: tool bar, menus, the list of result rows.
// The tests and run rules themselves live in DiagRunner; the window only
// shows rows and forwards clicks.
#pragma once

#include <QMainWindow>
#include <QUrl>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/widgets/Look.h"
#include "diagbench/link/MKClassUnit.h"
#include "diagbench/shell/BenchSettings.h"
#include "diagbench/shell/DiagRunner.h"
#include "diagbench/shell/DiagWindow.h"
#include "diagbench/shell/Pictures.h"
#include "diagbench/shell/RowGauge.h"
#include "platform/time/Clock.h"

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace diagbench {

class TSetupForm;
class TIndInstrForm;
class TKeybInstrForm;
class TTimerInstrForm;
class TPerifInstrForm;
class TRamInstrForm;
class TAboutBox;

// One row of the result list.
struct ResultRow {
    RowGauge* gauge = nullptr;
    QLabel* caption = nullptr;
    QLabel* result = nullptr;
};

class TMainForm : public QMainWindow, public DiagWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 559, kClientHeight = 338;
    static constexpr int kFirstRowTop = 26, kRowStep = 40;

    // The program: real serial ports, the system clock, Benchset.ini beside the executable.
    explicit TMainForm(QWidget* parent = nullptr);
    // Any line, clock and folder (tests).
    TMainForm(TMicroController::PortOpener opener, platform::Clock& clock, std::filesystem::path folder,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    TMicroController& Connection() { return *link_; }
    BenchSettings& Settings() { return *settings_; }
    platform::Clock& Clock() { return *clock_; }
    DiagRunner& Runner() { return *runner_; }

    // The windows created after this one at start-up, shown from the menus.
    void SetWindows(TSetupForm* setup, TIndInstrForm* ind, TKeybInstrForm* keyb, TTimerInstrForm* timer,
                    TPerifInstrForm* perif, TRamInstrForm* ram, TAboutBox* about);

    const std::vector<ResultRow>& Rows() const { return rows_; }
    // Top of the row's gauge in the list's content.
    static int RowTop(const ResultRow& row);

    // DiagWindow
    void CreateGauge(const std::string& caption) override;
    void SetGaugeMinimum(int value) override;
    void SetGaugeMaximum(int value) override;
    void SetGaugeProgress(int value) override;
    void AdvanceGauge() override;
    ProgressGauge& Gauge() override;
    void SetResult(const std::string& text, Rgb colour) override;
    void ClearResult() override;
    void ProcessEvents() override;
    void ClearScrollBox() override;
    void AllControlsEnabled(bool enabled) override;
    void SetTestButtonEnabled(TestId test, bool enabled) override;

    common::MessageFunction message = common::ShowMessageBox;
    std::function<bool(const QUrl&)> openUrl;  // the desktop's viewer by default

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(TMicroController::PortOpener opener, platform::Clock* clock, std::filesystem::path folder);
    void BuildToolBar(QWidget* central);
    void BuildMenu();
    QToolButton* AddButton(QWidget* bar, const char* name, int x, ToolPicture picture, const QString& tip);
    void AddSeparator(QWidget* bar, int x);
    void UpdateContentHeight();
    // Runs a click handler; a close asked for meanwhile is carried out afterwards.
    void Handle(const std::function<void()>& handler);
    void ShowModal(QDialog* window);

    void GoAllButtonClick();
    void RSTestButtonClick();
    void SingleTestClick(TestId test);
    void ClearScrollBoxButtonClick();
    void SetupMMClick();
    void ExitMMClick();
    void ContentsMMClick();
    void AboutMMClick();

    std::unique_ptr<TMicroController> link_;
    std::unique_ptr<BenchSettings> settings_;
    platform::Clock* clock_ = nullptr;
    std::filesystem::path folder_;
    std::unique_ptr<DiagRunner> runner_;
    bool closePending_ = false;

    QFrame* dock_ = nullptr;
    QFrame* toolbar_ = nullptr;
    QScrollArea* scrollBox_ = nullptr;
    QWidget* content_ = nullptr;
    std::array<QToolButton*, kTestCount> testButtons_{};
    QToolButton* goAllButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    std::array<QMenu*, 3> menus_{};

    std::vector<ResultRow> rows_;
    int nextRowTop_ = kFirstRowTop;
    RowGauge nullGauge_;  // stands in when there is no current row

    TSetupForm* setupForm_ = nullptr;
    TIndInstrForm* indForm_ = nullptr;
    TKeybInstrForm* keybForm_ = nullptr;
    TTimerInstrForm* timerForm_ = nullptr;
    TPerifInstrForm* perifForm_ = nullptr;
    TRamInstrForm* ramForm_ = nullptr;
    TAboutBox* aboutBox_ = nullptr;
};

}  // namespace diagbench
