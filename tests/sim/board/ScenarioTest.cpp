/*
 * Checks that ApplyScenarioText fills a sim::Scenario from key = value text, and that each
 * rejected case gives a reason naming the line and the setting. An empty reason means the whole
 * text was accepted.
 */
#include <gtest/gtest.h>

#include "sim/board/Scenario.h"

namespace {

TEST(Scenario, ReadsAFileOfSettings)
{
    sim::Scenario s;
    const char* text = "# a unit with a tired keyboard\n"
                       "board = f17\n"
                       "speed = 10416   # its line\n"
                       "\n"
                       "ram-stuck = 4123:01:0\n"
                       "ram-alias = 40:00\n"
                       "key = bKZ 1.0-3.5\n"
                       "key = b00 4-5\n"
                       "ram-test-result = 4000-5FFF 01 01 01 01 01 00\n"
                       "journal-result = 02 02 00 02\n"
                       "silent-at-rom-page = 9C\n";
    ASSERT_EQ(sim::ApplyScenarioText(s, text).reason(), "");
    EXPECT_EQ(s.board, sim::BoardVariant::F17);
    // Speed is read as decimal, and the trailing "# its line" comment is dropped from the value.
    EXPECT_EQ(s.speed, 10416);
    ASSERT_EQ(s.ramStuck.size(), 1u);
    // Addresses, masks and page numbers are read as hex: "4123:01:0" gives address 0x4123, mask
    // 0x01 and level false.
    EXPECT_EQ(s.ramStuck[0].address, 0x4123);
    EXPECT_EQ(s.ramStuck[0].mask, 0x01);
    EXPECT_FALSE(s.ramStuck[0].level);
    ASSERT_EQ(s.keys.size(), 2u);
    EXPECT_EQ(s.keys[0].column, 4);
    EXPECT_EQ(s.keys[0].bit, 5);
    EXPECT_DOUBLE_EQ(s.keys[0].to, 3.5);
    EXPECT_EQ(s.ramTestResults.at(0).bytes[5], 0);
    EXPECT_EQ(s.journalResult[2], 0);
    EXPECT_EQ(s.silentAtRomPage, 0x9C);
}

TEST(Scenario, NamesTheBadLine)
{
    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad cases[] = {
        {"board = k\nboard = z80\n", "line 2: bad value for board"},
        {"colour = blue\n", "line 1: unknown setting 'colour'"},
        {"just words\n", "line 1: expected key = value"},
        {"ram-stuck = 4123:01\n", "line 1: bad value for ram-stuck"},
        {"ram-alias = 60:00\n", "line 1: bad value for ram-alias"},
        {"key = bNone 1-2\n", "line 1: bad value for key"},
        {"key = bKZ 3-2\n", "line 1: bad value for key"},
        {"speed = 96OO\n", "line 1: bad value for speed"},
        {"journal-result = 02 02 02\n", "line 1: bad value for journal-result"},
        {"fiscal = stopped\n", "line 1: bad value for fiscal"},
        {"silent-after = -1\n", "line 1: bad value for silent-after"},
    };
    for (const auto& c : cases) {
        sim::Scenario s;
        // rfind at 0 checks only that the reason starts with the expected text, so a message may
        // carry more after it. On failure the text is applied again only to print the reason.
        EXPECT_EQ(sim::ApplyScenarioText(s, c.text).reason().rfind(c.error, 0), 0u)
            << c.text << " -> " << sim::ApplyScenarioText(s, c.text).reason();
    }
}

}  // namespace
