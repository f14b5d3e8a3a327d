// The device link against a scripted line on a virtual clock: exact packets,
// framing, tries, time-outs at their boundaries, ErrorCode and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "diagbench/link/ConstUnit.h"
#include "diagbench/link/MKClassUnit.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace diagbench;

using testkit::LineEvent;
using testkit::ScriptedLine;
using testkit::VirtualClock;
using Bytes = std::vector<uint8_t>;

namespace {

// Records only changes of position, so repeated calls collapse: the calls 0, 0, 1, 1, 2 leave {0,
// 1, 2}. The gauge tests compare these lists whole.
struct RecordingGauge : ProgressGauge {
    int min = -1, max = -1;
    std::vector<int> positions;
    void SetMinimum(int v) override { min = v; }
    void SetMaximum(int v) override { max = v; }
    void SetPosition(int v) override
    {
        if (positions.empty() || positions.back() != v) positions.push_back(v);
    }
};

Bytes Filled(size_t n, uint8_t b)
{
    return Bytes(n, b);
}

class Link : public ::testing::Test {
protected:
    // Members are built in declaration order, so the clock exists before the line that holds it,
    // and both exist before the connection that captures them.
    VirtualClock clock{1000};
    ScriptedLine line{clock};
    // Every port the connection opens comes from the scripted line, so each write, purge and
    // settle pause lands in line.events and on the virtual clock.
    TMicroController mc{[this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};

    // The device acknowledges every packet (not the wake-up zeros) and then sends reply.
    void Answer(Bytes reply, uint64_t afterMs = 5, double perByteMs = 0)
    {
        // Writes of one byte are the wake-up zeros and get nothing. Any longer write gets the 0x01
        // acknowledgement followed by the reply, starting afterMs later with perByteMs between
        // bytes.
        line.onWrite = [reply, afterMs, perByteMs](ScriptedLine& l, const Bytes& w) {
            if (w.size() < 2) return;
            Bytes all{0x01};
            all.insert(all.end(), reply.begin(), reply.end());
            l.Deliver(all, afterMs, perByteMs);
        };
    }
    // With no handler, no write gets any answer, so every command runs into its time-out.
    void Silent() { line.onWrite = nullptr; }

    // Packets written (writes longer than one byte).
    std::vector<Bytes> Packets() const
    {
        std::vector<Bytes> out;
        // Single-byte writes are left out, so only command packets are counted.
        for (const auto& w : line.Writes())
            if (w.size() > 1) out.push_back(w);
        return out;
    }

    // What the program did to the line since the last Open, in short:
    // 0 a single zero byte, P a purge of both directions, W<n> an n-byte packet.
    std::string Trace(size_t from = 0) const
    {
        std::string s;
        // Events other than writes and receive purges, such as baud changes and DTR, add nothing
        // to the string. For example, three zeros, a purge and an 8-byte packet read "000PW8".
        for (size_t i = from; i < line.events.size(); ++i) {
            const auto& e = line.events[i];
            if (e.kind == LineEvent::Write && e.bytes.size() == 1 && e.bytes[0] == 0) {
                s += '0';
            } else if (e.kind == LineEvent::Write) {
                s += 'W';
                s += std::to_string(e.bytes.size());
            } else if (e.kind == LineEvent::PurgeRx)
                s += "P";
        }
        return s;
    }

    void OpenQuietly()
    {
        Answer({});
        // Answer({}) makes the device acknowledge with no data, which is all the handshake needs.
        ASSERT_TRUE(mc.Open());
    }
};

TEST_F(Link, FreshConnectionIsClosedWithDefaults)
{
    EXPECT_EQ(mc.PortNumber, 1);
    EXPECT_EQ(mc.BaudRate, 9600);
    EXPECT_EQ(mc.ErrorCode, 0);
    EXPECT_FALSE(mc.IsOpen());
    EXPECT_EQ(line.opens, 0);
}

// Every command's packet, byte for byte, with the checksum worked out by hand.
struct PacketCase {
    const char* name;
    std::function<bool(TMicroController&)> call;
    Bytes reply;  // after the acknowledgement
    // The expected packet length in bytes, checksum included.
    size_t size;
    // Pairs of byte offset and expected value, where the command's arguments are written into its
    // template.
    std::vector<std::pair<size_t, uint8_t>> patched;
    // The expected last byte: the low eight bits of the sum of all bytes before it.
    uint8_t checksum;
};

TEST_F(Link, EveryCommandSendsItsTemplatePatchedAndChecksummed)
{
    std::array<uint8_t, 256> page{};
    std::array<uint8_t, 64> fm{};
    std::array<uint8_t, 8> clk{};
    std::array<uint8_t, 6> ram{};
    std::array<uint8_t, 4> ej{};
    RecordingGauge gauge;
    uint8_t v = 0;
    bool answered = false;
    const std::vector<PacketCase> cases = {
        {"WritePin(0,0,clear)", [&](auto& m) { return m.WritePin(0, 0, false); }, {}, 8, {}, 0x65},
        {"WritePin(1,5,set)", [&](auto& m) { return m.WritePin(1, 5, true); }, {}, 8, {{2, 0xD2}, {3, 0x95}}, 0x8A},
        {"WritePin(4,9,clear)", [&](auto& m) { return m.WritePin(4, 9, false); }, {}, 8, {}, 0x65},
        {"ReadPin(3,4)", [&](auto& m) { return m.ReadPin(3, 4, v); }, {0xFF}, 16, {{3, 0xB4}}, 0x5B},
        {"WriteByte(8000,FF)",
         [&](auto& m) { return m.WriteByte(0x8000, 0xFF); },
         {},
         16,
         {{4, 0x00}, {7, 0x80}, {10, 0xFF}},
         0xD6},
        {"ReadByte(1234)", [&](auto& m) { return m.ReadByte(0x1234, v); }, {0x5A}, 20, {{4, 0x34}, {7, 0x12}}, 0xE7},
        {"ReadRamPage(41)", [&](auto& m) { return m.ReadRamPage(0x41, page); }, Filled(256, 0), 31, {{4, 0x41}}, 0x5B},
        {"FillRamPage(5F,AA)",
         [&](auto& m) { return m.FillRamPage(0x5F, 0xAA); },
         {},
         29,
         {{4, 0xAA}, {7, 0x5F}},
         0xEB},
        {"ReadRomPage(80)", [&](auto& m) { return m.ReadRomPage(0x80, page); }, Filled(256, 0), 32, {{7, 0x80}}, 0xCF},
        {"RamPatternPage1(40,55)",
         [&](auto& m) { return m.RamPatternPage1(0x40, 0x55, page); },
         Filled(256, 0x55),
         37,
         {{4, 0x55}, {7, 0x40}},
         0xFE},
        {"RamPatternPage2(5E)",
         [&](auto& m) { return m.RamPatternPage2(0x5E, page); },
         Filled(256, 0),
         43,
         {{4, 0x5E}},
         0x65},
        {"MonitorRamTest(4000,5FFF)",
         [&](auto& m) { return m.MonitorRamTest(0x4000, 0x5FFF, gauge, ram); },
         Filled(6, 1),
         6,
         {{1, 0x00}, {2, 0x40}, {3, 0xFF}, {4, 0x5F}},
         0xA3},
        {"JournalTest", [&](auto& m) { return m.JournalTest(gauge, ej); }, Filled(4, 2), 5, {}, 0xF2},
        {"Beep", [&](auto& m) { return m.Beep(); }, {}, 20, {}, 0x36},
        {"FiscalMemoryProbe(0102)",
         [&](auto& m) { return m.FiscalMemoryProbe(0x0102, fm, answered); },
         {0x03},
         200,
         {{55, 0x01}, {77, 0x02}},
         0x20},
        {"ReadClock(0)", [&](auto& m) { return m.ReadClock(0, clk, answered); }, {0x03}, 172, {}, 0x85},
        {"WriteClock(0,30)", [&](auto& m) { return m.WriteClock(0, 0x30, answered); }, {0x03}, 124, {{85, 0x30}}, 0xCB},
    };
    OpenQuietly();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.reply);
        // Counting packets before the call lets one connection serve every case. An answered
        // command must add exactly one packet, with no retry.
        const size_t before = Packets().size();
        ASSERT_TRUE(c.call(mc));
        const auto sent = Packets();
        ASSERT_EQ(sent.size(), before + 1);
        const Bytes& p = sent.back();
        ASSERT_EQ(p.size(), c.size);
        EXPECT_EQ(p.back(), c.checksum);
        // Each patched offset is checked on its own, so a failure names the offset that differs.
        for (auto [offset, value] : c.patched) EXPECT_EQ(p[offset], value) << "offset " << offset;
        uint8_t sum = 0;
        // The sum wraps at 256. For the handshake: 0x00 + 0x01 + 0xC2 + 0x80 + 0x22 + 0x00 + 0x00
        // = 0x165, which keeps 0x65.
        for (size_t i = 0; i + 1 < p.size(); ++i) sum = static_cast<uint8_t>(sum + p[i]);
        EXPECT_EQ(sum, p.back());
    }
}

