#pragma once
// What the page hears about patch runs: the status title of a progress event, the progress
// messages (throttled per run) and the final result message with its status text. The
// window that carries them to the page is not part of this unit.

#include "launcher/patch_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher
{

struct PageMessage
{
    std::string json;
    std::u16string status;
    bool final = false;
};

// "Checking game files · 25%" and the other titles of the phases.
std::u16string PatchPhaseTitle(const PatchProgress& event);

// The progress messages of one run: an event is posted when 66 ms passed since the last
// posted one (or the run's start), its phase changed, or done equals total.
class PatchProgressPoster
{
  public:
    explicit PatchProgressPoster(std::int64_t startMs) : lastMs_(startMs) {}
    std::optional<PageMessage> next(const PatchProgress& event, std::int64_t nowMs);

  private:
    std::int64_t lastMs_;
    std::string lastPhase_;
};

// What the final message of a run needs beside its result.
struct PatchResultFacts
{
    bool developerSkip = false;
    bool pending = false;        // the release step left an update waiting
    std::string clientName;      // "missing", "unreal", "remastered", "classic"
    bool clientPresent = false;  // the client kind is not 0
    std::int32_t rollbackSetting = 0;
    bool windowClosing = false;  // the patch stop flag was set
};

// The final {"type":"patch",...} message and its status text.
PageMessage PatchResultMessage(const PatchResult& result, const PatchResultFacts& facts);
// ok and nothing available: play may be offered.
bool ResultReadyToPlay(const PatchResult& result);

// The result of a rollback asked for without a staff account.
PatchResult MakeRollbackRefusedResult();

// {"type":"transfer.rate","ok":B,"bandwidthKiB":N}
PageMessage TransferRateMessage(bool accepted, std::uint32_t limitKiB);

} // namespace launcher
