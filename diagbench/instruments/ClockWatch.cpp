#include "diagbench/instruments/ClockWatch.h"

namespace diagbench {

// ---- ClockWatch ------------------------------------------------------------

std::array<uint8_t, ClockScreen::kMatrices> ClockCharacters(std::span<const uint8_t, 8> registers)
{
    constexpr int kShown[] = {4, 5, 2, 1, 0};  // date, month, hours, minutes, seconds
    std::array<uint8_t, ClockScreen::kMatrices> text{};
    for (int i = 0; i < 5; ++i) {
        const uint8_t r = registers[kShown[i]];
        text[2 * i] = static_cast<uint8_t>(0x30 + (r >> 4));
        text[2 * i + 1] = static_cast<uint8_t>(0x30 + (r & 0x0F));
    }
    return text;
}

ClockWatch::ClockWatch(TMicroController& link, const SettingsSource& settings, ClockScreen& screen)
    : link_(link), settings_(settings), screen_(screen)
{
}

void ClockWatch::Activate()
{
    for (int m = 1; m <= ClockScreen::kMatrices; ++m) screen_.Show(m, '0');
}

void ClockWatch::Run()
{
    if (running_) return;
    running_ = true;
    screen_.AllControlsEnabled(false);
    // Only Ф v.17 boards have the clock line on P3.2; any other value reads as К.
    const bool v17 = settings_.Model() == kModelF17;
    // Some units' monitors listen at 10416 baud; the speed that answered
    // stays for every later user of the connection. When neither answers, the
    // speed in force before the search comes back: a unit that is merely
    // unplugged must not leave 10416 behind for a healthy 9600 unit later.
    const int32_t before = link_.BaudRate;
    link_.BaudRate = kFirstBaud;
    if (!link_.Open(settings_.Port())) {
        link_.Close();
        link_.BaudRate = kSecondBaud;
        if (!link_.Open()) link_.BaudRate = before;
    }
    stopFlag_ = false;
    for (;;) {
        std::array<uint8_t, 8> registers{};
        bool answered = false;
        const bool ok = v17 ? link_.ReadClockV17(0, registers, answered) : link_.ReadClock(0, registers, answered);
        if (!ok) {
            screen_.Message(QStringLiteral("Информация"), QStringLiteral("Нет связи с микроконтроллером"));
            break;
        }
        if (!answered) {
            screen_.Message(QStringLiteral("Неисправность"), QStringLiteral("Нет связи с микросхемой таймера"));
            break;
        }
        const auto text = ClockCharacters(registers);
        for (int m = 1; m <= ClockScreen::kMatrices; ++m)
            if (screen_.Shown(m) != text[m - 1]) screen_.Show(m, text[m - 1]);
        screen_.ProcessEvents();
        if (stopFlag_) break;
    }
    link_.Close();
    screen_.AllControlsEnabled(true);
    running_ = false;
}

}  // namespace diagbench
