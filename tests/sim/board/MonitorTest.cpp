// The monitor's framing and its handling of packets it cannot or must not serve.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/board/RomImage.h"
#include "tests/sim/board/Harness.h"

namespace {

using testkit::CodePacket;
using testkit::Sealed;
using testkit::Unit;
using Bytes = std::vector<uint8_t>;

// The last byte is the low byte of the sum of the others: 00+01+C2+80+22+00+00 = 165h, giving 65h,
// the same rule CodePacket uses.
const Bytes kHandshake = {0x00, 0x01, 0xC2, 0x80, 0x22, 0x00, 0x00, 0x65};
const Bytes kAck = {0x01};

sim::Scenario With(const char* key, const char* value)
{
    sim::Scenario s;
    // EXPECT rather than ASSERT, so the scenario is still returned and the test goes on after a
    // bad setting.
    EXPECT_EQ(sim::ApplySetting(s, key, value).reason(), "");
    return s;
}

TEST(Monitor, SkipsWakeUpZerosBeforeAnyPacket)
{
    Unit u;
    Bytes zeros(5, 0x00);
    EXPECT_EQ(u.Raw(zeros), Bytes{});
    EXPECT_EQ(u.Raw(kHandshake), kAck);
    Bytes journal(3, 0x00);
    const auto packet = Sealed(ConstUnit::JournalTestPacket);
    journal.insert(journal.end(), packet.begin(), packet.end());
    // The three leading zeros are skipped, and the journal reply is the 01h acknowledgement
    // followed by four results of 2. The window is 5000 ms because the results come slowly.
    EXPECT_EQ(u.Raw(journal, 5000), (Bytes{0x01, 0x02, 0x02, 0x02, 0x02}));
}

TEST(Monitor, DoesNotCutACodePacketAtAnEarlyChecksumMatch)
{
    // MOV A,#8Fh; NOP; NOP; INC A; MOV SBUF,A; JNB TI,$; RET. After the two
    // NOPs the running sum is 04h, the INC A opcode itself.
    Unit u;
    // The whole fragment runs: 8Fh plus one is sent after the acknowledgement.
    EXPECT_EQ(u.Raw(CodePacket({0x74, 0x8F, 0x00, 0x00, 0x04, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0x22})),
              (Bytes{0x01, 0x90}));
}

TEST(Monitor, StaysSilentOnABadChecksumAndServesTheNextPacket)
{
    Unit u;
    Bytes bad = kHandshake;
    // Flipping a bit of the checksum leaves the handshake unanswered.
    bad.back() ^= 0x10;
    EXPECT_EQ(u.Raw(bad), Bytes{});
    auto ram = Sealed(ConstUnit::MonitorRamTestPacket);
    ram.back() ^= 1;
    EXPECT_EQ(u.Raw(ram), Bytes{});
    EXPECT_EQ(u.Raw(kHandshake), kAck);
}

TEST(Monitor, BytesAtAnotherSpeedAreGarbage)
{
    Unit u;
    // Bytes sent at 10416 baud to a unit set for 9600 draw no reply, but leave it ready for the
    // next correct packet.
    EXPECT_EQ(u.Raw(kHandshake, 300, 10416), Bytes{});
    EXPECT_EQ(u.Raw(kHandshake), kAck);

    Unit fast(With("speed", "10416"));
    EXPECT_EQ(fast.Raw(kHandshake, 300, 9600), Bytes{});
    EXPECT_EQ(fast.Raw(kHandshake, 300, 10416), kAck);
}

TEST(Monitor, LinkFallsBackTo10416)
{
    Unit u(With("speed", "10416"));
    EXPECT_FALSE(u.link.Open());
    // At the default speed the handshake fails with ErrorCode 2. After BaudRate is set to the
    // unit's 10416, Open succeeds.
    EXPECT_EQ(u.link.ErrorCode, 2);
    u.link.BaudRate = 10416;
    EXPECT_TRUE(u.link.Open());
}

TEST(Monitor, GivesUpOnCodeThatNeverReturnsAndKeepsServing)
{
    struct Runaway {
        const char* name;
        Bytes fragment;
    };
    const Runaway cases[] = {
        {"endless loop", {0x80, 0xFE}},
        {"undefined opcode", {0xA5, 0x22}},
        {"jump into nowhere", {0x02, 0x30, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream trace;
        Unit u({}, &trace);
        ASSERT_TRUE(u.link.Open());
        // 2100 ms leaves time for the monitor to give up on the fragment. Each case uses a fresh
        // unit and trace.
        u.Raw(CodePacket(c.fragment), 2100);
        EXPECT_NE(trace.str().find("\"ev\":\"gave up\""), std::string::npos);
        EXPECT_TRUE(u.link.WritePin(1, 2, false)) << "served after giving up";
    }
}

TEST(Monitor, FallsSilentAfterNPackets)
{
    Unit u(With("silent-after", "3"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(u.Raw(kHandshake), kAck) << i;
    // The first three packets are answered and the fourth is not, and the unit then reports itself
    // silent.
    EXPECT_EQ(u.Raw(kHandshake), Bytes{});
    EXPECT_TRUE(u.Silent());
}

TEST(Monitor, FallsSilentAtARomPage)
{
    Unit u(With("silent-at-rom-page", "31"));
    ASSERT_TRUE(u.link.Open());
    std::array<uint8_t, 256> page{};
    for (int p = 0x20; p <= 0x30; ++p) ASSERT_TRUE(u.link.ReadRomPage(static_cast<uint8_t>(p), page)) << p;
    // Page 31h is the first that fails; every later packet, even a pin write, goes unanswered too.
    EXPECT_FALSE(u.link.ReadRomPage(0x31, page));
    EXPECT_FALSE(u.link.ReadRomPage(0x32, page));
    EXPECT_FALSE(u.link.WritePin(0, 0, false));
}

// The unit notices the page from what the code does, whatever the packet looks like.
TEST(Monitor, FallsSilentWhenAnyCodeReadsThatRomPage)
{
    // MOV DPTR,#page:FFh; CLR A; MOVC A,@A+DPTR; MOV SBUF,A; JNB TI,$; RET
    auto readLastByteOf = [](uint8_t page) {
        // The fragment reads the last byte of the given page and sends it, so page 30h gives 01h
        // plus the byte at 30FFh.
        return CodePacket({0x90, page, 0xFF, 0xE4, 0x93, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0x22});
    };
    sim::CodeMemory rom{};
    sim::FillDefaultRom(rom);
    std::ostringstream trace;
    Unit u(With("silent-at-rom-page", "31"), &trace);
    EXPECT_EQ(u.Raw(readLastByteOf(0x30)), (Bytes{0x01, rom[0x30FF]}));
    // The code packet is acknowledged before it runs, and the read of 31FFh then silences the unit
    // before it sends the byte.
    EXPECT_EQ(u.Raw(readLastByteOf(0x31)), kAck) << "acknowledged, then silent";
    EXPECT_TRUE(u.Silent());
    EXPECT_NE(trace.str().find("\"ev\":\"silent\",\"pc\":\"0796\",\"read\":\"31FF\""), std::string::npos);
    EXPECT_EQ(u.Raw(readLastByteOf(0x30)), Bytes{});
    EXPECT_EQ(u.Raw(kHandshake), Bytes{});
}

TEST(Monitor, TraceListsAFragmentDisassembledOnRequest)
{
    std::ostringstream trace;
    Unit u({}, &trace);
    // With listing on, each code fragment the unit runs is written to the trace as one line per
    // instruction.
    u.device.GetTrace().SetListCode(true);
    ASSERT_TRUE(u.link.Open());
    uint8_t v = 0;
    ASSERT_TRUE(u.link.ReadByte(0x4321, v));
    const std::string t = trace.str();
    for (const char* line : {"\"addr\":\"0792\",\"bytes\":\"C2 80\",\"asm\":\"CLR P0.0\"",
                             "\"addr\":\"0792\",\"bytes\":\"75 82 21\",\"asm\":\"MOV DPL,#21h\"",
                             "\"addr\":\"0798\",\"bytes\":\"E0\",\"asm\":\"MOVX A,@DPTR\"",
                             "\"addr\":\"079D\",\"bytes\":\"30 99 FD\",\"asm\":\"JNB TI,079Dh\"",
                             "\"addr\":\"07A0\",\"bytes\":\"22\",\"asm\":\"RET\""})
        EXPECT_NE(t.find(std::string("\"ev\":\"code\",") + line), std::string::npos) << line;
    // Each listing follows its packet line.
    EXPECT_LT(t.find("\"verdict\":\"accepted\""), t.find("\"ev\":\"code\""));
}

TEST(Monitor, RepliesKeepWireTime)
{
    // A page read: 01h, then 256 bytes, each ten bit times at 9600 baud.
    Unit u;
    auto packet = ConstUnit::ReadRamPagePacket;
    packet[ConstUnit::at::RamPage] = 0x40;
    const auto sealed = Sealed(packet);
    uint64_t at = u.device.Now();
    for (uint8_t b : sealed) u.device.Receive(b, 9600, at += u.device.ByteCycles(9600));
    // The time is measured from the last packet byte's arrival, so only the reply's own wire time
    // is counted.
    u.device.AdvanceTo(at + u.device.MsToCycles(400));
    const auto replies = u.device.TakeReplies(u.device.Now());
    ASSERT_EQ(replies.size(), 257u);
    const double ms = static_cast<double>(replies.back().cycle - at) * 1000.0 / double(u.device.CyclesPerSecond());
    // Each byte is ten bit times at 9600 baud, about 1.04 ms, so 257 bytes take at least about 267
    // ms. Up to 20 ms more is allowed for running the code.
    EXPECT_GT(ms, 257 * 1.04);
    EXPECT_LT(ms, 257 * 1.04 + 20);
}

TEST(Monitor, TraceRecordsPacketsAndTheirEffects)
{
    std::ostringstream trace;
    Unit u({}, &trace);
    ASSERT_TRUE(u.link.Open());
    ASSERT_TRUE(u.link.Beep());
    ASSERT_TRUE(u.link.WriteByte(0xE000, 0xFE));
    u.line.Sleep(10);
    const std::string t = trace.str();
    EXPECT_NE(t.find("\"ev\":\"packet\",\"bytes\":\"00 01 C2 80 22 00 00 65\",\"verdict\":\"accepted\""),
              std::string::npos);
    // The beep shows as a count of 256 buzzer pulses, and writing FEh to E000h as LED bits 01h.
    EXPECT_NE(t.find("\"buzzer-pulses\":256"), std::string::npos);
    EXPECT_NE(t.find("\"ev\":\"leds\",\"lit\":\"01\""), std::string::npos);
    // Every line is one object with a time.
    std::istringstream lines(t);
    // rfind with position 0 only matches at the start, so each line must begin with its time
    // field.
    for (std::string l; std::getline(lines, l);) ASSERT_EQ(l.rfind("{\"t\":", 0), 0u) << l;
}

}  // namespace
