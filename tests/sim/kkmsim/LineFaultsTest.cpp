// The line's condition as control lines set it: what is understood, what is
// refused, and what becomes of the bytes both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/board/Device.h"
#include "sim/kkmsim/LineFaults.h"

namespace {

using kkmsim::ControlCommand;
using kkmsim::LineFaults;
using namespace std::chrono_literals;

// All times in these tests are offsets from the clock's zero point, so only differences matter to
// Send, Due and NextDue.
const LineFaults::Clock::time_point t0{};

TEST(LineFaults, UnderstandsCommandsAndRefusesTheRestWithoutChange)
{
    struct Case {
        const char* line;
        // A null here marks a line that must be refused, and error is then the text the refusal
        // must contain.
        const char* understood;  // null: refused
        const char* error;
        // Keep is the default, so only the plug and unplug cases name an adapter change.
        ControlCommand::Adapter adapter = ControlCommand::Adapter::Keep;
    };
    // Surrounding spaces, tabs and a carriage return are trimmed, and words inside may be split by
    // a tab. Command words are case-sensitive ("Silent" is refused). A control byte in an unknown
    // word comes back escaped in the error.
    const Case cases[] = {
        {"unplug", "unplugged", "", ControlCommand::Adapter::Unplug},
        {"  plug\r", "plugged", "", ControlCommand::Adapter::Plug},
        {"silent", "silent", ""},
        {"garbage", "garbage", ""},
        {"speed 4800", "speed 4800", ""},
        {"speed\t10416 ", "speed 10416", ""},
        {"speed", "speed default", ""},
        {"speed default", "speed default", ""},
        {"slow 250", "slow 250", ""},
        {"slow 0", "slow 0", ""},
        {"healthy", "healthy", ""},
        {"Silent", nullptr, "unknown command 'Silent'"},
        {"reboot now", nullptr, "unknown command 'reboot'"},
        {"bad\x1b[2J", nullptr, "unknown command 'bad\\x1B[2J'"},
        {"silent please", nullptr, "'silent' takes no argument"},
        {"unplug 3", nullptr, "'unplug' takes no argument"},
        {"speed 96OO", nullptr, "bad speed '96OO'"},
        {"speed 0", nullptr, "bad speed '0'"},
        {"speed 4800 8", nullptr, "'speed' takes one argument"},
        {"slow", nullptr, "'slow' needs the delay"},
        {"slow -5", nullptr, "bad delay '-5'"},
        {"slow 9999999999", nullptr, "bad delay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LineFaults faults;
        // Each case starts from a 40 ms delay already set, so a refused line can be shown to keep
        // a setting, not just a default.
        ASSERT_EQ(faults.Apply("slow 40").understood, "slow 40");
        const auto command = faults.Apply(c.line);
        EXPECT_FALSE(command.blank);
        if (c.understood) {
            EXPECT_EQ(command.understood, c.understood);
            EXPECT_EQ(command.error, "");
            EXPECT_EQ(command.adapter, c.adapter);
        } else {
            // The error is matched as a substring, so "bad delay" passes whatever detail follows
            // it.
            EXPECT_NE(command.error.find(c.error), std::string::npos) << command.error;
            EXPECT_EQ(command.adapter, ControlCommand::Adapter::Keep);
            EXPECT_FALSE(faults.Silent());
            EXPECT_FALSE(faults.Garbage());
            // Speed returns the value passed in when no speed is set, so getting 9600 back means
            // the refused line set none.
            EXPECT_EQ(faults.Speed(9600), 9600);
            EXPECT_EQ(faults.DelayMs(), 40) << "a refused line changes nothing";
        }
    }
    LineFaults faults;
    // An empty or whitespace-only line is reported as blank, not as an error.
    EXPECT_TRUE(faults.Apply("").blank);
    EXPECT_TRUE(faults.Apply(" \t\r").blank);
}

TEST(LineFaults, HealthyEndsEveryConditionAndSpeedReturnsToTheUnitsOwn)
{
    LineFaults faults;
    // The four conditions are set one after another and all hold at once.
    for (const char* line : {"silent", "garbage", "speed 4800", "slow 100"}) faults.Apply(line);
    EXPECT_TRUE(faults.Silent());
    EXPECT_TRUE(faults.Garbage());
    EXPECT_EQ(faults.Speed(9600), 4800);
    EXPECT_EQ(faults.DelayMs(), 100);
    faults.Apply("healthy");
    EXPECT_FALSE(faults.Silent());
    EXPECT_FALSE(faults.Garbage());
    // After healthy, Speed hands back whatever own speed it is given (10416 here), so no override
    // is left.
    EXPECT_EQ(faults.Speed(10416), 10416);
    EXPECT_EQ(faults.DelayMs(), 0);
    faults.Apply("speed 4800");
    // "speed default" clears an earlier speed the same way healthy does.
    faults.Apply("speed default");
    EXPECT_EQ(faults.Speed(9600), 9600);
}

// What a reply of the unit (own speed 9600) becomes for a program at `heard`
// baud, and whether the unit hears a byte the program sends at that speed.
TEST(LineFaults, BytesBothWaysUnderEachCondition)
{
    // The three 0x42 bytes let the Replaced check see that garbage does not just repeat one byte.
    const std::vector<uint8_t> reply = {0x01, 0x00, 0x55, 0xAA, 0xFF, 0x42, 0x42, 0x42};
    enum class Out { Same, Nothing, Replaced, OffSpeed };
    struct Case {
        const char* condition;
        int heard;
        Out out;
        bool heardByUnit;  // a byte sent by the program arrives
        bool garbageToUnit;
    };
    const Case cases[] = {
        {"healthy", 9600, Out::Same, true, false},
        {"healthy", 0, Out::Same, true, false},  // the program's speed unknown
        {"silent", 9600, Out::Nothing, false, false},
        {"garbage", 9600, Out::Replaced, true, false},
        {"speed 4800", 9600, Out::OffSpeed, true, true},
        {"speed 4800", 4800, Out::Same, true, false},
        {"speed 9700", 9600, Out::Same, true, false},  // within the receiver's tolerance
        {"healthy", 4800, Out::OffSpeed, true, true},  // the program's own mistake, as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.condition) + " heard at " + std::to_string(c.heard));
        LineFaults faults;
        faults.Apply(c.condition);
        // The unit sends at 9600 and the program listens at c.heard, where 0 means unknown. With
        // no delay set, Due(t0) already returns everything.
        faults.Send(reply, 9600, c.heard, t0);
        const auto got = faults.Due(t0);
        switch (c.out) {
        case Out::Same: EXPECT_EQ(got, reply); break;
        case Out::Nothing: EXPECT_TRUE(got.empty()); break;
        case Out::OffSpeed:
            ASSERT_EQ(got.size(), reply.size());
            EXPECT_NE(got, reply);
            for (size_t i = 0; i < reply.size(); ++i)
                EXPECT_EQ(got[i], sim::Garbled(reply[i], faults.Speed(9600), c.heard));
            break;
        case Out::Replaced:
            ASSERT_EQ(got.size(), reply.size());
            for (size_t i = 0; i < reply.size(); ++i) EXPECT_NE(got[i], reply[i]) << i;
            EXPECT_NE(got[5], got[6]) << "not one byte over and over";
            break;
        }
        // When the program's speed is unknown it is taken to send at 9600.
        const int sendAt = c.heard ? c.heard : 9600;
        // Hear returns nothing when the byte never arrives (silent). Otherwise it returns the byte
        // with a garbage mark for a speed mismatch.
        const auto in = faults.Hear(0x5A, sendAt, 9600);
        ASSERT_EQ(in.has_value(), c.heardByUnit);
        if (in) {
            EXPECT_EQ(in->value, 0x5A);
            EXPECT_EQ(in->garbage, c.garbageToUnit);
        }
    }
}

// Garbage is repeatable: two fresh objects yield the same bytes, and applying "garbage" again
// restarts the sequence.
TEST(LineFaults, GarbageIsTheSameEachTimeItIsSet)
{
    const std::vector<uint8_t> reply(64, 0x00);
    LineFaults a, b;
    a.Apply("garbage");
    a.Send(reply, 9600, 9600, t0);
    const auto first = a.Due(t0);
    b.Apply("garbage");
    b.Send(reply, 9600, 9600, t0);
    EXPECT_EQ(b.Due(t0), first);
    a.Apply("garbage");
    a.Send(reply, 9600, 9600, t0);
    EXPECT_EQ(a.Due(t0), first) << "set again, it starts over";
}

TEST(LineFaults, SlowHoldsEachByteBackAndKeepsTheOrder)
{
    LineFaults faults;
    faults.Apply("slow 200");
    faults.Send(std::vector<uint8_t>{1, 2}, 9600, 9600, t0);
    // At 199 ms nothing is due yet, and NextDue names the 200 ms deadline.
    EXPECT_TRUE(faults.Due(t0 + 199ms).empty());
    EXPECT_EQ(faults.NextDue(), t0 + 200ms);
    faults.Send(std::vector<uint8_t>{3}, 9600, 9600, t0 + 50ms);
    // The delay ends while bytes wait: a later byte does not overtake them.
    faults.Apply("slow 0");
    // With the delay now 0, byte 4 would be due at once. It still waits behind byte 3, which was
    // sent at 50 ms and is due at 250 ms.
    faults.Send(std::vector<uint8_t>{4}, 9600, 9600, t0 + 60ms);
    EXPECT_EQ(faults.Due(t0 + 200ms), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(faults.Due(t0 + 250ms), (std::vector<uint8_t>{3, 4}));
    // NextDue is empty once no byte is held.
    EXPECT_FALSE(faults.NextDue());

    // Silence (or the program leaving) takes what was held back with it.
    faults.Apply("slow 100");
    faults.Send(std::vector<uint8_t>{5}, 9600, 9600, t0);
    EXPECT_EQ(faults.Pending(), 1u);
    // Applying silent empties the held bytes, and Drop does the same below.
    faults.Apply("silent");
    EXPECT_EQ(faults.Pending(), 0u);
    faults.Apply("healthy");
    faults.Send(std::vector<uint8_t>{6}, 9600, 9600, t0);
    faults.Drop();
    EXPECT_TRUE(faults.Due(t0 + 1s).empty());
}

}  // namespace
