// The eight hardware tests in run order, each with everything that belongs to
// it: its row caption, its marker button on the tool bar (name, tool tip,
// picture) and the test itself. The runner and the main window both read it.
#pragma once

#include <array>
#include <cstddef>

#include "diagbench/shell/DiagRunner.h"
#include "diagbench/shell/DiagWindow.h"
#include "diagbench/shell/ToolPicture.h"

namespace diagbench {

struct TestEntry {
    TestId id;
    const char* caption;  // of the result row
    const char* button;   // object name of the marker button
    const char* tip;      // its tool tip and accessible name
    ToolPicture picture;
    bool (DiagRunner::*run)();
};

inline constexpr std::array<TestEntry, kTestCount> kTests{{
    {TestId::RS, "Тест RS232 ...", "RSTestButton", "Тест порта RS-232", ToolPicture::RS, &DiagRunner::RSTest},
    {TestId::Ram, "Тест ОЗУ ...", "RamTestButton", "Тест микросхемы ОЗУ", ToolPicture::Ram, &DiagRunner::RamTest},
    {TestId::Rom, "Тест ПЗУ ...", "RomTestButton", "Тест микросхемы ПЗУ", ToolPicture::Rom, &DiagRunner::RomTest},
    {TestId::Em, "Тест ЭЖ (DD3) ...", "EmTestButton", "Тест микросхемы электронного журнала (DD3)", ToolPicture::Em,
     &DiagRunner::SerialTest},
    {TestId::Timer, "Тест микросхемы таймера (DD4) ...", "TimerTestButton", "Тест микросхемы таймера (DD4)",
     ToolPicture::Timer, &DiagRunner::TimerTest},
    {TestId::Bfp, "Тест связи с БФП ...", "BfpTestButton", "Тест связи с БФП", ToolPicture::Bfp, &DiagRunner::BfpTest},
    {TestId::Ind, "Тест индикатора ...", "IndTestButton", "Тест индикатора", ToolPicture::Ind,
     &DiagRunner::IndicatorTest},
    {TestId::Sound, "Тест звукового сигнала ...", "SoundTestButton", "Тест звукового сигнала", ToolPicture::Sound,
     &DiagRunner::BellTest},
}};

constexpr const TestEntry& TestOf(TestId id)
{
    return kTests[static_cast<size_t>(id)];
}

// The table is indexed by TestId: its rows stand in the enum's (run) order.
static_assert([] {
    for (size_t i = 0; i < kTests.size(); ++i)
        if (static_cast<size_t>(kTests[i].id) != i) return false;
    return true;
}());

}  // namespace diagbench
