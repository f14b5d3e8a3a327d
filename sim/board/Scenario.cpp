/*
 * Turns textual settings into a Scenario. One table pairs each key with its help text and a
 * parser. Each parser writes into the Scenario and returns false for a value it rejects. The table
 * is built on first use and shared by the help list, single settings and whole setting texts.
 * Repeatable keys append to a vector; the others overwrite their field.
 */
#include "sim/board/Scenario.h"

#include "sim/board/KeyMap.h"
#include "sim/board/Settings.h"

namespace sim {
namespace {

using namespace settings;

// Only the clock chip accepts "stopped". On any unknown word, out is left as it was.
bool ChipWord(std::string_view s, bool clock, ChipState& out)
{
    if (s == "present")
        out = ChipState::Present;
    else if (s == "absent")
        out = ChipState::Absent;
    else if (s == "sda-low")
        out = ChipState::SdaLow;
    else if (s == "scl-low")
        out = ChipState::SclLow;
    else if (clock && s == "stopped")
        out = ChipState::Stopped;
    else
        return false;
    return true;
}

const std::vector<Setting<Scenario>>& Settings()
{
    static const std::vector<Setting<Scenario>> table = {
        {{"board", "k|f17|f18", "board variant; f17 has the clock chip's clock line on P3.2 (default k)"},
         [](Scenario& s, std::string_view v) {
             if (v == "k")
                 s.board = BoardVariant::K;
             else if (v == "f17")
                 s.board = BoardVariant::F17;
             else if (v == "f18")
                 s.board = BoardVariant::F18;
             else
                 return false;
             return true;
         }},
        {{"rom", "FILE", "program ROM image: 65536 bytes (whole space) or 57344 bytes (2000h..FFFFh)"},
         [](Scenario& s, std::string_view v) {
             s.rom = std::string(v);
             // The path is stored as given; an empty value is rejected.
             return !v.empty();
         }},
        {{"speed", "BAUD", "the unit's line speed (default 9600; some units run 10416)"},
         [](Scenario& s, std::string_view v) { return Number<int>(v, s.speed, 10, 1000000) && s.speed >= 300; }},
        {{"crystal", "HZ", "crystal frequency; 12 clocks a machine cycle (default 11059200)"},
         [](Scenario& s, std::string_view v) {
             // At 12 clocks a machine cycle, the lowest accepted crystal gives 10000 machine
             // cycles a second.
             return Number<uint32_t>(v, s.crystalHz, 10, 100000000) && s.crystalHz >= 120000;
         }},
        {{"ram-stuck", "ADDR:MASK:0|1", "bits MASK of the RAM cell at ADDR (hex) stuck at 0 or 1; repeatable"},
         [](Scenario& s, std::string_view v) {
             // For example, "4012:81:1" sticks bits 81h of cell 4012h at 1. The level must be
             // exactly 0 or 1.
             const auto p = Split(v, ':');
             StuckBits b{};
             if (p.size() != 3 || !Number<uint16_t>(p[0], b.address, 16) || !Number<uint8_t>(p[1], b.mask, 16) ||
                 (p[2] != "0" && p[2] != "1"))
                 return false;
             b.level = p[2] == "1";
             s.ramStuck.push_back(b);
             return true;
         }},
        {{"ram-alias", "RAMPAGE:PAGE", "external page PAGE answers as RAM page RAMPAGE (hex, 40..5F); repeatable"},
         [](Scenario& s, std::string_view v) {
             const auto p = Split(v, ':');
             PageAlias a{};
             // Only the RAM page is range-checked; PAGE may be any hex byte.
             if (p.size() != 2 || !Number<uint8_t>(p[0], a.ramPage, 16) || !Number<uint8_t>(p[1], a.page, 16) ||
                 a.ramPage < 0x40 || a.ramPage > 0x5F)
                 return false;
             s.ramAlias.push_back(a);
             return true;
         }},
        {{"clock", "present|absent|stopped|sda-low|scl-low", "the clock chip (default present)"},
         [](Scenario& s, std::string_view v) { return ChipWord(v, true, s.clock); }},
        {{"fiscal", "present|absent|sda-low|scl-low", "the fiscal memory (default present)"},
         [](Scenario& s, std::string_view v) { return ChipWord(v, false, s.fiscal); }},
        {{"ram-test-result", "START-END B0 B1 B2 B3 B4 B5",
          "result bytes (hex) the monitor's RAM test reports for that range (hex) instead of its own; repeatable"},
         [](Scenario& s, std::string_view v) {
             // The range is everything before the first space of the trimmed value, and the hex
             // bytes are everything after it, e.g. "4000-40FF 01 01 01 01 01 00". The comma
             // operator appends the result only after every part has parsed.
             const auto sp = Trim(v).find(' ');
             if (sp == std::string_view::npos) return false;
             const auto range = Split(Trim(v).substr(0, sp), '-');
             RamTestResult r{};
             return range.size() == 2 && Number<uint16_t>(range[0], r.start, 16) &&
                    Number<uint16_t>(range[1], r.end, 16) && HexBytes(Trim(v).substr(sp + 1), r.bytes) &&
                    (s.ramTestResults.push_back(r), true);
         }},
        {{"journal-result", "B0 B1 B2 B3", "the journal test's result bytes (hex; default 02 02 02 02)"},
         [](Scenario& s, std::string_view v) { return HexBytes(v, s.journalResult); }},
        {{"journal-time", "SECONDS", "how long the journal test takes (default 4)"},
         [](Scenario& s, std::string_view v) { return Seconds(v, s.journalSeconds) && s.journalSeconds <= 3600; }},
        {{"key", "NAME FROM-TO",
          "key NAME (b0..b9, b00, bSep, ... bProgon) held down FROM..TO seconds after start; repeatable"},
         [](Scenario& s, std::string_view v) {
             // For example, "b5 1.5-3" holds column 1, bit 5 down from 1.5 to 3 seconds. The name,
             // column and bit come from the key table, and an end equal to the start is accepted.
             const auto w = Words(v);
             if (w.size() != 2) return false;
             const auto key = FindKey(w[0]);
             const auto span = Split(w[1], '-');
             KeySpan k{};
             if (!key || span.size() != 2 || !Seconds(span[0], k.from) || !Seconds(span[1], k.to) || k.to < k.from)
                 return false;
             k.name = std::string(key->name);
             k.column = key->column;
             k.bit = key->bit;
             s.keys.push_back(k);
             return true;
         }},
        {{"silent-after", "N", "the unit falls silent after serving N packets"},
         [](Scenario& s, std::string_view v) {
             uint64_t n = 0;
             if (!Number<uint64_t>(v, n)) return false;
             // Zero is accepted. The unit then answers no packet, since served_ is already at the
             // limit for the first one.
             s.silentAfter = n;
             return true;
         }},
        {{"silent-at-rom-page", "PAGE",
          "the unit falls silent when code it runs reads program memory in page PAGE (hex)"},
         [](Scenario& s, std::string_view v) {
             uint8_t p = 0;
             // The page is read as a hex byte, so "F0" means addresses F000h..F0FFh.
             if (!Number<uint8_t>(v, p, 16)) return false;
             s.silentAtRomPage = p;
             return true;
         }},
        {{"give-up", "SECONDS", "the monitor abandons a packet's code after this much time (default 2)"},
         [](Scenario& s, std::string_view v) {
             // The give-up time must be above zero and at most ten minutes.
             return Seconds(v, s.giveUpSeconds) && s.giveUpSeconds > 0 && s.giveUpSeconds <= 600;
         }},
    };
    return table;
}

}  // namespace

const std::vector<SettingHelp>& ScenarioSettings()
{
    // The help list is built once from the same table that the parsers below use.
    static const std::vector<SettingHelp> help = Help(Settings());
    return help;
}

platform::Result ApplySetting(Scenario& scenario, std::string_view key, std::string_view value)
{
    return Apply(Settings(), scenario, key, value);
}

platform::Result ApplyScenarioText(Scenario& scenario, std::string_view text)
{
    return ApplyText(Settings(), scenario, text);
}

}  // namespace sim
