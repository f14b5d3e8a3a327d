#include "tests/support/KkmsimProcess.h"

#include <signal.h>

#include "platform/files/AppDir.h"

namespace testkit {
namespace {

// kkmsim takes control commands on its input and answers them on its output;
// its complaints come on standard error.
ChildOptions Piped()
{
    ChildOptions options;
    options.separateErrors = true;
    options.input = true;
    return options;
}

}  // namespace

std::vector<std::string> KkmsimProcess::ServingCom(int com, std::vector<std::string> more)
{
    std::vector<std::string> args = {"--com", std::to_string(com), "--port-dir", platform::AppDir().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

KkmsimProcess::KkmsimProcess(const std::string& kkmsim, std::vector<std::string> args)
    : child_(kkmsim, std::move(args), Piped())
{
    firstLine_ = child_.OutputLine(10000).value_or("");
    const auto from = firstLine_.find("serving ");
    const auto to = firstLine_.find(" as ");
    if (from != std::string::npos && to != std::string::npos) slave_ = firstLine_.substr(from + 8, to - from - 8);
}

bool KkmsimProcess::Send(const std::string& command, int timeoutMs)
{
    if (!child_.Write(command + "\n")) return false;
    // Only acknowledgements come after the first line; a refused command brings none.
    const auto reply = child_.OutputLine(timeoutMs);
    if (!reply) return false;
    lastReply_ = *reply;
    const std::string plugged = "kkmsim: plugged ";
    if (reply->rfind(plugged, 0) == 0) slave_ = reply->substr(plugged.size());
    return true;
}

int KkmsimProcess::Stop()
{
    if (!child_.Running()) return child_.Wait();
    child_.Signal(SIGTERM);
    return child_.Wait();
}

KkmsimProcess::~KkmsimProcess()
{
    Stop();
}

}  // namespace testkit
