#include "sim/kkmsim/Options.h"

#include <charconv>
#include <sstream>

#include "sim/board/Files.h"

namespace kkmsim {
namespace {

// A scenario file is a few dozen lines; anything near this size is not one.
constexpr size_t kMaxScenarioBytes = 1 << 20;

struct ServerOption {
    const char* name;
    const char* value;  // null: a flag
    const char* text;
};

constexpr ServerOption kServerOptions[] = {
    {"com", "N", "serve as COM N (default 1)"},
    {"port-dir", "DIR", "link DIR/ports/COM<N> to the pseudo-terminal (no link without it)"},
    {"fast", nullptr, "no wire time: take and answer bytes as fast as they come"},
    {"trace", "FILE", "write a JSON-lines trace of packets, latches, chips and keys"},
    {"disasm", nullptr, "with --trace: list each code packet's fragment, disassembled (\"code\" events)"},
    {"scenario", "FILE", "read settings (key = value lines, # comments) from FILE"},
    {"help", nullptr, "show this text"},
};

const ServerOption* FindServerOption(const std::string& name)
{
    for (const auto& o : kServerOptions)
        if (name == o.name) return &o;
    return nullptr;
}

bool IsSetting(const std::string& name)
{
    for (const auto& s : sim::ScenarioSettings())
        if (s.key == name) return true;
    return false;
}

// One option with its value: "--name VALUE", "--name=VALUE" or a flag.
struct Parsed {
    std::string name, value;
};

std::string Split(const std::vector<std::string>& args, std::vector<Parsed>& out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0 || a.size() < 3) return "unexpected argument '" + sim::Shown(a) + "'";
        std::string name = a.substr(2), value;
        const auto eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const ServerOption* server = FindServerOption(name);
        if (!server && !IsSetting(name)) return "unknown option '--" + sim::Shown(name) + "'";
        const bool wantsValue = !server || server->value;
        if (wantsValue && !inlineValue) {
            if (i + 1 >= args.size()) return "option '--" + name + "' needs a value";
            value = args[++i];
        } else if (!wantsValue && inlineValue) {
            return "option '--" + name + "' takes no value";
        }
        out.push_back({name, value});
    }
    return {};
}

}  // namespace

std::string ParseOptions(const std::vector<std::string>& args, Options& options)
{
    std::vector<Parsed> parsed;
    if (auto error = Split(args, parsed); !error.empty()) return error;
    for (const auto& p : parsed) {
        if (p.name == "help") options.help = true;
        if (p.name == "scenario") options.scenarioFile = p.value;
    }
    if (options.help) return {};
    if (!options.scenarioFile.empty()) {
        std::vector<uint8_t> bytes;
        if (auto error = sim::ReadFileCapped("scenario file", options.scenarioFile, kMaxScenarioBytes, bytes);
            !error.empty())
            return error;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (auto error = sim::ApplyScenarioText(options.scenario, text); !error.empty())
            return sim::Shown(options.scenarioFile) + ": " + error;
    }
    for (const auto& p : parsed) {
        if (p.name == "com") {
            const auto [ptr, ec] = std::from_chars(p.value.data(), p.value.data() + p.value.size(), options.com);
            if (ec != std::errc() || ptr != p.value.data() + p.value.size() || options.com < 1 || options.com > 255)
                return "bad value for --com: '" + sim::Shown(p.value) + "' (expected 1..255)";
        } else if (p.name == "port-dir") {
            if (p.value.empty()) return "option '--port-dir' needs a folder";
            options.portDir = p.value;
        } else if (p.name == "fast") {
            options.fast = true;
        } else if (p.name == "trace") {
            if (p.value.empty()) return "option '--trace' needs a file";
            options.trace = p.value;
        } else if (p.name == "disasm") {
            options.disasm = true;
        } else if (p.name != "scenario" && p.name != "help") {
            if (auto error = sim::ApplySetting(options.scenario, p.name, p.value); !error.empty()) return error;
        }
    }
    if (options.disasm && options.trace.empty())
        return "option '--disasm' lists code in the trace: give --trace FILE too";
    return {};
}

std::string HelpText()
{
    std::ostringstream out;
    out << "Usage: kkmsim [OPTION]...\n"
           "Simulates the register's control unit (processor, board, monitor) on a\n"
           "pseudo-terminal, for the PC program to talk to as if on a serial port.\n"
           "Prints one line, 'kkmsim: serving <pty> as <link or ->', then serves until\n"
           "SIGINT or SIGTERM.\n\nOptions:\n";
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
    out << "\nUnit settings: scenario file lines 'key = value', or options '--key VALUE'\n"
           "(--speed, --board, --rom, --crystal ... ); options override the file.\n"
           "Numbers of addresses, pages, masks and bytes are hex.\n";
    for (const auto& s : sim::ScenarioSettings()) line(std::string(s.key) + " = " + std::string(s.value), s.text);
    out << "\nWithout --rom the ROM holds a generated image whose checksum (16-bit sum of\n"
           "2000h..FFFFh) is 4B4Ah. Times are simulated time since start.\n"
           "Exit status: 0 after a signal, 1 when the pseudo-terminal fails, 2 on a bad\n"
           "option, scenario file, ROM image or port folder (one line on standard error).\n";
    return out.str();
}

}  // namespace kkmsim