TEST_F(Link, HandshakePacketIsTheTextbookOne)
{
    Answer({});
    ASSERT_TRUE(mc.Open());
    // Packet 0 is the handshake Open sends. The value is also an example of the checksum rule: its
    // last byte, 0x65, is the wrapped sum of the seven before it.
    EXPECT_EQ(Packets().at(0), (Bytes{0x00, 0x01, 0xC2, 0x80, 0x22, 0x00, 0x00, 0x65}));
    EXPECT_EQ(mc.ErrorCode, 0);
}

TEST_F(Link, WriteByteExampleIsExact)
{
    OpenQuietly();
    ASSERT_TRUE(mc.WriteByte(0x8000, 0xFF));
    EXPECT_EQ(Packets().back(),
              (Bytes{0x00, 0x01, 0x75, 0x82, 0x00, 0x75, 0x83, 0x80, 0x75, 0xE0, 0xFF, 0xF0, 0x22, 0x00, 0x00, 0xD6}));
}

TEST_F(Link, V17ClockPacketsDifferOnlyInTheClockLineAndChecksum)
{
    OpenQuietly();
    std::array<uint8_t, 8> clk{};
    bool answered = false;
    Answer({0x03});
    ASSERT_TRUE(mc.ReadClock(5, clk, answered));
    ASSERT_TRUE(mc.ReadClockV17(5, clk, answered));
    ASSERT_TRUE(mc.WriteClock(5, 0x42, answered));
    ASSERT_TRUE(mc.WriteClockV17(5, 0x42, answered));
    const auto p = Packets();
    // Compares every byte except the checksum. Each difference must be 0x96 in the first packet
    // against 0xB2 in the second, and the checksums must differ.
    auto diff = [](const Bytes& a, const Bytes& b) {
        int n = 0;
        for (size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] != b[i]) {
                EXPECT_EQ(a[i], 0x96);
                EXPECT_EQ(b[i], 0xB2);
                ++n;
            }
        EXPECT_NE(a.back(), b.back());
        return n;
    };
    // Five packets: the handshake from Open, then one for each of the four clock calls.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(diff(p[1], p[2]), 24);
    EXPECT_EQ(diff(p[3], p[4]), 16);
    // Offset 55 of the read packet and offset 85 of the write packet carry the arguments 5 and
    // 0x42.
    EXPECT_EQ(p[1][55], 5);
    EXPECT_EQ(p[3][85], 0x42);
}

