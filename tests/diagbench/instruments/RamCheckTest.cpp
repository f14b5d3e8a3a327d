// The RAM instrument's three tests on a virtual clock against the fake board.
#include <gtest/gtest.h>

#include "diagbench/instruments/RamCheck.h"
#include "tests/diagbench/instruments/InstrumentBench.h"

using namespace diagbench;
using namespace testkit;

namespace {

// Records what the RAM check shows. It collects the failure rows and counts clears, messages and
// event pumps. shown holds whichever of ShowStart, ShowVerdict or HideProgress ran last.
struct RecordingRam : RamView {
    bool enabled = true;
    std::vector<RamFailure> rows;
    int clears = 0, messages = 0, events = 0;
    int test = 0, maximum = 0, progress = 0;
    enum Shown { Running, Verdict, NoVerdict } shown = Running;
    bool failureShown = false;
    std::function<void(int events)> onEvents;
    void AllControlsEnabled(bool v) override { enabled = v; }
    void ClearList() override
    {
        ++clears;
        rows.clear();
    }
    void AddRows(std::span<const RamFailure> r) override { rows.insert(rows.end(), r.begin(), r.end()); }
    void ShowStart(int t, int max) override
    {
        test = t, maximum = max, progress = 0;
        shown = Running;
    }
    void SetProgress(int p) override { progress = p; }
    void ShowVerdict(bool failed) override
    {
        shown = Verdict;
        failureShown = failed;
    }
    void HideProgress() override { shown = NoVerdict; }
    void ProcessEvents() override
    {
        ++events;
        // Unlike the keyboard view's hook, onEvents here sees the count after incrementing, so the
        // first call passes 1.
        if (onEvents) onEvents(events);
    }
    void ShowNoLink() override { ++messages; }
};

struct RamBench : InstrumentBench {
    RecordingRam view;
    RamCheck check{link, settings};
};

TEST(RamCheckTest, HealthyRamTakesEachTestsPageStepsInOrderAndGivesTheGreenVerdict)
{
    struct Case {
        int test;
        int steps;
        std::vector<std::string> first;  // the first commands
    };
    // Test 1 uses four patterns on each of 32 pages, making 128 steps. Test 2 uses one step per
    // page, making 32. Test 3 fills all 32 pages and then reads them, making 64.
    const std::vector<Case> cases = {
        {1, 128, {"PAT1 40=00", "PAT1 40=55", "PAT1 40=AA", "PAT1 40=FF", "PAT1 41=00"}},
        {2, 32, {"PAT2 40", "PAT2 41", "PAT2 42"}},
        {3, 64, {"FILL 40=40", "FILL 41=41"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        RamBench b;
        EXPECT_EQ(b.check.Run(c.test, b.view), RamCheck::Outcome::Verdict);
        ASSERT_EQ(b.board.log.size(), static_cast<size_t>(c.steps));
        // Only the listed first commands are compared, as a prefix of the log.
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), b.board.log.begin()));
        EXPECT_EQ(b.view.maximum, c.steps);
        EXPECT_EQ(b.view.progress, c.steps);
        EXPECT_TRUE(b.view.rows.empty());
        EXPECT_EQ(b.view.shown, RecordingRam::Verdict);
        EXPECT_FALSE(b.view.failureShown);
        EXPECT_TRUE(b.view.enabled);
        EXPECT_FALSE(b.link.IsOpen());
    }
    RamBench b;
    b.check.Run(3, b.view);
    // Entry 31 is the last fill, page 5Fh with its own number, and entry 32 starts the read pass
    // back at 40h.
    EXPECT_EQ(b.board.log[31], "FILL 5F=5F");
    EXPECT_EQ(b.board.log[32], "READ 40");
    EXPECT_EQ(b.board.log[63], "READ 5F");
}

TEST(RamCheckTest, StuckBitIsListedWithWhatEachTestWroteAndWhatCameBack)
{
    // Data bit 0 of 4123h stuck at 0.
    const std::vector<std::pair<int, std::vector<RamFailure>>> cases = {
        {1, {{0x4123, 0x55, 0x54}, {0x4123, 0xFF, 0xFE}}},
        {2, {{0x4123, 0x23, 0x22}}},
        {3, {{0x4123, 0x41, 0x40}}},
    };
    for (const auto& [test, rows] : cases) {
        SCOPED_TRACE(test);
        RamBench b;
        // Mask 01h stuck at 0. In test 1, patterns 00h and AAh have bit 0 clear and pass, while
        // 55h reads 54h and FFh reads FEh. Test 2 writes 23h (the address's low byte) and reads
        // 22h. Test 3 writes 41h (the page) and reads 40h.
        b.board.stuck[0x4123] = {0x01, false};
        b.check.Run(test, b.view);
        EXPECT_EQ(b.view.rows, rows);
        EXPECT_EQ(b.view.shown, RecordingRam::Verdict);
        EXPECT_TRUE(b.view.failureShown);
    }
    // Addresses become four uppercase hex digits plus H, and bytes become two zero-padded digits
    // plus H.
    EXPECT_EQ(AddressText(0x4A3F), "4A3FH");
    EXPECT_EQ(ByteText(0x05), "05H");
}

