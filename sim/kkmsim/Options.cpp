/*
 * Turns kkmsim's argument list into Options and builds the help text from the same tables. Split
 * checks each argument against kServerOptions and every rig's settings, then pairs it with its
 * value. ParseOptions then works in passes. First it finds help, scenario and rig. Next it refuses
 * settings that belong to another rig. Then it applies the scenario file, and finally the options
 * in command-line order, so options override the file. HelpText walks kServerOptions and kRigs, so
 * the listed options are exactly those accepted.
 */
#include "sim/kkmsim/Options.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "sim/board/Files.h"

namespace kkmsim {
namespace {

// A scenario file is a few dozen lines; anything near this size is not one.
constexpr size_t kMaxScenarioBytes = 1 << 20;

// One option of the server itself. `value` is the placeholder shown in the help; null marks a flag
// that takes no value.
struct ServerOption {
    const char* name;
    const char* value;  // null: a flag
    const char* text;
};

// The order here is the order of the help's option list.
constexpr ServerOption kServerOptions[] = {
    {"rig", "unit|rom|mcu", "what to serve: the control unit (default), the ROM rig or the processor rig"},
    {"com", "N", "serve as COM N (default 1)"},
    {"port-dir", "DIR", "link DIR/ports/COM<N> to the pseudo-terminal (no link without it)"},
    {"fast", nullptr, "no wire time: take and answer bytes as fast as they come"},
    {"control", nullptr, "read commands that change the line from standard input (below)"},
    {"trace", "FILE", "write a JSON-lines trace of packets, latches, chips and keys"},
    {"disasm", nullptr, "with --trace: list each code packet's fragment, disassembled (\"code\" events)"},
    {"scenario", "FILE", "read the rig's settings (key = value lines, # comments) from FILE"},
    {"help", nullptr, "show this text"},
};

// A rig: its name for --rig and its settings.
struct RigKind {
    // Copied into Options::rig once --rig is resolved.
    Rig rig;
    const char* name;
    const char* title;
    // The rig's setting list, used both for the help and to decide which rig owns an option name.
    const std::vector<sim::SettingHelp>& (*settings)();
    // Sets one key in this rig's part of Options.
    platform::Result (*apply)(Options&, std::string_view key, std::string_view value);
    // Applies a whole scenario file's text to this rig's part of Options.
    platform::Result (*applyText)(Options&, std::string_view text);
};

// The first entry is the rig used when no --rig is given.
const RigKind kRigs[] = {
    {Rig::Unit, "unit", "The control unit (--rig unit, the default)", &sim::ScenarioSettings,
     [](Options& o, std::string_view k, std::string_view v) { return sim::ApplySetting(o.scenario, k, v); },
     [](Options& o, std::string_view text) { return sim::ApplyScenarioText(o.scenario, text); }},
    {Rig::Rom, "rom", "The ROM rig (--rig rom)", &sim::RomRigSettings,
     [](Options& o, std::string_view k, std::string_view v) { return sim::ApplyRomRigSetting(o.romRig, k, v); },
     [](Options& o, std::string_view text) { return sim::ApplyRomRigText(o.romRig, text); }},
    {Rig::Mcu, "mcu", "The processor rig (--rig mcu)", &sim::McuRigSettings,
     [](Options& o, std::string_view k, std::string_view v) { return sim::ApplyMcuRigSetting(o.mcuRig, k, v); },
     [](Options& o, std::string_view text) { return sim::ApplyMcuRigText(o.mcuRig, text); }},
};

// Null means the name is not a server option; it may still be a rig setting.
const ServerOption* FindServerOption(const std::string& name)
{
    for (const auto& o : kServerOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// The rigs that have a setting of that name.
std::vector<const RigKind*> RigsWith(const std::string& name)
{
    // One name can belong to several rigs; an empty result means no rig knows it.
    std::vector<const RigKind*> rigs;
    for (const auto& r : kRigs)
        for (const auto& s : r.settings())
            if (s.key == name) rigs.push_back(&r);
    return rigs;
}

// One option with its value: "--name VALUE", "--name=VALUE" or a flag.
struct Parsed {
    std::string name, value;
};

// "--com=3" and "--com 3" both give {com, "3"}. "--fast=1" is refused, and so are "--" and
// anything not starting with "--". The name is checked before the value, so an unknown option is
// reported first. An empty inline value, as in "--trace=", passes here and is checked per option
// later.
platform::Result Split(const std::vector<std::string>& args, std::vector<Parsed>& out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0 || a.size() < 3)
            return platform::Result::Fail("unexpected argument '" + sim::Shown(a) + "'");
        std::string name = a.substr(2), value;
        const auto eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const ServerOption* server = FindServerOption(name);
        if (!server && RigsWith(name).empty())
            return platform::Result::Fail("unknown option '--" + sim::Shown(name) + "'");
        // Every name that is not a server option is a rig setting, and every rig setting takes a
        // value.
        const bool wantsValue = !server || server->value;
        if (wantsValue && !inlineValue) {
            if (i + 1 >= args.size()) return platform::Result::Fail("option '--" + name + "' needs a value");
            // The next argument is taken whatever it looks like: "--trace --fast" sets trace to
            // "--fast".
            value = args[++i];
        } else if (!wantsValue && inlineValue) {
            return platform::Result::Fail("option '--" + name + "' takes no value");
        }
        out.push_back({name, value});
    }
    return platform::Result::Ok();
}

}  // namespace

// Each of these passes writes the same Options, so a failure can leave some fields already set.
platform::Result ParseOptions(const std::vector<std::string>& args, Options& options)
{
    std::vector<Parsed> parsed;
    if (auto split = Split(args, parsed); !split) return split;
    const RigKind* rig = &kRigs[0];
    for (const auto& p : parsed) {
        // A repeated --scenario or --rig overwrites, so the last one wins.
        if (p.name == "help") options.help = true;
        if (p.name == "scenario") options.scenarioFile = p.value;
        if (p.name == "rig") {
            // Reset before the search, so an unknown rig name leaves null and is refused.
            rig = nullptr;
            for (const auto& r : kRigs)
                if (p.value == r.name) rig = &r;
            if (!rig)
                return platform::Result::Fail("bad value for --rig: '" + sim::Shown(p.value) +
                                              "' (expected unit|rom|mcu)");
        }
    }
    // With --help, the rig checks, the file and the values are skipped, though Split's errors
    // still fail.
    if (options.help) return platform::Result::Ok();
    options.rig = rig->rig;
    // A setting of another rig is a mistake, not something to ignore.
    for (const auto& p : parsed) {
        if (FindServerOption(p.name)) continue;
        const auto owners = RigsWith(p.name);
        // owners is never empty here, because Split refused names that are neither server options
        // nor settings of some rig. For example, --rig rom with a unit-only setting names the unit
        // rig.
        if (std::find(owners.begin(), owners.end(), rig) == owners.end())
            return platform::Result::Fail("option '--" + p.name + "' is a setting of --rig " + owners.front()->name +
                                          ", not of --rig " + rig->name);
    }
    // Read before the final pass, so options given on the command line override the file's values.
    if (!options.scenarioFile.empty()) {
        std::vector<uint8_t> bytes;
        if (auto read = sim::ReadFileCapped("scenario file", options.scenarioFile, kMaxScenarioBytes, bytes); !read)
            return read;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The error is prefixed with the file's name.
        if (auto applied = rig->applyText(options, text); !applied)
            return platform::Result::Fail(sim::Shown(options.scenarioFile) + ": " + applied.reason());
    }
    // Runs in command-line order, so a repeated option keeps its last value.
    for (const auto& p : parsed) {
        if (p.name == "com") {
            const auto [ptr, ec] = std::from_chars(p.value.data(), p.value.data() + p.value.size(), options.com);
            // "3x" is refused by the end check, and 0 or 256 by the range 1..255.
            if (ec != std::errc() || ptr != p.value.data() + p.value.size() || options.com < 1 || options.com > 255)
                return platform::Result::Fail("bad value for --com: '" + sim::Shown(p.value) + "' (expected 1..255)");
        } else if (p.name == "port-dir") {
            if (p.value.empty()) return platform::Result::Fail("option '--port-dir' needs a folder");
            options.portDir = p.value;
        } else if (p.name == "fast") {
            options.fast = true;
        } else if (p.name == "control") {
            options.control = true;
        } else if (p.name == "trace") {
            if (p.value.empty()) return platform::Result::Fail("option '--trace' needs a file");
            options.trace = p.value;
        } else if (p.name == "disasm") {
            options.disasm = true;
        } else if (!FindServerOption(p.name)) {
            if (auto applied = rig->apply(options, p.name, p.value); !applied) return applied;
        }
    }
    // Checked after all options, so the order of --disasm and --trace does not matter.
    if (options.disasm && options.trace.empty())
        return platform::Result::Fail("option '--disasm' lists code in the trace: give --trace FILE too");
    return platform::Result::Ok();
}

std::string HelpText()
{
    std::ostringstream out;
    out << "Usage: kkmsim [--rig unit|rom|mcu] [OPTION]...\n"
           "Simulates the register's control unit (processor, board, monitor), or a test\n"
           "rig in its place, on a pseudo-terminal, for a PC program to talk to as if on a\n"
           "serial port. Prints one line, 'kkmsim: serving <pty> as <link or ->', then\n"
           "serves until SIGINT or SIGTERM.\n\nOptions:\n";
    // Pads the left column to 34 characters so the text starts at column 36. A longer left column
    // gets a line of its own, and its text is indented 36 to stay aligned. "--fast" (6 characters)
    // gets 28 spaces.
    auto line = [&out](const std::string& left, const std::string_view text) {
        out << "  " << left;
        if (left.size() < 34)
            out << std::string(34 - left.size(), ' ');
        else
            out << "\n" << std::string(36, ' ');
        out << text << "\n";
    };
    for (const auto& o : kServerOptions)
        line(std::string("--") + o.name + (o.value ? std::string(" ") + o.value : ""), o.text);
    out << "\nWith --control, kkmsim reads one command a line from standard input while it\n"
           "serves, and prints 'kkmsim: <command as understood>' once it has taken effect\n"
           "(a bad command: one line 'kkmsim: control: ...' on standard error, nothing\n"
           "changes). At the end of the input it serves on as things are.\n";
    line("unplug", "pull the adapter out: the pseudo-terminal closes (its user sees a hang-up), the link "
                   "stays, dangling; the rig runs on");
    line("plug", "plug it back in: a new pseudo-terminal, the link pointed at it ('plugged <pty>')");
    line("silent", "the rig neither hears nor answers");
    line("garbage", "every byte the rig sends is replaced by another (the same each run)");
    line("speed BAUD|default", "the rig's line runs at BAUD, or at its own speed again");
    line("slow MS", "every byte the rig sends leaves MS milliseconds later (slow 0 ends it)");
    line("healthy", "ends silent, garbage, speed and slow (plug does not)");
    out << "\nSettings of the rig served: scenario file lines 'key = value', or options\n"
           "'--key VALUE'; options override the file. Numbers of addresses, pages, masks\n"
           "and bytes are hex. Times are simulated time since start.\n";
    for (const auto& r : kRigs) {
        out << "\n" << r.title << ":\n";
        // Lists the settings as "key = value", the way scenario file lines are written.
        for (const auto& s : r.settings()) line(std::string(s.key) + " = " + std::string(s.value), s.text);
        if (r.rig == Rig::Unit)
            out << "Without rom the ROM holds a generated image whose checksum (16-bit sum of\n"
                   "2000h..FFFFh) is 4B4Ah.\n";
        if (r.rig == Rig::Rom)
            out << "The rig runs each block-read packet's code on its processor against its 64 KiB\n"
                   "memory and answers at the version's line speed. Its trace's \"done\" line for a\n"
                   "packet gives the memory read (\"xdata\": first-last address, \"xdata-reads\")\n"
                   "and the rig's own work (\"work-us\": the time from taking the packet to done\n"
                   "that its reply bytes did not spend on the wire).\n";
        if (r.rig == Rig::Mcu)
            out << "No processor is emulated: pv streams its image over and over at 9600 baud\n"
                   "from switch-on (kkmsim's start plus start-delay-ms), listened to or not; mv\n"
                   "answers each AAh heard at mv-speed with its image, 1 ms later. Copies (pv) and\n"
                   "dumps (mv) count from 0; --drop-bytes acts on copy 1. In --fast mode the\n"
                   "stream goes as fast as the program reads it. Trace: \"copy\" or \"dump\" as each\n"
                   "begins, \"done\" after a dump, \"stream ends\", \"ignored\" for what is not heard.\n";
    }
    out << "\nA reference file (write-image, write-xdata) is written whole, through a symbolic\n"
           "link to the file it names, only to a regular file or a new path: never over a\n"
           "device, FIFO or folder, nor over a file kkmsim reads (the image, the scenario).\n"
           "A --com whose link a running kkmsim serves is refused; a link left by one that\n"
           "is gone is replaced.\n"
           "\nExit status: 0 after a signal, 1 when the pseudo-terminal fails, 2 on a bad\n"
           "option, scenario file, image file, reference file or port folder, or a --com\n"
           "another kkmsim serves (one line on standard error).\n";
    return out.str();
}

}  // namespace kkmsim
