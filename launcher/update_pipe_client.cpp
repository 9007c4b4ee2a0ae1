/*
 * Sends one verb, with an optional folder, to the update service over a local pipe and hands back
 * the exit code and text it answers. CallUpdateService connects, starts the service and retries
 * when nothing listens, checks who serves the pipe, and writes the request only after that. The
 * pipe path, the start call and the identity check share gServiceName, so ChooseUpdateServiceName
 * has to run first for the legacy name to be used. The globals have no lock and must be settled
 * before other threads read them.
 */
#include "launcher/update_pipe_client.h"

#include "platform/errors.h"
#include "platform/ipc.h"
#include "platform/service.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace launcher
{
namespace
{

constexpr std::size_t kAnswerLimit = 64u << 20;

std::string gServiceName = "LumarisUpdate";
// With these defaults a started service gets 100 sleeps of 100 ms, about ten seconds, to open its
// pipe.
int gWaitTries = 100;
int gWaitMilliseconds = 100;

// The pipe's server is the service when the kernel names the process the service's record
// names, run by the record's writer; the record counts only when root or this user wrote it.
// A socket passed by the service manager itself (systemd's socket activation: the listener
// was made by process 1 as root) counts too.
bool ServedByTheService(const platform::LocalStream& stream)
{
    const std::optional<platform::PeerIdentity> peer = stream.peer();
    if (!peer)
    {
        return false;
    }
    if (peer->processId == 1 && peer->userId == 0)
    {
        return true;
    }
    const std::optional<platform::ServiceStatus> status = platform::QueryServiceStatus(gServiceName);
    // The record must match in state, process and user together: a record of process 500 owned by
    // user 1000 accepts only peer 500 run by 1000, and only when this launcher runs as 1000.
    return status && status->state == platform::ServiceState::Running &&
           status->processId == peer->processId && status->ownerUserId == peer->userId &&
           (status->ownerUserId == 0 || status->ownerUserId == platform::CurrentUserId());
}

// atol: leading white space, an optional sign, decimal digits; no digits gives 0.
int ReadExitCode(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    // Stopping once value reaches 2^40 keeps it below about 1.1e13, so a long run of digits cannot
    // overflow the multiplication.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (1LL << 40))
    {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

void ChooseUpdateServiceName()
{
    const std::optional<platform::ServiceStatus> status = platform::QueryServiceStatus("LumarisUpdate");
    // A query that fails for another reason keeps the current name. The error is read straight
    // after the query, before another platform call can replace it.
    gServiceName = !status && platform::GetLastError() == platform::kErrorServiceDoesNotExist
                       ? "QuillmereUpdate"
                       : "LumarisUpdate";
}

const std::string& UpdateServiceName()
{
    return gServiceName;
}

std::filesystem::path UpdatePipePath()
{
    return platform::LocalPipePath(gServiceName);
}

void SetUpdatePipeWaitForTesting(int tries, int milliseconds)
{
    gWaitTries = tries;
    gWaitMilliseconds = milliseconds;
}

bool CallUpdateService(std::string_view verb, const std::filesystem::path& folder, int& exitCode,
                       std::string& output)
{
    std::optional<platform::LocalStream> stream = platform::ConnectLocalPipe(UpdatePipePath());
    if (!stream)
    {
        // A service that is already running counts as started: its pipe may not be open yet, so
        // the wait below still applies.
        if (!platform::StartService(gServiceName) &&
            platform::GetLastError() != platform::kErrorServiceAlreadyRunning)
        {
            return false;
        }
        for (int attempt = 0; attempt < gWaitTries && !stream; ++attempt)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(gWaitMilliseconds));
            stream = platform::ConnectLocalPipe(UpdatePipePath());
        }
        if (!stream)
        {
            exitCode = -1;
            output = "error: the Lumaris update service did not start; run the installer's Repair\n";
            return true;
        }
    }
    if (!ServedByTheService(*stream))
    {
        exitCode = -1;
        output = "error: the update pipe is not served by the Lumaris update service; nothing was sent\n";
        return true;
    }
    const std::string folderText = folder.string();
    std::string request;
    request.reserve(verb.size() + folderText.size() + 2);
    request.append(verb);
    if (!folderText.empty())
    {
        request.push_back('\t');
        request.append(folderText);
    }
    request.push_back('\n');
    std::string answer;
    if (stream->writeAll(request, 0))
    {
        // Ends the request for a server that reads to the end of the stream, as the test's server
        // does; without it both sides would wait for each other.
        stream->shutdownSending();
        answer = stream->readToEnd(kAnswerLimit, 0).value_or(std::string());
    }
    stream->close();
    // A failed write, a failed read and an answer cut off before its first line end all arrive
    // here.
    const std::size_t lineEnd = answer.find('\n');
    if (lineEnd == std::string::npos)
    {
        exitCode = -1;
        output = "error: the update helper gave no answer\n";
        return true;
    }
    exitCode = ReadExitCode(std::string_view(answer).substr(0, lineEnd));
    output = answer.substr(lineEnd + 1);
    return true;
}

} // namespace launcher