// Wake-up zeros before or after the purge, and how many tries a silent device gets.
struct FramingCase {
    const char* name;
    std::function<bool(TMicroController&)> call;
    // The trace of a single try, in the shorthand of Trace.
    std::string oneTry;
    int tries;
    // The whole run is checked against tries × per-try limit. For example, WritePin is 5 × 250 =
    // 1250 virtual ms and FiscalMemoryProbe is 1 × 400.
    uint64_t duration;  // virtual ms a silent device costs
};

TEST_F(Link, FramingAndTriesAgainstASilentDevice)
{
    std::array<uint8_t, 256> page{};
    std::array<uint8_t, 6> ram{};
    RecordingGauge gauge;
    uint8_t v = 0;
    bool answered = false;
    std::array<uint8_t, 64> fm{};
    const std::vector<FramingCase> cases = {
        {"WritePin", [&](auto& m) { return m.WritePin(1, 1, true); }, "000PW8", 5, 5 * 250},
        {"ReadByte", [&](auto& m) { return m.ReadByte(0, v); }, "P00000W20", 5, 5 * 250},
        {"ReadRomPage", [&](auto& m) { return m.ReadRomPage(0x20, page); }, "P000W32", 5, 5 * 250},
        {"MonitorRamTest", [&](auto& m) { return m.MonitorRamTest(0, 0xFF, gauge, ram); }, "P000W6", 1, 250},
        {"ReadPin", [&](auto& m) { return m.ReadPin(0, 0, v); }, "PW16", 1, 250},
        {"WriteByte", [&](auto& m) { return m.WriteByte(0, 0); }, "PW16", 1, 250},
        {"FiscalMemoryProbe", [&](auto& m) { return m.FiscalMemoryProbe(0, fm, answered); }, "PW200", 1, 400},
    };
    OpenQuietly();
    Silent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = line.events.size();
        const uint64_t t0 = clock.Now();
        // Resetting first means the 2 checked below can only come from this call.
        mc.ErrorCode = 0;
        EXPECT_FALSE(c.call(mc));
        EXPECT_EQ(mc.ErrorCode, 2);
        std::string expected;
        // A silent device must get the same framing on every try. For example, ReadByte expects
        // "P00000W20" five times over.
        for (int i = 0; i < c.tries; ++i) expected += c.oneTry;
        EXPECT_EQ(Trace(from), expected);
        EXPECT_EQ(clock.Now() - t0, c.duration);
    }
}

