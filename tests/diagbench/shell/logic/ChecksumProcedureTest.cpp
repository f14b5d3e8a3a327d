// The ROM checksum procedure of the settings dialog, apart from the dialog.
#include <gtest/gtest.h>

#include "diagbench/shell/ChecksumProcedure.h"
#include "diagbench/shell/RomChecksum.h"
#include "tests/diagbench/shell/common/FakeMonitor.h"
#include "tests/support/VirtualClock.h"

using namespace diagbench;
using namespace testkit;

namespace {

// A ChecksumView that records what the procedure does instead of drawing anything. It keeps the
// busy flag, the checksum text, every button caption, the captions asked to be drawn at once, and
// the number of no-link messages. It also offers a hook that runs whenever the procedure pumps
// events.
struct RecordingView : ChecksumView {
    bool busy = false;
    // "1234" is different from every result these tests expect, so a check shows whether the
    // procedure actually wrote the field.
    std::string crc = "1234";
    std::vector<std::string> captions;
    std::vector<std::string> repainted;  // captions drawn at once
    int messages = 0;
    std::function<void()> onEvents;
    void SetBusy(bool b) override { busy = b; }
    void SetCrcText(const std::string& text) override { crc = text; }
    void SetButtonCaption(const std::string& text, bool now) override
    {
        captions.push_back(text);
        if (now) repainted.push_back(text);
    }
    // The procedure pumps events here, and tests use onEvents to act partway through, e.g. to set
    // the stop flag.
    void ProcessEvents() override
    {
        if (onEvents) onEvents();
    }
    void ShowNoLink() override { ++messages; }
};

// Wires a fake monitor to a scripted line on a virtual clock, with a link that opens its port
// through that line. Run calls the procedure, and the stop callback reads the stop flag.
struct Procedure {
    Procedure() { monitor.Attach(line); }
    ChecksumOutcome Run(int port = 2)
    {
        return DefineRomChecksum(link, port, view, clock, [this] { return stop; });
    }
    // Members are built in declaration order. So the clock exists before the line that takes it,
    // and the line exists before the link whose opener calls it.
    testkit::VirtualClock clock;
    testkit::ScriptedLine line{clock};
    FakeMonitor monitor;
    TMicroController link{[this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};
    RecordingView view;
    bool stop = false;
};

const std::string kProgress = "Определение КС. Завершено ... ";

// Each case fills the ROM with one byte value and puts its own first byte at page 20h, offset 0.
// The result is always four hex digits: 0 gives "0000" and 1Fh gives "001F". Only the 100 percent
// caption and the result caption are drawn at once. The caption sequence starts at 0 percent and
// ends with the button's normal text.
TEST(ChecksumProcedureTest, DeterminesTheChecksumWithLeadingZeros)
{
    struct Case {
        uint8_t fill;
        uint8_t firstByte;
        const char* expected;
    };
    // 57,344 x FFh = 14,622,720 = 2000h modulo 65536; 0A1Fh keeps its leading zero.
    for (const Case c : {Case{0xFF, 0xFF, "2000"}, Case{0x00, 0x00, "0000"}, Case{0x00, 0x1F, "001F"}}) {
        SCOPED_TRACE(c.expected);
        Procedure p;
        p.monitor.rom = [c](uint8_t page, int offset) -> uint8_t {
            return page == 0x20 && offset == 0 ? c.firstByte : c.fill;
        };
        EXPECT_EQ(p.Run(3), ChecksumOutcome::Determined);
        EXPECT_EQ(p.view.crc, c.expected);
        EXPECT_EQ(p.view.repainted, (std::vector<std::string>{kProgress + "100%", std::string("KC = ") + c.expected}));
        EXPECT_EQ(p.view.captions.front(), kProgress + "0%");
        EXPECT_EQ(p.view.captions.back(), kDefineCrcCaption);
        EXPECT_FALSE(p.view.busy);
        EXPECT_EQ(p.view.messages, 0);
        EXPECT_FALSE(p.link.IsOpen());
        // The port passed to Run, here 3, is the one the link uses.
        EXPECT_EQ(p.link.PortNumber, 3) << "the port being edited, not the stored one";
    }
    // FormatChecksum pads to four upper-case digits.
    EXPECT_EQ(FormatChecksum(0x0A1F), "0A1F");
}

TEST(ChecksumProcedureTest, ProgressCountsPagesDone)
{
    Procedure p;
    p.Run();
    // 0% before the first read and after it, 99% after the last page, then 100%.
    ASSERT_EQ(p.view.captions.size(), 1u + 224u + 1u + 1u + 1u);
    EXPECT_EQ(p.view.captions[1], kProgress + "0%");
    EXPECT_EQ(p.view.captions[3], kProgress + "0%");
    EXPECT_EQ(p.view.captions[4], kProgress + "1%");
    EXPECT_EQ(p.view.captions[224], kProgress + "99%");
    EXPECT_EQ(p.monitor.romPages.size(), 224u);
}

// The monitor goes silent from page 21h, so page 20h is read and the next read fails. The
// procedure reports no link once, sets the field to "0", clears busy and closes the link. A port
// that will not open ends the same way.
TEST(ChecksumProcedureTest, AFailedReadShowsTheMessageAndRestoresTheDialog)
{
    Procedure p;
    p.monitor.silentFromRomPage = 0x21;
    EXPECT_EQ(p.Run(), ChecksumOutcome::NoLink);
    EXPECT_EQ(p.view.messages, 1);
    ASSERT_GE(p.view.captions.size(), 2u);
    EXPECT_EQ(p.view.captions[p.view.captions.size() - 2], kProgress + "0%");
    EXPECT_EQ(p.view.captions.back(), kDefineCrcCaption);
    EXPECT_EQ(p.view.crc, "0");
    EXPECT_FALSE(p.view.busy);
    EXPECT_FALSE(p.link.IsOpen());

    Procedure noPort;
    noPort.line.refuseOpen = true;
    EXPECT_EQ(noPort.Run(), ChecksumOutcome::NoLink);
    EXPECT_EQ(noPort.view.messages, 1);
}

// The stop flag is set while 10 pages are done. The procedure reads no further page and reports no
// message. It leaves "0" in the field, restores the caption and closes the link.
TEST(ChecksumProcedureTest, AStopEndsAfterThePageInHandWithoutAMessage)
{
    Procedure p;
    p.view.onEvents = [&] {
        if (p.monitor.romPages.size() == 10) p.stop = true;
    };
    EXPECT_EQ(p.Run(), ChecksumOutcome::Stopped);
    EXPECT_EQ(p.monitor.romPages.size(), 10u);
    EXPECT_EQ(p.view.messages, 0);
    EXPECT_EQ(p.view.crc, "0");
    EXPECT_EQ(p.view.captions.back(), kDefineCrcCaption);
    EXPECT_FALSE(p.view.busy);
    EXPECT_FALSE(p.link.IsOpen());
}

// Accepted text is one or more hex digits in either case, with no length limit. Blanks, a "0x"
// prefix, a sign, an empty string and full-width digits are refused. Parsing keeps only the low 16
// bits, so 11A2B reads as 1A2B, and it returns nothing for text that is not accepted.
TEST(ChecksumTextTest, WhatTheDialogAcceptsAndHowTheTestReadsIt)
{
    for (const char* good : {"0", "0A1F", "a1f", "FFFF", "11A2B"}) EXPECT_TRUE(IsChecksumText(good)) << good;
    for (const char* bad : {"", "G1", " 1A", "1A ", "0x1A", "-1", "１"}) EXPECT_FALSE(IsChecksumText(bad)) << bad;
    EXPECT_EQ(ParseChecksumText("a1f"), 0x0A1F);
    EXPECT_EQ(ParseChecksumText("11A2B"), 0x1A2B);
    EXPECT_EQ(ParseChecksumText("G1"), std::nullopt);
}

}  // namespace
