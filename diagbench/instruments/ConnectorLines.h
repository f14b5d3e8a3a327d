// The connector instrument's ten lines, apart from the window: one step of a
// line (drive it once), a manual step (open, step, close) and the automatic
// mode (step at the line's period until stopped), with the state that the
// steps carry from one to the next.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "platform/time/Clock.h"

namespace diagbench {

// The ten lines in row order (F1 ... F10).
enum class Line { M1M4, TPU12v, BPrn, WrPrn, PrnImp, CLPrn, DPrn, SdaBfp, SclBfp, Case };
inline constexpr int kLineCount = 10;

struct LineInfo {
    std::string_view manualButton;  // object names
    std::string_view autoButton;
    std::string_view caption;  // of the manual button
    enum Kind { Stepper, Supply, Drawer, Toggle, Pulse } kind;
    uint8_t port, bit;                      // Toggle and Pulse
    std::array<std::string_view, 7> marks;  // the marks it colours; empty names end the list
    int periodMs;                           // automatic mode
};

inline constexpr std::array<LineInfo, kLineCount> kLines = {{
    {"M1M4Button",
     "M1M4AutoButton",
     "F1    M1-M4",
     LineInfo::Stepper,
     0,
     0,
     {"M1_Led", "M2_Led", "M3_Led", "M4_Led"},
     50},
    {"TPU12vButton",
     "TPU12vAutoButton",
     "F2  +12_TPU",
     LineInfo::Supply,
     0,
     0,
     {"TPU12v_x55_Led", "TPU12v_x56_Led", "TPU12v_x61_Led", "TPU12v_x62_Led", "TPU12v_x613_Led", "TPU12v_x615_Led",
      "TPU12v_x616_Led"},
     100},
    {"BPrnButton", "BPrnAutoButton", "F3    B_PRN", LineInfo::Toggle, 3, 3, {"BPrn_Led"}, 100},
    {"WrPrnButton", "WrPrnAutoButton", "F4   WR_PRN", LineInfo::Toggle, 1, 2, {"WrPrn_Led"}, 100},
    {"PrnImpButton", "PrnImpAutoButton", "F5  PRN_IMP", LineInfo::Pulse, 1, 3, {"PrnImp_Led"}, 100},
    {"CLPrnButton", "CLPrnAutoButton", "F6   CL_PRN", LineInfo::Toggle, 1, 1, {"CLPrn_Led"}, 100},
    {"DPrnButton", "DPrnAutoButton", "F7    D_PRN", LineInfo::Toggle, 1, 0, {"DPrn_Led"}, 100},
    {"SdaBfpButton", "SdaBfpAutoButton", "F8  SDA_BFP", LineInfo::Toggle, 1, 5, {"SdaBfp_Led"}, 100},
    {"SclBfpButton", "SclBfpAutoButton", "F9  SCL_BFP", LineInfo::Toggle, 1, 4, {"SclBfp_Led"}, 100},
    {"CaseButton", "CaseAutoButton", "F10    CASE", LineInfo::Drawer, 0, 0, {"Case_Led"}, 100},
}};

inline constexpr uint16_t kStepperLatch = 0xC000;
inline constexpr uint16_t kSupplyLatch = 0xE000;  // also the drawer line (and the mode LEDs)

class ConnectorView {
public:
    virtual ~ConnectorView() = default;
    // A mark red (true) or white; repaintNow draws it before returning.
    virtual void SetMark(std::string_view mark, bool red, bool repaintNow) = 0;
    // All ten manual and all ten automatic buttons.
    virtual void AllControlsEnabled(bool value) = 0;
    // The line's automatic button turns into its Stop ("Стоп", enabled) or back ("Автомат").
    virtual void SetAutoRunning(Line line, bool running) = 0;
    virtual void ProcessEvents() = 0;
    virtual void ShowNoLink() = 0;
};

class ConnectorLines {
public:
    ConnectorLines(TMicroController& link, const SettingsSource& settings, platform::Clock& clock)
        : link_(link), settings_(settings), clock_(clock)
    {
    }

    // The window is activated: the three state bytes start again; marks stay.
    void Activate();
    // One manual step with its own opening of the port. Ignored while an
    // automatic mode holds the port (the function keys still arrive then).
    void ManualStep(Line line, ConnectorView& view);
    // Steps the line at its period until RequestStop (one more step runs
    // after it) or a failed command.
    void Automatic(Line line, ConnectorView& view);
    void RequestStop() { stop_ = true; }
    bool Running() const { return running_; }

    uint8_t StepPhase() const { return stepPhase_; }
    uint8_t SupplyByte() const { return supplyByte_; }
    uint8_t DrawerByte() const { return drawerByte_; }

private:
    bool Step(Line line, ConnectorView& view);
    void Marks(Line line, bool red, ConnectorView& view, bool repaintNow = false);

    TMicroController& link_;
    const SettingsSource& settings_;
    platform::Clock& clock_;
    uint8_t stepPhase_ = 0x0C;
    uint8_t supplyByte_ = 0xFF;
    uint8_t drawerByte_ = 0x7F;
    bool stop_ = false;
    bool running_ = false;
};

}  // namespace diagbench
