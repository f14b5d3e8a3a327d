// The RAM instrument window: runs one of three tests of the data RAM
// 4000h ... 5FFFh and lists every failing cell with the value written and the
// value read. The tests themselves are RamCheck; the window shows.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "diagbench/instruments/InstrumentForm.h"
#include "diagbench/instruments/RamCheck.h"

class QLabel;
class QStatusBar;
class QToolButton;
class QTreeView;

namespace common {
class TGauge;
}

namespace diagbench {

// The failing cells as the list shows them: address, written, read. Rows
// are kept as numbers and turned into text only when drawn, so that a dead
// chip's tens of thousands of rows cost the run next to nothing.
class RamFailureModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Append(std::span<const RamFailure> rows);
    const std::vector<RamFailure>& Rows() const { return rows_; }

private:
    std::vector<RamFailure> rows_;
};

class TRamInstrForm : public InstrumentForm, private RamView {
    Q_OBJECT
public:
    TRamInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                  QWidget* parent = nullptr);

    QToolButton* Test1Button = nullptr;
    QToolButton* Test2Button = nullptr;
    QToolButton* Test3Button = nullptr;
    QToolButton* StopButton = nullptr;
    QToolButton* ExitButton = nullptr;
    QLabel* StatLabel = nullptr;
    common::TGauge* Gauge = nullptr;
    QLabel* ResultLabel = nullptr;
    QTreeView* ListView = nullptr;
    QStatusBar* StatusBar = nullptr;

    void Test1ButtonClick() { RunTest(1); }
    void Test2ButtonClick() { RunTest(2); }
    void Test3ButtonClick() { RunTest(3); }
    void StopButtonClick();
    void ExitButtonClick();
    bool Running() const { return check_.Running(); }
    const RamFailureModel& Failures() const { return model_; }

    void AllControlsEnabled(bool value) override;

protected:
    bool OperationRunning() const override { return check_.Running(); }
    void RequestStop() override { check_.RequestStop(); }

private:
    void RunTest(int test);
    void ClearList() override;
    void AddRows(std::span<const RamFailure> rows) override;
    void ShowStart(int test, int maximum) override;
    void SetProgress(int position) override;
    void ShowVerdict(bool failureFound) override;
    void HideProgress() override;
    void ProcessEvents() override;
    void ShowNoLink() override;
    void SetStatus(const QString& text);

    RamCheck check_;
    RamFailureModel model_;
    QLabel* statusPanel_ = nullptr;
};

}  // namespace diagbench
