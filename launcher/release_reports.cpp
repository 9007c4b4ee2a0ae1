/*
 * Turns the outcome of one supervisor run into a line of JSON and posts it to an endpoint.
 * ReportReleaseEvent picks the event from the exit code and output, and reduces error text to a
 * cause word and memory to a size class, so neither the sentence nor the exact size is sent. An
 * empty report means there is nothing to say, and SendReleaseReport drops it, so a caller can
 * chain the two without a test.
 */
#include "launcher/release_reports.h"

#include "shared/json_fields.h"

#include "platform/http.h"
#include "platform/machine.h"

namespace launcher
{

MachineFacts ReadMachineFacts()
{
    return MachineFacts{platform::HardwareThreads(), platform::PhysicalMemoryBytes()};
}

std::uint32_t MemoryClassGiB(std::uint64_t memoryBytes)
{
    // The comparison is strict, so exactly 16 GiB stays 16 while one byte more gives 32. Zero
    // gives 4, and 100 GiB stops at 64. The cast matters because 4 << 30 is already 2^32, too
    // large for 32 bits.
    std::uint32_t gib = 4;
    while (gib < 64 && memoryBytes > (static_cast<std::uint64_t>(gib) << 30))
    {
        gib *= 2;
    }
    return gib;
}

std::string ReleaseFailureCause(const SupervisorRun& run)
{
    // The first phrase found anywhere in the sentence wins, so order counts: "answered with a web
    // page" must stay above "The update server answered", or a sentence holding both would be
    // reported as "server".
    static constexpr std::pair<std::string_view, std::string_view> kCauses[] = {
        {"Not enough disk space", "disk-space"},
        {"Cannot write", "disk-write"},
        {"Cannot install the object", "disk-write"},
        {"The channel pointer is not signed", "pointer-signature"},
        {"The release is not signed", "release-signature"},
        {"Refused an older channel generation", "older-generation"},
        {"Refused a different release", "other-release"},
        {"The channel pointer has expired", "pointer-expired"},
        {"The pointer is for channel", "other-channel"},
        {"failed verification and was quarantined", "object-verification"},
        // A copy from a local store that fails is deleted rather than kept.
        {"failed verification and was deleted", "object-verification"},
        {"could not be downloaded", "download"},
        {"The address of the update server could not be found", "dns"},
        {"The update server could not be reached", "connect"},
        {"The update server did not answer in time", "timeout"},
        {"A secure connection", "tls"},
        {"answered with a web page", "captive-portal"},
        {"The network's proxy", "proxy"},
        {"The update server answered", "server"},
        {"The update server does not have", "missing-file"},
        {"Close the game", "game-running"},
        {"cannot read this release", "game-check"},
        {"does not claim runtime", "game-check"},
        {"needs game runtime", "unsupported"},
        {"does not support", "unsupported"},
        {"Another update of this install", "busy"},
        {"The local store has no", "store"},
        {"could not be started", "tool-missing"},
    };
    const std::string sentence = SupervisorErrorText(run);
    for (const auto& [phrase, cause] : kCauses)
    {
        if (sentence.find(phrase) != std::string::npos)
        {
            return std::string(cause);
        }
    }
    return "other";
}

std::string ReportReleaseEvent(const SupervisorRun& run, std::string_view launcherVersion, std::uint64_t generation,
                               std::uint64_t elapsedMilliseconds, const MachineFacts& machine)
{
    // The exit code is tested before this position, so a failed run that also printed an
    // activation is "update-failed" yet still names its release. The 10 added below is the length
    // of "activated ", and up to 64 characters after it are taken.
    const std::size_t activated = run.output.find("activated ");
    std::string event;
    if (run.exitCode != 0)
    {
        event = "update-failed";
    }
    else if (activated != std::string::npos)
    {
        event = "installed";
    }
    else
    {
        return {};
    }
    const std::string release = activated == std::string::npos ? std::string() : run.output.substr(activated + 10, 64);
    return "{\"format\":\"lumaris.report/1\",\"event\":" + JsonQuote(event) +
           ",\"cause\":" + JsonQuote(run.exitCode == 0 ? std::string("none") : ReleaseFailureCause(run)) +
           ",\"release\":" + JsonQuote(release) + ",\"generation\":" + std::to_string(generation) +
           ",\"launcher\":" + JsonQuote(launcherVersion) + ",\"seconds\":" + std::to_string(elapsedMilliseconds / 1000) +
           ",\"cores\":" + std::to_string(machine.cores) +
           ",\"memoryGB\":" + std::to_string(MemoryClassGiB(machine.memoryBytes)) + "}";
}

void SendReleaseReport(const std::u16string& address, const std::string& report)
{
    if (report.empty() || !(address.starts_with(u"https://") || address.starts_with(u"http://127.0.0.1:")))
    {
        return;
    }
    platform::HttpRequest request;
    request.method = u"POST";
    request.url = address;
    request.headers.push_back({u"Content-Type", u"application/json"});
    request.body = report;
    request.publicRequest = true;
    request.downloadLimit = 4096;
    // The result is dropped, so a failed delivery goes unnoticed by the caller and does not affect
    // the update.
    platform::HttpFetch(request);
}

} // namespace launcher
