// The peripheral-connector instrument window: a manual button (also F1 ...
// F10) and an automatic button for each of ten output lines, and a drawing of
// the connectors whose marks show the state the window last gave each pin.
// The steps themselves are ConnectorLines; the window draws.
#pragma once

#include <array>

#include "diagbench/instruments/ConnectorLines.h"
#include "diagbench/instruments/InstrumentForm.h"

class QPushButton;

namespace diagbench {

class TPerifInstrForm : public InstrumentForm, private ConnectorView {
    Q_OBJECT
public:
    TPerifInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                    QWidget* parent = nullptr);

    // In row order (F1 ... F10).
    std::array<QPushButton*, kLineCount> ManualButtons{};
    std::array<QPushButton*, kLineCount> AutoButtons{};

    // F1 ... F10 click the manual button of their row; every key is consumed.
    void FormKeyDown(int key);
    void ManualButtonClick(Line line);
    void AutoButtonClick(Line line);
    void OnStopClick();
    bool AutomaticRunning() const { return lines_.Running(); }
    const ConnectorLines& Lines() const { return lines_; }

    void AllControlsEnabled(bool value) override;

protected:
    void FormActivate() override { lines_.Activate(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool OperationRunning() const override { return lines_.Running(); }
    void RequestStop() override { lines_.RequestStop(); }

private:
    void SetMark(std::string_view mark, bool red, bool repaintNow) override;
    void SetAutoRunning(Line line, bool running) override;
    void ProcessEvents() override;
    void ShowNoLink() override;

    ConnectorLines lines_;
    int runningLine_ = -1;
};

}  // namespace diagbench
