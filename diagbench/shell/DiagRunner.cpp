/*
 * Runs the eight tests over the link and writes progress and verdicts into the window. Each test
 * opens a row through Opening and pumps events between device steps so that a stop can end it. A
 * test returns false when an exchange fails or a stop is seen. The three click handlers wrap each
 * run in BusyScope, disable the controls, and afterwards enable them and close the port. In a
 * run-all only RSTest opens the port, through Connect; SingleTest opens it itself.
 */
#include "diagbench/shell/DiagRunner.h"

#include <algorithm>
#include <array>
#include <vector>

#include "diagbench/shell/RomChecksum.h"
#include "diagbench/shell/TestTable.h"

namespace diagbench {

// The destructor clears busy_ on every return path of a handler. The constructor clears
// stopRequested_, so a stop left over from an earlier run cannot end the next run at its first
// pump.
class DiagRunner::BusyScope {
public:
    explicit BusyScope(DiagRunner& runner) : runner_(runner)
    {
        runner_.busy_ = true;
        runner_.stopRequested_ = false;
    }
    ~BusyScope() { runner_.busy_ = false; }

private:
    DiagRunner& runner_;
};

DiagRunner::DiagRunner(TMicroController& link, const SettingsSource& settings, DiagWindow& window,
                       platform::Clock& clock)
    : link_(link), settings_(settings), window_(window), clock_(clock)
{
}

void DiagRunner::Opening(TestId test, int maximum)
{
    window_.CreateGauge(TestOf(test).caption);
    window_.SetGaugeMinimum(0);
    window_.SetGaugeMaximum(maximum);
    window_.SetGaugeProgress(0);
    window_.ClearResult();
}

// A stop is noticed only here, so it can end a test between device steps but never inside a device
// command.
bool DiagRunner::Pump()
{
    window_.ProcessEvents();
    return !stopRequested_;
}

void DiagRunner::Verdict(bool ok)
{
    window_.SetResult(ok ? kVerdictOk : kVerdictFault, ok ? kOkColour : kFaultColour);
}

bool DiagRunner::RSTest()
{
    // The gauge runs 0..2: it shows 1 while connecting and 2 after the verdict.
    Opening(TestId::RS, 2);
    if (!Pump()) return false;
    window_.SetGaugeProgress(1);
    const platform::Result linked = Connect();
    Verdict(linked.ok());
    // The verdict stays "Неисправность" as for broken hardware; the reason
    // tells a port held by another program or a missing adapter from a unit
    // that does not answer.
    if (!linked) window_.SetResultReason(linked.reason());
    Pause(350);
    window_.SetGaugeProgress(2);
    if (!Pump()) return false;
    Pause(250);
    // False both for a stop and for no link. GoAll then leaves RS's own "Неисправность" row
    // unchanged.
    return linked.ok();
}

platform::Result DiagRunner::Connect()
{
    const int port = settings_.Port();
    // Each attempt sets the speed first. The second Open() takes no argument and reuses the
    // PortNumber stored by Open(port), so both speeds try the same port.
    link_.BaudRate = 9600;
    if (link_.Open(port)) return platform::Result::Ok();
    link_.Close();
    link_.BaudRate = 10416;
    if (link_.Open()) return platform::Result::Ok();
    // ErrorCode 1: the port itself did not open; 2: it opened, but the monitor did not answer.
    const std::string com = "COM" + std::to_string(port);
    std::string reason =
        link_.ErrorCode == 1
            ? com + ": " + link_.LastOpenError()
            : com + " открыт, но блок управления не отвечает ни на 9600, ни на 10416 бод. Проверьте кабель, "
                    "питание блока и номер COM-порта в настройке";
    // Some adapters cannot run at 10416 and round it: a unit whose line runs at
    // 10416 then never answers, and the user should know that the adapter is why.
    const int actual = link_.ActualBaudRate();
    // This applies only when the port opened and the driver reports a speed. For example, an
    // adapter that set 10400 gets the extra note; 0 means the port is closed.
    if (link_.ErrorCode == 2 && actual != 0 && actual != 10416)
        reason += ". Адаптер не умеет 10416 бод: вместо них он установил " + std::to_string(actual) +
                  " бод; для блоков, работающих на 10416, нужен другой адаптер";
    link_.Close();
    return platform::Result::Fail(reason);
}

bool DiagRunner::RamTest()
{
    Opening(TestId::Ram, 6);
    if (!Pump()) return false;
    std::array<uint8_t, 6> result{};
    if (!link_.MonitorRamTest(0x0000, 0x00FF, window_.Gauge(), result)) return false;
    if (result[0] == 1) {
        Verdict(false);  // the second range is not tested
    } else {
        // After the second range, the verdict is Ok only when all six result bytes are 1.
        if (!link_.MonitorRamTest(0x4000, 0x5FFF, window_.Gauge(), result)) return false;
        Verdict(std::all_of(result.begin(), result.end(), [](uint8_t b) { return b == 1; }));
    }
    if (!Pump()) return false;
    Pause(250);
    return true;
}

bool DiagRunner::RomTest()
{
    // The maximum equals the page count, so each AdvanceGauge stands for one page read.
    Opening(TestId::Rom, kRomPages);
    if (!Pump()) return false;
    std::vector<uint8_t> image(kRomImageSize);
    for (int i = 0; i < kRomPages; ++i) {
        std::span<uint8_t, 256> page(image.data() + 256 * i, 256);
        if (!link_.ReadRomPage(static_cast<uint8_t>(kRomFirstPage + i), page)) return false;
        window_.AdvanceGauge();
        if (!Pump()) return false;
    }
    // A stored text that is not hexadecimal (edited by hand) matches no ROM.
    const std::string storedText = settings_.CrcText();
    const auto stored = ParseChecksumText(storedText);
    const uint16_t measured = RomChecksum(image);
    Verdict(stored && *stored == measured);
    // The engineer who has no stored checksum, or a wrong one, needs the
    // measured one to judge the unit and to store it.
    if (!stored || *stored != measured)
        window_.SetResultReason("Измеренная КС ПЗУ " + FormatChecksum(measured) +
                                (stored               ? ", сохраненная " + FormatChecksum(*stored)
                                 : storedText.empty() ? ", сохраненной нет"
                                                      : ", сохраненная «" + storedText + "» не читается"));
    if (!Pump()) return false;
    Pause(250);
    return true;
}

bool DiagRunner::SerialTest()
{
    Opening(TestId::Em, 4);
    if (!Pump()) return false;
    std::array<uint8_t, 4> result{};
    if (!link_.JournalTest(window_.Gauge(), result)) return false;
    // The journal test passes only when all four result bytes are 2.
    Verdict(std::all_of(result.begin(), result.end(), [](uint8_t b) { return b == 2; }));
    if (!Pump()) return false;
    Pause(250);
    return true;
}

bool DiagRunner::TimerTest()
{
    Opening(TestId::Timer, 10);
    if (!Pump()) return false;
    // Model F17 uses the V17 clock commands; F18 and K use the other pair.
    const bool v17 = settings_.Model() == kModelF17;
    bool answered = false;
    if (!(v17 ? link_.WriteClockV17(0, 0, answered) : link_.WriteClock(0, 0, answered))) return false;
    // A silent chip is a verdict of its own. The test returns true, so a run-all goes on to the
    // next test without the no-link message.
    if (!answered) {
        Verdict(false);
        return true;
    }
    for (int i = 0; i < 10; ++i) {
        Pause(1000);
        window_.AdvanceGauge();
        if (!Pump()) return false;
    }
    std::array<uint8_t, 8> clock{};
    if (!(v17 ? link_.ReadClockV17(0, clock, answered) : link_.ReadClock(0, clock, answered))) return false;
    if (!answered) {
        Verdict(false);
        return true;
    }
    // The first byte read back from register 0 is decoded as two BCD digits: 0x10 gives 1*10+0 =
    // 10. After ten one-second pauses from 0, a value of 9..11 passes, which allows one second
    // either way.
    const int seconds = 10 * (clock[0] >> 4) + (clock[0] & 0x0F);
    Verdict(seconds >= 9 && seconds <= 11);
    return true;
}

bool DiagRunner::BfpTest()
{
    Opening(TestId::Bfp, 2);
    if (!Pump()) return false;
    Pause(250);
    window_.SetGaugeProgress(1);
    if (!Pump()) return false;
    std::array<uint8_t, 64> buffer{};
    bool answered = false;
    if (!link_.FiscalMemoryProbe(0, buffer, answered)) return false;
    // Only whether the chip answered decides the verdict; the 64 bytes read are not checked.
    Verdict(answered);
    window_.SetGaugeProgress(2);
    if (!Pump()) return false;
    Pause(250);
    return true;
}

bool DiagRunner::IndicatorTest()
{
    Opening(TestId::Ind, 96);
    if (!Pump()) return false;
    // For each p from 1 to 12, 0x8000 is first set to 0xFF. Then one bit is set at 0xA000 for p
    // 1..8 (p=3 writes 0x04), or at 0xC000 for p 9..12 (p=9 writes 0x01). The other register is
    // cleared once when its half begins.
    for (int p = 1; p <= 12; ++p) {
        if (!link_.WriteByte(0x8000, 0xFF)) return false;
        if (p <= 8) {
            if (p == 1 && !link_.WriteByte(0xC000, 0x00)) return false;
            if (!link_.WriteByte(0xA000, static_cast<uint8_t>(1u << (p - 1)))) return false;
        } else {
            if (p == 9 && !link_.WriteByte(0xA000, 0x00)) return false;
            if (!link_.WriteByte(0xC000, static_cast<uint8_t>(1u << (p - 9)))) return false;
        }
        for (int s = 1; s <= 8; ++s) {
            // Each s clears one bit of 0x8000 (s=3 writes 0xFF-4 = 0xFB). That gives 12*8 = 96
            // steps, the gauge maximum.
            if (!link_.WriteByte(0x8000, static_cast<uint8_t>(0xFF - (1u << (s - 1))))) return false;
            Pause(250);
            window_.AdvanceGauge();
            if (!Pump()) return false;
        }
    }
    if (!link_.WriteByte(0x8000, 0xFF)) return false;
    // Nothing is read back, so the verdict is Ok whenever every write went through.
    Verdict(true);
    return true;
}

bool DiagRunner::BellTest()
{
    Opening(TestId::Sound, 10);
    if (!Pump()) return false;
    window_.SetGaugeProgress(1);
    for (int i = 0; i < 10; ++i) {
        if (!link_.Beep()) return false;
        Pause(250);
        window_.AdvanceGauge();
        if (!Pump()) return false;
    }
    // Nothing is read back here either; Ok only means all ten Beep exchanges succeeded.
    Verdict(true);
    if (!Pump()) return false;
    Pause(250);
    return true;
}

bool DiagRunner::Run(TestId test)
{
    // Calls the member function stored in the test's table entry from TestOf, so the run order and
    // the handlers come from that table.
    return (this->*TestOf(test).run)();
}

void DiagRunner::GoAll()
{
    if (busy_) return;
    BusyScope scope(*this);
    window_.AllControlsEnabled(false);
    window_.ClearScrollBox();
    for (int i = 0; i < kTestCount; ++i) {
        const auto test = static_cast<TestId>(i);
        // Only the running test's button is enabled while all other controls stay disabled. It is
        // disabled again once the test returns true.
        window_.SetTestButtonEnabled(test, true);  // marks the running test
        if (!Run(test)) {
            window_.AllControlsEnabled(true);
            link_.Close();
            // The no-link verdict goes into the failed test's row. It is skipped for RS, which
            // wrote its own verdict, and after a stop.
            if (test != TestId::RS && !stopRequested_) window_.SetResult(kVerdictNoLink, kFaultColour);
            return;
        }
        window_.SetTestButtonEnabled(test, false);
    }
    window_.AllControlsEnabled(true);
    link_.Close();
}

void DiagRunner::SingleTest(TestId test)
{
    // The RS button takes its own path because it connects with the 9600/10416 fallback instead of
    // a plain Open.
    if (test == TestId::RS) return RSTestButton();
    if (busy_) return;
    BusyScope scope(*this);
    window_.AllControlsEnabled(false);
    // Open(port) keeps link_.BaudRate from the last Connect. After an RS test that needed 10416,
    // single tests also run at 10416; before any RS test they use the default 9600.
    link_.Open(settings_.Port());  // a failed opening shows as the test's first failed exchange
    const bool reached = Run(test);
    window_.AllControlsEnabled(true);
    link_.Close();
    if (!reached && !stopRequested_) window_.SetResult(kVerdictNoLink, kFaultColour);
}

void DiagRunner::RSTestButton()
{
    if (busy_) return;
    BusyScope scope(*this);
    window_.AllControlsEnabled(false);
    RSTest();
    window_.AllControlsEnabled(true);
    // A successful RSTest leaves the port open, so it is closed here.
    link_.Close();
}

}  // namespace diagbench
