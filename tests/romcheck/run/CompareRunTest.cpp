// The comparison run against a scripted rig on a virtual clock: the report
// line by line, the verdicts, the 32000-line limit, version 1.0.1's blocks,
// Cancel at a block boundary, and reference files that cannot serve.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "romcheck/run/CompareRun.h"
#include "tests/romcheck/common/FakeRomRig.h"
#include "tests/romcheck/common/RecordingView.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualClock.h"

using namespace romcheck;
using testkit::Bytes;
using Lines = std::vector<std::string>;

namespace {

// Runs CompareRunner end to end: a fake rig behind a scripted line answers reads, a file in a
// scratch folder is the reference, and a recording view and a Report collect what the run shows.
// FixedSettings gives one port, one mode and one path, the same path for every version, so a test
// picks the reference by setting path. SetUp writes the rig's memory as the reference and opens
// port 1, so an untouched run compares equal; tests change the rig, the file or the mode before
// calling Run. Expected reports are the three opening lines plus what each case adds.
struct FixedSettings : RunSettings {
    int port = 1, mode = 0;
    std::string path;
    int Port() const override { return port; }
    int Mode() const override { return mode; }
    std::string ReferencePath(int) const override { return path; }
};

// Members are built in declaration order: the runner needs link, settings, report and view above
// it, and dir reads scratch, declared just before it.
class Run : public ::testing::Test {
protected:
    testkit::VirtualClock clock{5000};
    testkit::ScriptedLine line{clock};
    testkit::FakeRomRig rig;
    RomLink link{[this](int n, std::unique_ptr<platform::SerialPort>& p) { return line.Open(n, p); }, clock};
    FixedSettings settings;
    common::Report report;
    testkit::RecordingView view;
    CompareRunner runner{link, settings, report, view};
    testkit::ScratchDir scratch{"romcheck-run"};
    std::filesystem::path dir = scratch.Path();

    void SetUp() override
    {
        rig.Attach(line);
        // The default reference is Z7K_100.prg in the scratch folder; Opening() prints this path.
        settings.path = (dir / "Z7K_100.prg").string();
        WriteReference(rig.memory);
        ASSERT_TRUE(link.OpenComPort(1));
    }

