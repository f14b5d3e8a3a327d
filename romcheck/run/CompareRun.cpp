/*
 * Compares the device's ROM with a reference image file, block by block, and records each
 * differing byte in a report. CompareRomWithFile loads the image, then reads each block from the
 * version's first block up to FFh through the given RomLink member and compares its 256 bytes with
 * the image at the same addresses. CompareRunner::Run wraps this for the window: it disables the
 * commands, writes the title lines, wires hooks for event pumping, cancellation and the gauge, and
 * finally shows and appends the verdict.
 */
#include "romcheck/run/CompareRun.h"

#include <cstdio>

#include "platform/files/AtomicFile.h"

namespace romcheck {

namespace {

// The number of calls to the block reader for one block before the run gives up. Each call makes
// up to RomLink::kTries sends, so a silent line costs up to 5 × 5 = 25 packets per block.
constexpr int kReaderCalls = 5;

// The reasons of the file layer begin in lower case, to follow a colon; a
// verdict begins a sentence. Cyrillic а..я are D0 B0..D1 8F in UTF-8.
std::string Capitalised(std::string text)
{
    // Worked cases: "д" is D0 B4 and becomes D0 94, which is "Д"; "р" is D1 80 and moves to the D0
    // row as D0 A0, which is "Р". Any other first character is left alone, apart from ASCII a..z.
    if (text.size() >= 2) {
        const auto a = static_cast<unsigned char>(text[0]), b = static_cast<unsigned char>(text[1]);
        if (a == 0xD0 && b >= 0xB0 && b <= 0xBF) {
            text[1] = static_cast<char>(b - 0x20);
        } else if (a == 0xD1 && b >= 0x80 && b <= 0x8F) {
            text[0] = static_cast<char>(0xD0);
            text[1] = static_cast<char>(b + 0x20);
        }
    }
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The reference image, or the outcome that ends the run before it starts.
bool LoadReference(const std::string& path, std::string& image, Outcome& failure)
{
    bool missing = false;
    // The missing flag separates a file that is absent from one that exists but cannot be read, so
    // the two get different outcomes.
    const platform::Result read = platform::ReadRegularFilePrefix(path, kImageSize, image, &missing);
    if (missing) {
        failure = {CompareResult::FileMissing, "Не найден файл " + path};
        return false;
    }
    if (!read) {
        failure = {CompareResult::FileUnusable, Capitalised(read.reason())};
        return false;
    }
    // The comparison indexes the image up to byte FFh of block FFh. An image shorter than
    // kImageSize is therefore refused before any block is read.
    if (image.size() < kImageSize) {
        failure = {CompareResult::FileUnusable, "Файл " + path + " слишком короткий: " + std::to_string(image.size()) +
                                                    " байт, а нужно не меньше " + std::to_string(kImageSize)};
        return false;
    }
    return true;
}

std::string VerdictText(CompareResult result)
{
    switch (result) {
    case CompareResult::Equal: return "Данные сравнились";
    case CompareResult::LinkError: return "Ошибка интерфейса с микроконтроллером";
    case CompareResult::Different: return "Данные не сравнились";
    case CompareResult::Cancelled: return "Сравнение прервано";
    default: return {};
    }
}

}  // namespace

std::string DifferenceLine(unsigned address, uint8_t device, uint8_t file)
{
    char line[32];
    // Example: address 1234h, device byte ABh and file byte CDh give "1234H    ABH  CDH". The mask
    // keeps the address to four hex digits.
    std::snprintf(line, sizeof line, "%04XH    %02XH  %02XH", address & 0xFFFFu, device, file);
    return line;
}

Rgb VerdictColour(CompareResult result)
{
    return result == CompareResult::Equal ? kGreen : kRed;
}

Outcome CompareRomWithFile(const std::string& path, int firstBlock, RomLink& link, BlockReader reader,
                           common::ReportSink& report, const CompareHooks& hooks)
{
    std::string image;
    Outcome failure;
    if (!LoadReference(path, image, failure)) return failure;

    CompareResult result = CompareResult::Equal;
    bool headerWritten = false, limitReached = false;
    for (int block = firstBlock; block <= 0xFF; ++block) {
        if (hooks.pump) hooks.pump();
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            result = CompareResult::Cancelled;
            break;
        }
        bool read = false;
        for (int call = 0; call < kReaderCalls && !read; ++call) read = (link.*reader)(block);
        if (!read) {
            // A read that a stop request cut short says nothing of the line.
            const bool stopped = link.stopRequested && link.stopRequested();
            result = stopped ? CompareResult::Cancelled : CompareResult::LinkError;
            break;
        }
        // Block 12h, byte 34h is image offset 1234h, which is the same address as the device byte.
        const auto* file = reinterpret_cast<const uint8_t*>(image.data()) + block * 256;
        for (int k = 0; k < 256; ++k) {
            const uint8_t device = link.BlockBuffer[k];
            if (device == file[k]) continue;
            // The column header is written once, at the first difference. An equal ROM leaves only
            // the title lines in the report.
            if (!headerWritten) {
                report.Append(kHeaderLine);
                report.Append(kRuleLine);
                headerWritten = true;
            }
            if (!limitReached) {
                // The count includes the title and header lines. Once the limit is reached, one
                // limit line is written, and later differences only keep the result at Different.
                if (report.Count() >= kReportLineLimit) {
                    report.Append(kLimitLine);
                    limitReached = true;
                } else {
                    report.Append(DifferenceLine(static_cast<unsigned>(block * 256 + k), device, file[k]));
                }
            }
            result = CompareResult::Different;
        }
        if (hooks.advance) hooks.advance();
    }
    return {result, VerdictText(result)};
}

Outcome CompareRunner::Run()
{
    busy_ = true;
    view_.SetCommandsEnabled(false);
    const int mode = settings_.Mode();
    view_.RunStarted();
    cancelRequested_ = false;
    report_.Clear();

    Outcome outcome;
    // A mode with no version row runs no comparison. In that case outcome stays
    // default-constructed and gets a verdict only if its result is not None.
    if (const VersionRow* row = VersionOf(mode)) {
        view_.SetGaugeMaximum(255);
        const std::string path = settings_.ReferencePath(mode);
        view_.SetLabelText(std::string(row->titleLine) + "\nфайлом " + path);
        report_.Append(row->titleLine);
        report_.Append("файлом " + path);
        report_.Append("");
        link_.SetLineSpeed(9600);
        // The pump hook lets the window process events between blocks, so user input such as a
        // cancel request can be handled while the run is in progress.
        const CompareHooks hooks{
            .pump = [this] { view_.ProcessEvents(); },
            .cancelRequested = [this] { return cancelRequested_.load(); },
            .advance = [this] { view_.AdvanceGauge(); },
        };
        outcome = CompareRomWithFile(path, row->firstBlock, link_,
                                     row->at4800 ? &RomLink::ReadRomBlock4800 : &RomLink::ReadRomBlock, report_, hooks);
    }
    if (pauseAfterMs) link_.DelayMs(pauseAfterMs);

    view_.SetCommandsEnabled(true);
    view_.RunEnded();
    if (outcome.result != CompareResult::None) {
        view_.ShowVerdict(outcome.verdict, VerdictColour(outcome.result));
        report_.Append("");
        report_.Append(outcome.verdict);
    }
    busy_ = false;
    return outcome;
}

}  // namespace romcheck
