// The eight hardware tests of the control unit and the rules for running them:
// run all, a single test, the RS-232 button. Plain logic over the connection,
// the settings and the narrow window interface; pauses go through the clock.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "diagbench/shell/DiagWindow.h"
#include "platform/Result.h"
#include "platform/time/Clock.h"

namespace diagbench {

class DiagRunner {
public:
    DiagRunner(TMicroController& link, const SettingsSource& settings, DiagWindow& window, platform::Clock& clock);

    // The tests. True: the test reached its verdict. False: a device exchange
    // failed (the caller writes "Нет связи с МК"), the RS-232 test found no link
    // (it wrote "Неисправность" itself), or a stop was requested.
    bool RSTest();
    bool RamTest();
    bool RomTest();
    bool SerialTest();
    bool TimerTest();
    bool BfpTest();
    bool IndicatorTest();
    bool BellTest();
    bool Run(TestId test);

    // Click handlers. While one of them runs the others return at once without
    // doing anything: the running test's marker button, which stays enabled
    // during a run-all, cannot start a second test.
    void GoAll();
    void SingleTest(TestId test);  // RAM ... sound
    void RSTestButton();

    bool Busy() const { return busy_; }
    // Asks the running handler to stop at its next step (the next time events
    // are pumped); it then enables the controls and closes the port as usual.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

private:
    class BusyScope;
    // The common opening: the test's row with its caption, an empty gauge 0..maximum, no result.
    void Opening(TestId test, int maximum);
    // Pumps events; false when a stop has been requested meanwhile.
    bool Pump();
    void Pause(uint32_t ms) { clock_.Sleep(ms); }
    void Verdict(bool ok);
    // Opens the port named in the settings at 9600 baud, else at 10416 baud.
    // On failure the port is closed again and the reason says why.
    platform::Result Connect();

    TMicroController& link_;
    const SettingsSource& settings_;
    DiagWindow& window_;
    platform::Clock& clock_;
    bool busy_ = false;
    bool stopRequested_ = false;
};

}  // namespace diagbench