TEST_F(Link, ReadByteRetriesUntilATryIsAnswered)
{
    OpenQuietly();
    int packets = 0;
    line.onWrite = [&](ScriptedLine& l, const Bytes& w) {
        if (w.size() < 2) return;
        // The first try gets no answer, the second only the acknowledgement, and the third the
        // acknowledgement and data. The read must still succeed, on its third packet.
        if (++packets == 3)
            l.Deliver({0x01, 0x7E}, 3);
        else if (packets == 2)
            l.Deliver({0x01}, 3);  // acknowledged, but the data byte never comes
    };
    const size_t from = line.events.size();
    uint8_t value = 0;
    ASSERT_TRUE(mc.ReadByte(0x4000, value));
    EXPECT_EQ(value, 0x7E);
    EXPECT_EQ(Trace(from), "P00000W20P00000W20P00000W20");
}

// A unit that answers every packet 400 ms late, one at a time: the first try
// of a page times out and the second takes the first try's answer (the same
// page). The second try's own answer is still on its way and must not be
// read as the next page.
TEST_F(Link, ALateUnitsAnswerIsNeverTakenForTheNextPage)
{
    OpenQuietly();
    uint64_t busyUntil = 0;
    line.onWrite = [&](ScriptedLine& l, const Bytes& w) {
        if (w.size() < 2) return;
        // At 9600 baud, ten bit times per byte come to about 1.04 ms.
        const double byteMs = 10000.0 / 9600;
        // An answer never starts before the previous one has finished, so answers queue one behind
        // another as the comment above describes.
        const uint64_t start = std::max(l.clock.Now() + 400, busyUntil);
        // Each data byte repeats the packet's checksum byte, so a page shows which packet it
        // answers. Byte 0 is then replaced by the acknowledgement.
        Bytes reply(257, w.back());  // a page the packet names, by its checksum byte
        reply[0] = 0x01;
        l.Deliver(reply, start - l.clock.Now(), byteMs);
        // 257 bytes at 1.0417 ms are about 267.7 ms, cut to 267, plus one ms of margin.
        busyUntil = start + static_cast<uint64_t>(257 * byteMs) + 1;
    };
    for (uint8_t p : {0x20, 0x21, 0x22, 0x23}) {
        SCOPED_TRACE(int{p});
        std::array<uint8_t, 256> page{};
        ASSERT_TRUE(mc.ReadRomPage(p, page));
        // The page must be filled with the checksum byte of the last packet sent, that is, with
        // the answer to a packet for this same page.
        EXPECT_EQ(Bytes(page.begin(), page.end()), Filled(256, Packets().back().back()));
    }
}