    void WriteReference(const Bytes& bytes)
    {
        std::ofstream(settings.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    size_t PacketsWritten() const
    {
        size_t n = 0;
        // Counts 31-byte writes, the size of a read packet, so zero means the run never asked the
        // rig for a block.
        for (const auto& w : line.Writes()) n += w.size() == 31;
        return n;
    }
    Lines Opening(const char* version = "1.0.0") const
    {
        // Header of every report: the version line, the file line and a blank line; the version
        // defaults to 1.0.0, the one mode 0 reads.
        return {std::string("Сравнение версии ") + version + " ПО ККМ ЗЕРНИК-7K с", "файлом " + settings.path, ""};
    }
    static Lines Join(Lines a, const Lines& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(Run, EqualImageGivesTheShortReportAndGreenVerdict)
{
    Bytes file = rig.memory;
    // Extends the file 300 bytes past 64 KiB; the run is still equal, so only the first 65536
    // bytes are compared.
    file.resize(0x10000 + 300, 0xEE);  // bytes past FFFFh are not compared
    WriteReference(file);

    const Outcome outcome = runner.Run();
    EXPECT_EQ(outcome.result, CompareResult::Equal);
    EXPECT_EQ(report.Lines(), Join(Opening(), {"", "Данные сравнились"}));
    EXPECT_EQ(view.label, "Данные сравнились");
    EXPECT_EQ(view.labelColour, kGreen);
    EXPECT_EQ(view.gaugeMax, 255);
    // Maximum 255 with 256 advances: one advance per block 0 to 255, the last one held at the
    // maximum by the view.
    EXPECT_EQ(view.advances, 256);
    EXPECT_TRUE(view.commandsEnabled);
    EXPECT_FALSE(view.running);
    std::vector<int> all(256);
    for (int b = 0; b < 256; ++b) all[b] = b;
    EXPECT_EQ(rig.requested, all);
    EXPECT_EQ(line.baud, 9600);
}

TEST_F(Run, DifferencesAreListedUnderTheHeaderInAddressOrder)
{
    rig.memory[0x0000] = 0x12;
    rig.memory[0x1A2B] = 0xFF;
    Bytes file = rig.memory;
    file[0x0000] = 0x34;
    file[0x1A2B] = 0x00;
    WriteReference(file);

    EXPECT_EQ(runner.Run().result, CompareResult::Different);
    // Below a header and a dashed line, one line per difference, lowest address first: address,
    // ROM byte, file byte, each in hex with H.
    EXPECT_EQ(report.Lines(), Join(Opening(), {"Адрес    ПЗУ  Файл", "------------------", "0000H    12H  34H",
                                               "1A2BH    FFH  00H", "", "Данные не сравнились"}));
    EXPECT_EQ(view.labelColour, kRed);
}

TEST_F(Run, Version101ReadsFrom1000hAt9600)
{
    settings.mode = 1;
    rig.baud = 9600;
    Bytes file = rig.memory;
    file[0x0FFF] ^= 0xFF;  // below 1000h: never compared
    file[0x1000] ^= 0xFF;
    WriteReference(file);

    EXPECT_EQ(runner.Run().result, CompareResult::Different);
    ASSERT_FALSE(rig.requested.empty());
    EXPECT_EQ(rig.requested.front(), 0x10);
    // 240 blocks, 10h through FFh, one gauge advance each.
    EXPECT_EQ(rig.requested.size(), 240u);
    EXPECT_EQ(view.advances, 240);
    EXPECT_EQ(report.Lines()[0], "Сравнение версии 1.0.1 ПО ККМ ЗЕРНИК-7K с");
    EXPECT_EQ(report.Lines()[5], DifferenceLine(0x1000, rig.memory[0x1000], file[0x1000]));
    // Eight lines: three opening, header, dashes, one difference, blank, verdict.
    EXPECT_EQ(report.Count(), 8u);
}

TEST_F(Run, EveryByteDifferentStopsListingAt32000Lines)
{
    Bytes file = rig.memory;
    for (auto& b : file) b = static_cast<uint8_t>(~b);
    WriteReference(file);

    EXPECT_EQ(runner.Run().result, CompareResult::Different);
    const Lines& lines = report.Lines();
    ASSERT_EQ(lines.size(), 32003u);
    EXPECT_EQ(lines[5], DifferenceLine(0, rig.memory[0], file[0]));
    EXPECT_EQ(lines[31999], DifferenceLine(31994, rig.memory[31994], file[31994]));
    EXPECT_EQ(lines[32000], "Слишком много отличий");
    EXPECT_EQ(lines[32001], "");
    EXPECT_EQ(lines[32002], "Данные не сравнились");
    EXPECT_EQ(rig.requested.size(), 256u);  // the run still reads every block
}

TEST_F(Run, CancelTakesEffectAtTheNextBlockBoundary)
{
    Bytes file = rig.memory;
    file[7 * 256 + 1] ^= 1;
    file[8 * 256 + 1] ^= 1;
    WriteReference(file);
    // Fires while block 7 is requested; the cancel waits until that block is compared, so its
    // difference at 0701h is listed and block 8's is not.
    rig.onBlock = [this](int block) {
        if (block == 7) runner.RequestCancel();
    };

    EXPECT_EQ(runner.Run().result, CompareResult::Cancelled);
    EXPECT_EQ(rig.requested.back(), 7);
    EXPECT_EQ(report.Lines(), Join(Opening(), {"Адрес    ПЗУ  Файл", "------------------",
                                               DifferenceLine(7 * 256 + 1, rig.memory[7 * 256 + 1], file[7 * 256 + 1]),
                                               "", "Сравнение прервано"}));
    EXPECT_EQ(view.labelColour, kRed);
    EXPECT_FALSE(runner.CancelRequested() && runner.Busy());

    // The next run starts afresh.
    rig.onBlock = nullptr;
    // The cancel does not carry over: the new run reads on past block 7 and finds block 8's
    // difference.
    EXPECT_EQ(runner.Run().result, CompareResult::Different);
}

TEST_F(Run, ASilentRigEndsTheRunWithLinkErrorKeepingEarlierDifferences)
{
    Bytes file = rig.memory;
    file[0x0105] ^= 0x40;
    WriteReference(file);
    // From block 3 on the rig stops answering; block 1's difference at 0105h, found before, stays
    // in the report.
    rig.silentAfterBlocks = 3;

    EXPECT_EQ(runner.Run().result, CompareResult::LinkError);
    // Five reads of five tries each for block 3, then the run stops.
    EXPECT_EQ(std::count(rig.requested.begin(), rig.requested.end(), 3), 25);
    EXPECT_EQ(rig.requested.back(), 3);
    const Lines& lines = report.Lines();
    EXPECT_EQ(lines[5], DifferenceLine(0x0105, rig.memory[0x0105], file[0x0105]));
    EXPECT_EQ(lines.back(), "Ошибка интерфейса с микроконтроллером");
}

TEST_F(Run, AReferenceFileThatCannotServeEndsTheRunBeforeAnyTraffic)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        CompareResult result;
        std::vector<std::string> said;  // parts of the verdict
    };
    std::vector<Case> cases = {
        {"missing", [](const auto&) {}, CompareResult::FileMissing, {"Не найден файл "}},
        {"short",
         [](const auto& p) { std::ofstream(p, std::ios::binary) << std::string(1000, 'x'); },
         CompareResult::FileUnusable,
         {"слишком короткий", "1000 байт", "65536"}},
        {"empty",
         [](const auto& p) { std::ofstream(p, std::ios::binary); },
         CompareResult::FileUnusable,
         {"слишком короткий", "0 байт"}},
        // A folder, or a path through a file, names no file.
        {"folder",
         [](const auto& p) { std::filesystem::create_directory(p); },
         CompareResult::FileMissing,
         {"Не найден файл "}},
        {"Z7K_100.prg/inner", [](const auto&) {}, CompareResult::FileMissing, {"Не найден файл "}},
        // Device nodes and FIFOs are never read: /dev/zero would never end,
        // and a FIFO without a writer would wait for one.
        {"/dev/zero", [](const auto&) {}, CompareResult::FileUnusable, {"не обычный файл"}},
        {"/dev/null", [](const auto&) {}, CompareResult::FileUnusable, {"не обычный файл"}},
        {"fifo", [](const auto& p) { ::mkfifo(p.c_str(), 0644); }, CompareResult::FileUnusable, {"не обычный файл"}},
    };
    if (::geteuid() != 0)  // the superuser reads whatever the mode says
        cases.push_back({"unreadable",
                         [](const auto& p) {
                             std::ofstream(p, std::ios::binary) << std::string(0x10000, 'x');
                             std::filesystem::permissions(p, std::filesystem::perms::none);
                         },
                         CompareResult::FileUnusable,
                         {"Не удалось прочитать файл", "нет прав доступа"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names starting with / are taken as they are, others are made in the scratch folder;
        // Z7K_100.prg/inner runs through the file SetUp wrote, so that path names no file.
        settings.path = c.name[0] == '/' ? c.name : (dir / c.name).string();
        c.make(settings.path);
        line.events.clear();

        const Outcome outcome = runner.Run();
        EXPECT_EQ(outcome.result, c.result);
        for (const auto& part : c.said) EXPECT_NE(outcome.verdict.find(part), std::string::npos) << outcome.verdict;
        EXPECT_NE(outcome.verdict.find(settings.path), std::string::npos) << outcome.verdict;
        // Each failure is found before any packet: the report holds only the opening, a blank and
        // the verdict, and the verdict names the path.
        EXPECT_EQ(PacketsWritten(), 0u);
        EXPECT_EQ(report.Lines(), Join(Opening(), {"", outcome.verdict}));
        EXPECT_EQ(view.label, outcome.verdict);
        EXPECT_EQ(view.labelColour, kRed);
        EXPECT_FALSE(view.running);
        EXPECT_TRUE(view.commandsEnabled);
    }
}

// Only the image is read from the reference file, however large the file.
TEST_F(Run, AHugeReferenceFileIsComparedByItsFirst64KiB)
{
    std::filesystem::resize_file(settings.path, uint64_t{5} << 30);  // sparse: no disk used
    // resize_file adds zeros after the image, so the first 64 KiB still match the rig and the run
    // is equal.
    EXPECT_EQ(runner.Run().result, CompareResult::Equal);
}

TEST_F(Run, AReferenceFileThatVanishesMidRunIsComparedAsItWasAtTheStart)
{
    rig.onBlock = [this](int block) {
        // The file is removed while block 5 is read; all 256 blocks are still read and compared
        // equal, so its contents were taken before the reads.
        if (block == 5) std::filesystem::remove(settings.path);
    };
    EXPECT_EQ(runner.Run().result, CompareResult::Equal);
    EXPECT_EQ(rig.requested.size(), 256u);
}

TEST_F(Run, AModeOutsideTheVersionsRunsNothing)
{
    settings.mode = 3;
    view.label = "прежний текст";
    report.Append("от прошлого сравнения");

    // Mode 3 names no version: the earlier report line is cleared, no verdict is shown and no
    // packet is sent.
    EXPECT_EQ(runner.Run().result, CompareResult::None);
    EXPECT_EQ(report.Count(), 0u);
    EXPECT_TRUE(view.verdicts.empty());
    // labelShown is set only by RecordingView::RunStarted, so the view was told a run began,
    // though the label kept its old text.
    EXPECT_TRUE(view.labelShown);
    EXPECT_EQ(view.label, "прежний текст");
    EXPECT_EQ(view.labelColour, kBlack);
    EXPECT_EQ(PacketsWritten(), 0u);
}

}  // namespace