TEST(RamCheckTest, PagesAnsweringForEachOtherShowOnlyInTest3)
{
    for (int test : {1, 2, 3}) {
        SCOPED_TRACE(test);
        RamBench b;
        // Test 3 fills every page before reading any. The fill of 50h with 50h lands on 40h's
        // cells, so each of the 256 cells of 40h reads 50h where 40h was written.
        b.board.alias[0x50] = 0x40;  // page 50h decodes onto the cells of page 40h
        b.check.Run(test, b.view);
        if (test < 3) {
            EXPECT_TRUE(b.view.rows.empty());
            continue;
        }
        ASSERT_EQ(b.view.rows.size(), 256u);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(b.view.rows[i], (RamFailure{static_cast<uint16_t>(0x4000 + i), 0x40, 0x50}));
    }
}

TEST(RamCheckTest, StopTakesEffectAfterOneMorePageStep)
{
    struct Case {
        int test;
        int stopAt;  // the ProcessEvents call in which Stop is clicked
        size_t commands;
        RecordingRam::Shown shown;
    };
    // Test 1 also handles events once more after each page's last pattern.
    const Case cases[] = {
        {1, 3, 3, RecordingRam::Verdict},  // after the second pattern of page 40h
        {2, 5, 5, RecordingRam::Verdict},
        {3, 3, 3, RecordingRam::NoVerdict},  // in the fill pass: no verdict at all
        {3, 40, 40, RecordingRam::Verdict},  // in the check pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test * 100 + c.stopAt);
        RamBench b;
        // Every bit of 4000h is stuck high, so the cases that reach a verdict have a failure to
        // report.
        b.board.stuck[0x4000] = {0xFF, true};
        b.view.onEvents = [&](int events) {
            if (events == c.stopAt) b.check.RequestStop();
        };
        b.check.Run(c.test, b.view);
        EXPECT_EQ(b.board.log.size(), c.commands);
        EXPECT_EQ(b.view.shown, c.shown);
        // The progress shown is one behind the number of commands sent.
        EXPECT_EQ(b.view.progress, static_cast<int>(c.commands) - 1);
        EXPECT_TRUE(b.view.enabled);
        EXPECT_FALSE(b.link.IsOpen());
    }
}

TEST(RamCheckTest, FailedCommandEndsWithoutVerdictAndKeepsTheRowsFound)
{
    RamBench b;
    b.board.stuck[0x4000] = {0x80, true};
    // The handshake, four pattern steps for page 40h and two for page 41h are answered; the next
    // command fails.
    b.board.answers = 1 + 6;  // the handshake, then page 40h and half of page 41h
    EXPECT_EQ(b.check.Run(1, b.view), RamCheck::Outcome::NoLink);
    EXPECT_EQ(b.view.messages, 1);
    EXPECT_EQ(b.view.shown, RecordingRam::NoVerdict);
    // With bit 7 stuck high, 00h reads 80h and 55h reads D5h. AAh and FFh already have bit 7 set
    // and pass, and these rows stay listed after the failure.
    EXPECT_EQ(b.view.rows, (std::vector<RamFailure>{{0x4000, 0x00, 0x80}, {0x4000, 0x55, 0xD5}}));
    EXPECT_TRUE(b.view.enabled);
    EXPECT_FALSE(b.link.IsOpen());
}

TEST(RamCheckTest, DeadChipListsEveryCellOfEveryFailingPattern)
{
    RamBench b;
    b.board.dead = true;  // every cell reads FFh
    b.check.Run(1, b.view);
    // Patterns 00h, 55h and AAh fail on all 8192 cells; FFh reads back as written.
    EXPECT_EQ(b.view.rows.size(), 3u * 8192u);
    EXPECT_EQ(b.view.rows.front(), (RamFailure{0x4000, 0x00, 0xFF}));
    // The last row is 5FFFh with AAh, so no row comes from the FFh pattern.
    EXPECT_EQ(b.view.rows.back(), (RamFailure{0x5FFF, 0xAA, 0xFF}));
    EXPECT_EQ(b.view.progress, 128);
    // The next run starts with an empty list.
    b.board.dead = false;
    b.check.Run(2, b.view);
    EXPECT_TRUE(b.view.rows.empty());
    // Each run clears the list once at its start, so two runs give two clears.
    EXPECT_EQ(b.view.clears, 2);
}

}  // namespace