TEST_F(Link, HandshakeWithNoDeviceFailsAfterFiveTriesAndLeavesThePortOpen)
{
    const uint64_t t0 = clock.Now();
    // With no handler the line never answers. Each of the 5 handshake tries costs 250 ms, and
    // ErrorCode 2 marks a time-out.
    EXPECT_FALSE(mc.Open());
    EXPECT_EQ(mc.ErrorCode, 2);
    // A failed handshake still leaves the port open, so Close is needed afterwards and must reset
    // ErrorCode to 0.
    EXPECT_TRUE(mc.IsOpen());
    EXPECT_EQ(clock.Now() - t0, 5u * 250);
    EXPECT_EQ(Packets().size(), 5u);
    EXPECT_TRUE(mc.Close());
    EXPECT_EQ(mc.ErrorCode, 0);
    EXPECT_FALSE(mc.IsOpen());
}

TEST_F(Link, APortNumberOutOfRangeFailsWithAReasonWithoutTouchingADevice)
{
    // 0, a negative number and 256 all lie outside 1..255. Each must give ErrorCode 1 and a
    // message quoting that range, and none may reach the line.
    for (int32_t port : {0, -3, 256}) {
        SCOPED_TRACE(port);
        EXPECT_FALSE(mc.Open(port));
        EXPECT_EQ(mc.ErrorCode, 1);
        EXPECT_NE(mc.LastOpenError().find("от 1 до 255"), std::string::npos) << mc.LastOpenError();
    }
    EXPECT_EQ(line.opens, 0);
    line.onWrite = [](ScriptedLine& s, const Bytes& w) {
        if (w.size() > 1) s.Deliver({0x01});
    };
    EXPECT_TRUE(mc.Open(255));
    EXPECT_EQ(mc.PortNumber, 255);
}

TEST_F(Link, OpenCloseErrorCodes)
{
    line.refuseOpen = true;
    EXPECT_FALSE(mc.Open());
    EXPECT_EQ(mc.ErrorCode, 1);
    EXPECT_FALSE(mc.LastOpenError().empty());
    // Close on a connection that is not open returns true and leaves no event on the line.
    EXPECT_TRUE(mc.Close());  // closing a closed connection closes nothing
    EXPECT_EQ(line.events.size(), 0u);

    // Commands on a closed connection fail after their time-out.
    EXPECT_FALSE(mc.Beep());
    EXPECT_EQ(mc.ErrorCode, 2);

    line.refuseOpen = false;
    const uint64_t slept = clock.Slept();
    const size_t from = line.events.size();
    Answer({});
    ASSERT_TRUE(mc.Open());
    EXPECT_EQ(mc.ErrorCode, 0);
    EXPECT_EQ(line.baud, 9600);
    // Open purges both directions and drops DTR before the handshake.
    ASSERT_GE(line.events.size(), from + 4);
    // Event from + 2 is not checked. Only the baud change, the receive purge and the DTR drop must
    // sit at these positions.
    EXPECT_EQ(line.events[from].kind, LineEvent::SetBaud);
    EXPECT_EQ(line.events[from + 1].kind, LineEvent::PurgeRx);
    EXPECT_EQ(line.events[from + 3].kind, LineEvent::ClearDtr);
    // 20 ms settle after the acknowledgement.
    EXPECT_EQ(clock.Slept() - slept, 20u);

    // A refused close gives ErrorCode 3 and leaves the port open, so the later Close still has
    // something to close.
    line.refuseClose = true;
    EXPECT_FALSE(mc.Close());
    EXPECT_EQ(mc.ErrorCode, 3);
    EXPECT_TRUE(mc.IsOpen());
    line.refuseClose = false;
    EXPECT_TRUE(mc.Close());
    EXPECT_EQ(mc.ErrorCode, 0);
}

