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
#include "diagbench/settings/BenchSettings.h"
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

    // The windows that the menus show modally. The program's start-up creates
    // them after this one and hands them over; the main window knows them
    // only as dialogs.
    enum class MenuWindow { Setup, KeybInstr, IndInstr, TimerInstr, ConnectorsInstr, RamInstr, About };
    void SetMenuWindow(MenuWindow which, QDialog* window);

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
    void SetResultReason(const std::string& reason) override;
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
    void ShowModal(MenuWindow which);

    void GoAllButtonClick();
    void RSTestButtonClick();
    void SingleTestClick(TestId test);
    void ClearScrollBoxButtonClick();
    void ExitMMClick();
    void ContentsMMClick();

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

    std::array<QDialog*, 7> menuWindows_{};
};

}  // namespace diagbench
