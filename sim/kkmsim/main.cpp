// kkmsim: the register's control unit, or a test rig, simulated on a pseudo-terminal.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/board/ControlUnit.h"
#include "sim/board/Files.h"
#include "sim/kkmsim/Options.h"
#include "sim/kkmsim/Pty.h"
#include "sim/kkmsim/Server.h"
#include "sim/rig/McuRig.h"
#include "sim/rig/RomRig.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int)
{
    gStop = true;
}

// Everything that stops kkmsim before it serves is said here, on one line,
// with exit status 2.
int Usage(const platform::Result& failure)
{
    std::cerr << "kkmsim: " << failure.reason() << " (see kkmsim --help)\n";
    return 2;
}

// Whether DIR/ports can hold the link (it is made if missing).
platform::Result UsablePortDir(const std::filesystem::path& ports)
{
    using platform::Result;
    std::error_code ec;
    std::filesystem::create_directories(ports, ec);
    if (ec) return Result::Fail("--port-dir: cannot make " + sim::Shown(ports.string()) + ": " + ec.message());
    if (!std::filesystem::is_directory(ports, ec))
        return Result::Fail("--port-dir: " + sim::Shown(ports.string()) + " is not a folder");
    if (::access(ports.c_str(), W_OK | X_OK) != 0)
        return Result::Fail("--port-dir: cannot write in " + sim::Shown(ports.string()) + ": " + std::strerror(errno));
    return Result::Ok();
}

}  // namespace

int main(int argc, char** argv)
{
    kkmsim::Options options;
    if (const auto parsed = kkmsim::ParseOptions({argv + 1, argv + argc}, options); !parsed) return Usage(parsed);
    if (options.help) {
        std::cout << kkmsim::HelpText();
        return 0;
    }

    std::filesystem::path link;
    if (!options.portDir.empty()) {
        const auto ports = std::filesystem::path(options.portDir) / "ports";
        if (const auto usable = UsablePortDir(ports); !usable) return Usage(usable);
        link = ports / ("COM" + std::to_string(options.com));
        // Never take over a name the user gave a real adapter, nor one a running kkmsim serves.
        if (const auto free = kkmsim::Pty::Free(link); !free) return Usage(free);
    }

    // The trace is truncated before any input is read: it must not be one of them.
    const std::vector<sim::InputFile> inputs = {{"scenario file", options.scenarioFile},
                                                {"ROM image", options.scenario.rom},
                                                {"memory image", options.romRig.xdata},
                                                {"processor image", options.mcuRig.image}};
    if (const auto free = sim::NotAnInput("trace file", options.trace, inputs); !free) return Usage(free);
    std::unique_ptr<std::ofstream> trace;
    if (!options.trace.empty()) {
        trace = std::make_unique<std::ofstream>(options.trace, std::ios::trunc);
        if (!*trace) return Usage(platform::Result::Fail("cannot write trace file " + sim::Shown(options.trace)));
    }
    // The rig served; its device is what the server drives.
    std::unique_ptr<sim::ControlUnit> unit;
    std::unique_ptr<sim::RomRig> romRig;
    std::unique_ptr<sim::McuRig> mcuRig;
    sim::Device* device = nullptr;
    // A reference file written over a file kkmsim reads would destroy it.
    const std::vector<sim::InputFile> alsoRead = {{"scenario file", options.scenarioFile}};
    try {
        switch (options.rig) {
        case kkmsim::Rig::Unit:
            unit = std::make_unique<sim::ControlUnit>(options.scenario, trace.get());
            device = &unit->GetDevice();
            break;
        case kkmsim::Rig::Rom:
            romRig = std::make_unique<sim::RomRig>(options.romRig, trace.get());
            if (const auto written = romRig->WriteReference(alsoRead); !written) return Usage(written);
            device = &romRig->GetDevice();
            break;
        case kkmsim::Rig::Mcu:
            mcuRig = std::make_unique<sim::McuRig>(options.mcuRig, trace.get());
            if (const auto written = mcuRig->WriteReference(alsoRead); !written) return Usage(written);
            device = &mcuRig->GetDevice();
            break;
        }
    } catch (const std::exception& e) {
        return Usage(platform::Result::Fail(e.what()));
    }
    device->GetTrace().SetListCode(options.disasm);

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<kkmsim::Pty> pty;
    try {
        pty = std::make_unique<kkmsim::Pty>();
    } catch (const std::exception& e) {
        std::cerr << "kkmsim: " << e.what() << "\n";
        return 1;
    }
    std::string shown = "-";
    if (!link.empty()) {
        try {
            pty->Link(link);
        } catch (const std::filesystem::filesystem_error& e) {
            return Usage(platform::Result::Fail("--port-dir: cannot link " + sim::Shown(link.string()) + ": " +
                                                e.code().message()));
        }
        shown = link.string();
    }
    std::cout << "kkmsim: serving " << pty->SlavePath() << " as " << shown << std::endl;
    // Without --control standard input is left alone.
    kkmsim::Server server(std::move(pty), *device, options.fast, options.control ? STDIN_FILENO : -1, std::cout,
                          std::cerr);
    if (!server.Run(gStop)) {
        std::cerr << "kkmsim: the pseudo-terminal failed\n";
        return 1;
    }
    return 0;
}