TEST_F(Link, BaudRateGoesToTheLine)
{
    mc.BaudRate = 10416;
    Answer({});
    ASSERT_TRUE(mc.Open());
    EXPECT_EQ(line.baud, 10416);
    EXPECT_EQ(mc.ActualBaudRate(), 10416);
}

// Replies complete exactly at the limit are taken; one byte short or one
// millisecond late is a failure.
struct BoundaryCase {
    const char* name;
    std::function<bool(TMicroController&)> call;
    // For ReadPin this is the single result byte.
    int replyBytes;    // bytes after the acknowledgement
    // Measured from the acknowledgement to the last reply byte.
    uint64_t limitMs;  // the reply phase's limit
};

TEST_F(Link, ReplyTimeOutsAtTheirBoundaries)
{
    std::array<uint8_t, 256> page{};
    std::array<uint8_t, 6> ram{};
    std::array<uint8_t, 4> ej{};
    RecordingGauge gauge;
    uint8_t v = 0;
    const std::vector<BoundaryCase> cases = {
        {"ReadPin", [&](auto& m) { return m.ReadPin(1, 0, v); }, 1, 250},
        {"ReadRamPage", [&](auto& m) { return m.ReadRamPage(0x40, page); }, 256, 350},
        {"RamPatternPage2", [&](auto& m) { return m.RamPatternPage2(0x40, page); }, 256, 500},
        {"MonitorRamTest", [&](auto& m) { return m.MonitorRamTest(0, 0xFF, gauge, ram); }, 6, 2000},
        {"JournalTest", [&](auto& m) { return m.JournalTest(gauge, ej); }, 4, 40000},
    };
    OpenQuietly();
    for (const auto& c : cases) {
        for (const auto& [late, bytes, ok] : std::vector<std::tuple<uint64_t, int, bool>>{
                 {0, c.replyBytes, true}, {1, c.replyBytes, false}, {0, c.replyBytes - 1, false}}) {
            SCOPED_TRACE(std::string(c.name) + " late " + std::to_string(late) + " bytes " + std::to_string(bytes));
            // Acknowledge at once; the last reply byte lands at limit + late after that.
            line.onWrite = [&, late = late, bytes = bytes](ScriptedLine& l, const Bytes& w) {
                if (w.size() < 2) return;
                l.Deliver({0x01});
                // When no bytes are due, this stops before the next line, where the cast of bytes
                // − 1 would ask for an enormous buffer. For ReadPin's short run, only the
                // acknowledgement is sent.
                if (bytes == 0) return;
                // All but the last byte arrive at 1 ms, so only the final byte sits on the
                // boundary. For ReadRamPage that is 255 bytes, then the last one at 350 ms, or at
                // 351 when one ms late.
                l.Deliver(Bytes(static_cast<size_t>(bytes - 1), 0x01), 1);
                l.Deliver({0x01}, c.limitMs + late);
            };
            mc.ErrorCode = 0;
            EXPECT_EQ(c.call(mc), ok);
            EXPECT_EQ(mc.ErrorCode, ok ? 0 : 2);
            clock.Advance(10);  // stragglers reach the line before the next purge
        }
    }
}

