// The RAM instrument's three tests, apart from the window: each writes the
// data RAM 4000h ... 5FFFh page by page through the monitor, compares what it
// reads back on the PC side and reports every cell that differs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"

namespace diagbench {

inline constexpr uint8_t kRamFirstPage = 0x40;
inline constexpr int kRamPages = 32;

// One failing comparison: the cell, the value written and the value read.
struct RamFailure {
    uint16_t address;
    uint8_t expected;
    uint8_t found;
    friend bool operator==(const RamFailure&, const RamFailure&) = default;
};

// "4A3FH", "05H": upper-case hexadecimal with a trailing H.
std::string AddressText(uint16_t address);
std::string ByteText(uint8_t value);

class RamView {
public:
    virtual ~RamView() = default;
    // Test buttons and Exit enabled = value; Stop enabled = !value.
    virtual void AllControlsEnabled(bool value) = 0;
    virtual void ClearList() = 0;
    // Rows found by one page step, in the order found.
    virtual void AddRows(std::span<const RamFailure> rows) = 0;
    // A test starts: "Тест n ...", " Идет тестирование", the gauge at 0 of maximum.
    virtual void ShowStart(int test, int maximum) = 0;
    virtual void SetProgress(int position) = 0;
    // "Тест завершен" and the verdict (red when failures were found, else green).
    virtual void ShowVerdict(bool failureFound) = 0;
    // No verdict: the labels and the gauge go, the status text is emptied.
    virtual void HideProgress() = 0;
    virtual void ProcessEvents() = 0;
    virtual void ShowNoLink() = 0;
};

class RamCheck {
public:
    enum class Outcome { Verdict, Stopped, NoLink };

    RamCheck(TMicroController& link, const SettingsSource& settings) : link_(link), settings_(settings) {}

    // Test 1: patterns 00h, 55h, AAh, FFh written and read back cell by cell (128 page steps).
    // Test 2: every cell its own low address byte, then the page read back (32 steps).
    // Test 3: every page filled with its page number, then all read back (64 steps).
    // Stop is asked for with RequestStop and takes effect after the page step in hand.
    Outcome Run(int test, RamView& view);
    void RequestStop() { stop_ = true; }
    bool Running() const { return running_; }
    bool FailureFound() const { return failureFound_; }

private:
    // Compares a page with what was expected, reports the rows; false when Stop was asked for.
    void Compare(uint8_t page, std::span<const uint8_t, 256> read, const uint8_t* expected, uint8_t same,
                 RamView& view);

    TMicroController& link_;
    const SettingsSource& settings_;
    bool stop_ = false;
    bool running_ = false;
    bool failureFound_ = false;
    std::vector<RamFailure> rows_;  // one page step's, reused
};

}  // namespace diagbench
