/*
 * Turns the state of a patch run into what the page shows: a JSON message and a status text side
 * by side. During a run, PatchProgressPoster drops events that come too fast and takes the status
 * of the others from PatchPhaseTitle. At the end PatchResultMessage builds one message marked
 * final from the result and the facts around it. The JSON is put together by hand, with JsonQuote
 * around the text that comes from events, results and facts.
 */
#include "launcher/patch_messages.h"

#include "shared/json_fields.h"

namespace launcher
{
namespace
{

const char* PatchMessagesBool(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::u16string PatchPhaseTitle(const PatchProgress& event)
{
    std::u16string title;
    bool percent = false;
    if (event.phase == "recovery" || event.phase == "rollback")
    {
        title = u"Restoring installation";
    }
    else if (event.phase == "manifest")
    {
        title = u"Checking update list";
    }
    else if (event.phase == "retry")
    {
        title = u"Retrying download";
    }
    else if (event.phase == "install")
    {
        title = u"Installing update";
    }
    else if (event.phase == "download")
    {
        title = u"Downloading update";
        percent = true;
    }
    else if (event.phase == "self")
    {
        title = u"Updating launcher";
        percent = true;
    }
    else
    {
        title = u"Checking game files";
        percent = true;
    }
    // A total of 0 means no percentage, which also avoids a division by zero. The cast cuts the
    // fraction off, so 2 of 3 gives 66, and working in double keeps done * 100 from overflowing 64
    // bits.
    if (percent && event.total != 0)
    {
        const auto value = static_cast<std::uint64_t>(static_cast<double>(event.done) * 100.0 / static_cast<double>(event.total));
        const std::string digits = std::to_string(value);
        title += u" \u00B7 ";
        // The digits are plain ASCII, so widening them one by one gives valid UTF-16.
        title += std::u16string(digits.begin(), digits.end());
        title += u"%";
    }
    return title;
}

std::optional<PageMessage> PatchProgressPoster::next(const PatchProgress& event, std::int64_t nowMs)
{
    // An event is dropped only when all three conditions hold. After a post at 1001, the same
    // phase is dropped at 1066 (65 ms) and posted at 1067. An event with done and total both 0
    // counts as finished and is not throttled. Dropped events leave the stored time and phase
    // alone, so a steady stream still gets through.
    if (nowMs - lastMs_ < 66 && event.phase == lastPhase_ && event.done != event.total)
    {
        return std::nullopt;
    }
    lastMs_ = nowMs;
    lastPhase_ = event.phase;
    PageMessage message;
    message.json = "{\"type\":\"patch\",\"phase\":" + JsonQuote(event.phase) + ",\"file\":" + JsonQuote(event.file) +
                   ",\"index\":" + std::to_string(event.index) + ",\"count\":" + std::to_string(event.count) +
                   ",\"done\":" + std::to_string(event.done) + ",\"total\":" + std::to_string(event.total) + "}";
    message.status = PatchPhaseTitle(event);
    return message;
}

bool ResultReadyToPlay(const PatchResult& result)
{
    return result.ok && !result.available;
}

PageMessage PatchResultMessage(const PatchResult& result, const PatchResultFacts& facts)
{
    // The stop request is tested before ok, so a paused or cancelled run is not reported as an
    // error even though its ok is false.
    const char* phase = result.stop == kTransferPauseRequested   ? "paused"
                        : result.stop == kTransferCancelRequested ? "cancelled"
                        : !result.ok                              ? "error"
                        : result.available                        ? "available"
                                                                  : "done";
    PageMessage message;
    message.final = true;
    // The developer skip changes only the status text and its own JSON field; the phase still
    // follows the result.
    if (facts.developerSkip)
    {
        message.status = u"Updates skipped (development)";
    }
    else if (result.stop == kTransferPauseRequested)
    {
        message.status = u"Download paused";
    }
    else if (result.stop == kTransferCancelRequested)
    {
        message.status = u"Download cancelled";
    }
    else if (!result.ok)
    {
        message.status = facts.windowClosing ? u"Installation stopped" : u"Installation needs attention";
    }
    else if (result.available)
    {
        message.status = u"Update available";
    }
    else
    {
        message.status = facts.clientPresent ? u"Client ready" : u"Game client missing";
    }
    // The phase goes in without JsonQuote because it is one of the five literals chosen above. The
    // leading std::string makes the + operators join strings, as two character pointers cannot be
    // added.
    message.json = std::string("{\"type\":\"patch\",\"phase\":\"") + phase + "\",\"mode\":" + JsonQuote(result.mode) +
                   ",\"client\":" + JsonQuote(facts.clientName) + ",\"setupUpgradeAvailable\":" + PatchMessagesBool(result.setup) +
                   ",\"devSkipped\":" + PatchMessagesBool(facts.developerSkip) + ",\"pending\":" + PatchMessagesBool(facts.pending) +
                   ",\"rollback\":" + std::to_string(facts.rollbackSetting) +
                   ",\"version\":" + std::to_string(result.version) + ",\"release\":" + JsonQuote(result.release) +
                   ",\"notes\":" + JsonQuote(result.notes) + ",\"files\":" + std::to_string(result.files) +
                   ",\"bytes\":" + std::to_string(result.bytes) + ",\"remove\":" + std::to_string(result.remove) +
                   ",\"downloaded\":" + std::to_string(result.downloaded) +
                   ",\"changed\":" + std::to_string(result.changed) + ",\"removed\":" + std::to_string(result.removed) +
                   ",\"message\":" + JsonQuote(result.error) + "}";
    return message;
}

PatchResult MakeRollbackRefusedResult()
{
    PatchResult result;
    // Only the error text is set; ok keeps its default of false, so PatchResultMessage reports the
    // phase "error".
    result.error = "Rolling back a patch needs a staff account.";
    return result;
}

PageMessage TransferRateMessage(bool accepted, std::uint32_t limitKiB)
{
    PageMessage message;
    message.json = std::string("{\"type\":\"transfer.rate\",\"ok\":") + PatchMessagesBool(accepted) +
                   ",\"bandwidthKiB\":" + std::to_string(limitKiB) + "}";
    return message;
}

} // namespace launcher
