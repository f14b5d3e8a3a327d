// kkmsim: the register's control unit, simulated, on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/board/Device.h"
#include "sim/kkmsim/Options.h"
#include "sim/kkmsim/Pty.h"
#include "sim/kkmsim/Server.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int)
{
    gStop = true;
}

int Usage(const std::string& error)
{
    std::cerr << "kkmsim: " << error << " (see kkmsim --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    kkmsim::Options options;
    if (const auto error = kkmsim::ParseOptions({argv + 1, argv + argc}, options); !error.empty()) return Usage(error);
    if (options.help) {
        std::cout << kkmsim::HelpText();
        return 0;
    }

    std::unique_ptr<std::ofstream> trace;
    if (!options.trace.empty()) {
        trace = std::make_unique<std::ofstream>(options.trace, std::ios::trunc);
        if (!*trace) return Usage("cannot write trace file " + options.trace);
    }
    std::unique_ptr<sim::Device> device;
    try {
        device = std::make_unique<sim::Device>(options.scenario, trace.get());
    } catch (const std::exception& e) {
        return Usage(e.what());
    }

    std::filesystem::path link;
    if (!options.portDir.empty()) {
        link = std::filesystem::path(options.portDir) / "ports" / ("COM" + std::to_string(options.com));
        // Never take over a name the user gave a real adapter.
        if (const auto why = kkmsim::Pty::Occupied(link); !why.empty()) return Usage(why);
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        kkmsim::Pty pty;
        std::string shown = "-";
        if (!link.empty()) {
            pty.Link(link);
            shown = link.string();
        }
        std::cout << "kkmsim: serving " << pty.SlavePath() << " as " << shown << std::endl;
        kkmsim::Server server(pty, *device, options.fast);
        if (!server.Run(gStop)) {
            std::cerr << "kkmsim: the pseudo-terminal failed\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "kkmsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
