// The unattended diagnosis: the window's run-all on a terminal. The same
// runner, tests and settings file as the window; the rows go to standard
// output, a plain-text report to a file when asked, and the outcome to the
// exit status.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diagbench/cli/Arguments.h"
#include "diagbench/cli/TerminalWindow.h"
#include "diagbench/link/MKClassUnit.h"
#include "diagbench/settings/BenchSettings.h"
#include "platform/time/Clock.h"

namespace diagbench::cli {

// The settings file, with what the command line gave put over it for this run
// only. Values not given are read from the file at the moment of use, as the
// window does; nothing is ever written.
class RunSettings : public SettingsSource {
public:
    RunSettings(const SettingsSource& file, std::optional<int> port, std::optional<int> model)
        : file_(file), port_(port), model_(model)
    {
    }
    int Port() const override { return port_ ? *port_ : file_.Port(); }
    std::string CrcText() const override { return file_.CrcText(); }
    int Model() const override { return model_ ? *model_ : file_.Model(); }

private:
    const SettingsSource& file_;
    std::optional<int> port_, model_;
};

enum class Outcome { AllOk, Fault, NoLink, Interrupted };

// What the rows of a finished run-all say. A lost link outweighs a fault:
// then not every test ran.
Outcome Judge(const std::vector<TerminalRow>& rows, bool interrupted);

// What the report names besides the rows.
struct ReportFacts {
    std::string when;  // local date and time of the start
    int port = 1;
    std::string portPath;  // the device "COM n" leads to
    int model = kModelK;
    std::string crcText;  // the reference ROM checksum as stored
    std::vector<TerminalRow> rows;
    Outcome outcome = Outcome::AllOk;
    int signal = 0;  // the signal that interrupted the run
};

// The report: UTF-8, LF line ends, columns padded for a fixed-pitch font.
std::string ReportText(const ReportFacts& facts);

// Board variant as the settings dialog names it.
std::string ModelName(int model);

struct RunContext {
    TMicroController& link;
    const SettingsSource& settingsFile;
    platform::Clock& clock;
    std::ostream& out;
    std::ostream& err;
    bool tty = false;
    // The number of a signal that asked to stop, 0 while none came; looked at whenever the run pumps events.
    std::function<int()> pendingSignal;
    std::function<std::string()> now;  // the local time for the report
};

// Runs the eight tests with the given options and returns the exit status.
int RunAll(const Options& options, RunContext& context);

// The terminal entry of the program: parses args (without the program name),
// prints help or the usage error, or runs the diagnosis on the real serial
// ports with Benchset.ini beside the program. Handles SIGINT and SIGTERM.
int Main(const std::vector<std::string>& args);

}  // namespace diagbench::cli
