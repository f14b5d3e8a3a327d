// The keyboard instrument window: scans the register's key matrix through the
// monitor, shows every key held down as pressed on a picture of the keyboard
// (with a short tone) and walks one lit LED along the six mode LEDs,
// mirrored on screen. The scan itself is KeyboardScan; the window draws.
#pragma once

#include <memory>

#include "diagbench/instruments/InstrumentForm.h"
#include "diagbench/instruments/InstrumentToolBar.h"
#include "diagbench/instruments/KeyboardScan.h"

class QToolButton;

namespace diagbench {

class TKeybInstrForm : public InstrumentForm, private KeyboardView {
    Q_OBJECT
public:
    TKeybInstrForm(TMicroController& link, const SettingsSource& settings, platform::Clock& clock,
                   QWidget* parent = nullptr);
    ~TKeybInstrForm() override;

    // Tones go here instead of the desktop's sound system (tests).
    void UseSound(platform::Sound& sound);

    QToolButton* StartButton = nullptr;
    QToolButton* StopButton = nullptr;
    QToolButton* ExitButton = nullptr;

    void StartButtonClick();
    void StopButtonClick();
    void ExitButtonClick();
    bool Scanning() const { return scan_.Running(); }

    // Whether the on-screen key (a name of kKeys) shows pressed.
    bool KeyShownPressed(std::string_view name) const;

    // KeyboardView, public so that the window's own controls and tests reach them by the names they are known by.
    void AllControlsEnabled(bool value) override;
    void PressKey(std::string_view name) override;
    void UnPressKey(std::string_view name) override;
    void UnPressKeys() override;

protected:
    bool OperationRunning() const override { return scan_.Running(); }
    void RequestStop() override { scan_.RequestStop(); }

private:
    // Every key shows released.
    void FormActivate() override;
    void SetLed(int led, bool lit) override;
    void ProcessEvents() override;
    void ShowNoLink() override;

    std::unique_ptr<platform::Sound> desktopSound_;
    platform::Sound* sound_ = nullptr;
    KeyboardScan scan_;
    StartStopExit buttons_;
};

}  // namespace diagbench