TEST_F(Link, FailedCommandsLeaveTheirOutputsAlone)
{
    OpenQuietly();
    std::array<uint8_t, 256> page;
    page.fill(0xA5);
    // One byte short of a 256-byte page must fail and leave the caller's buffer unchanged.
    Answer(Filled(255, 0x00));
    EXPECT_FALSE(mc.ReadRamPage(0x40, page));
    for (auto b : page) ASSERT_EQ(b, 0xA5);

    uint8_t value = 0x33;
    Silent();
    EXPECT_FALSE(mc.ReadPin(1, 1, value));
    EXPECT_EQ(value, 0x33);

    // A chip that does not answer is not a failure: answered false, buffer untouched.
    std::array<uint8_t, 64> fm;
    fm.fill(0x5A);
    bool answered = true;
    Answer({0x03});
    EXPECT_TRUE(mc.FiscalMemoryProbe(0, fm, answered));
    EXPECT_FALSE(answered);
    for (auto b : fm) ASSERT_EQ(b, 0x5A);

    // ... but a missing status byte is.
    answered = true;
    Answer({});
    // answered is left as the test set it, because the call fails before reporting the chip's
    // status.
    EXPECT_FALSE(mc.FiscalMemoryProbe(0, fm, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(mc.ErrorCode, 2);

    // Status 0x11 followed by 64 bytes numbered 0..63 fills the buffer, so fm[63] ends as 63.
    Bytes reply{0x11};
    for (int i = 0; i < 64; ++i) reply.push_back(static_cast<uint8_t>(i));
    Answer(reply);
    EXPECT_TRUE(mc.FiscalMemoryProbe(0, fm, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(fm[63], 63);
}

TEST_F(Link, ReadPinTakesBitZeroOfTheByte)
{
    OpenQuietly();
    // Only bit 0 decides the value: 0xFF and 0x01 read as 1, 0xFE reads as 0.
    for (auto [byte, expected] : {std::pair{0xFF, 1}, {0xFE, 0}, {0x01, 1}}) {
        uint8_t value = 9;
        Answer({static_cast<uint8_t>(byte)});
        ASSERT_TRUE(mc.ReadPin(1, 7, value));
        EXPECT_EQ(value, expected);
    }
}

TEST_F(Link, ClockCommandsReadStatusThenData)
{
    OpenQuietly();
    std::array<uint8_t, 8> clk{};
    bool answered = false;
    // The first byte, 0x11, is the status. The next eight go into clk, so clk[0] is 0x09 and
    // clk[7] is 5.
    Answer({0x11, 0x09, 0x59, 0x23, 1, 2, 3, 4, 5});
    ASSERT_TRUE(mc.ReadClock(0, clk, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(clk[0], 0x09);
    EXPECT_EQ(clk[7], 5);

    // A write acknowledged by the chip pauses 20 ms more than one that is not.
    Answer({0x11});
    uint64_t before = clock.Slept();
    ASSERT_TRUE(mc.WriteClock(0, 0, answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(clock.Slept() - before, 20u);
    // Status 0x02 leaves answered false, and no settle pause follows.
    Answer({0x02});
    before = clock.Slept();
    ASSERT_TRUE(mc.WriteClockV17(0, 0, answered));
    EXPECT_FALSE(answered);
    EXPECT_EQ(clock.Slept() - before, 0u);
}

TEST_F(Link, BuiltInTestsShowArrivingResultBytesOnTheGauge)
{
    OpenQuietly();
    RecordingGauge gauge;
    std::array<uint8_t, 6> ram;
    ram.fill(7);
    // Six result bytes arrive between 100 and 1600 ms, each moving the gauge one step. The
    // positions run from 0 to 6, so the maximum equals the count.
    Answer({1, 1, 1, 1, 1, 1}, 100, 300);  // one result byte every 300 ms
    ASSERT_TRUE(mc.MonitorRamTest(0x4000, 0x5FFF, gauge, ram));
    EXPECT_EQ(gauge.min, 0);
    EXPECT_EQ(gauge.max, 6);
    EXPECT_EQ(gauge.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    for (auto b : ram) EXPECT_EQ(b, 1);

    // Results too late: false, the bytes were zeroed before sending, the
    // gauge stops at what had arrived.
    RecordingGauge late;
    ram.fill(7);
    line.onWrite = [](ScriptedLine& l, const Bytes& w) {
        if (w.size() < 2) return;
        l.Deliver({0x01});
        // Two bytes arrive at 500 ms and the other four at 2100 ms, beyond the 2000 ms limit shown
        // in the boundary table.
        l.Deliver({2, 2}, 500);
        l.Deliver({2, 2, 2, 2}, 2100);
    };
    EXPECT_FALSE(mc.MonitorRamTest(0, 0xFF, late, ram));
    EXPECT_EQ(late.positions.back(), 2);
    for (auto b : ram) EXPECT_EQ(b, 0);

    clock.Advance(5000);  // the late bytes are on the line before the next command's purge
    RecordingGauge journal;
    std::array<uint8_t, 4> ej{};
    // The four bytes arrive 5000 ms apart, the last near 15010 ms, well inside JournalTest's 40000
    // ms limit.
    Answer({2, 2, 2, 1}, 10, 5000);
    ASSERT_TRUE(mc.JournalTest(journal, ej));
    EXPECT_EQ(journal.max, 4);
    EXPECT_EQ(journal.positions, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ej[3], 1);
}

TEST_F(Link, WaitForInputEdges)
{
    OpenQuietly();
    Silent();
    // Asking for zero or a negative number of bytes returns true without waiting.
    EXPECT_TRUE(mc.WaitForInput(0, 1000));
    EXPECT_TRUE(mc.WaitForInput(-3, 1000));

    // 255 bytes wait on the line. 256 are asked for, so the wait runs its full 350 ms.
    line.Deliver(Filled(255, 0x42));
    const uint64_t t0 = clock.Now();
    EXPECT_FALSE(mc.WaitForInput(256, 350));
    EXPECT_EQ(clock.Now() - t0, 350u);
    // Waiting does not consume input, so the 255 bytes are still there to satisfy a zero-ms wait.
    EXPECT_TRUE(mc.WaitForInput(255, 0));  // nothing was read
}

TEST_F(Link, WaitStraddlingTheClockWrapLastsItsFullTime)
{
    // A separate clock, line and connection, because the fixture's clock starts at 1000.
    VirtualClock wrapping(0xFFFFFF00u);  // 256 ms before the tick count wraps
    ScriptedLine l(wrapping);
    TMicroController m([&](int n, std::unique_ptr<platform::SerialPort>& p) { return l.Open(n, p); }, wrapping);
    l.onWrite = [](ScriptedLine& s, const Bytes& w) {
        if (w.size() > 1) s.Deliver({0x01});
    };
    ASSERT_TRUE(m.Open());
    l.onWrite = nullptr;
    const uint64_t t0 = wrapping.Now();
    // The 350 ms wait starts before the tick count wraps and ends after it. Now() must still show
    // the full 350.
    EXPECT_FALSE(m.WaitForInput(1, 350));
    EXPECT_EQ(wrapping.Now() - t0, 350u);
    EXPECT_LT(wrapping.TickCount(), 0x1000u);  // it did wrap
}

TEST_F(Link, DeviceVanishingMidCommandFailsWithinItsTimeOut)
{
    OpenQuietly();
    line.onWrite = [](ScriptedLine& l, const Bytes& w) {
        if (w.size() < 2) return;
        l.Deliver({0x01, 1, 2, 3});
        // After three of the 256 page bytes the line fails. The read must stop below ReadRamPage's
        // 350 ms limit with ErrorCode 2, and Close must still succeed.
        l.failed = true;  // the adapter is pulled out after a few bytes
    };
    std::array<uint8_t, 256> page{};
    const uint64_t t0 = clock.Now();
    EXPECT_FALSE(mc.ReadRamPage(0x40, page));
    EXPECT_EQ(mc.ErrorCode, 2);
    EXPECT_LT(clock.Now() - t0, 350u);
    EXPECT_TRUE(mc.Close());
}

}  // namespace
