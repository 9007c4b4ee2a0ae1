// Fuzz targets for what the update server sends the release updater: transfer plans, release
// bodies (their runtime checks) and delta patches.
#include "tools/fuzz/fuzz_targets.h"

#include "updater/network/network_access.h"
#include "updater/release_record.h"
#include "updater/transfer_plan.h"

namespace fuzz
{

// The release id every fuzzed transfer plan names.
const std::string& FuzzPlanReleaseId()
{
    static const std::string id(64, 'e');
    return id;
}

// Input: a selector byte (even: a transfer plan; odd: a release body checked against an empty
// runtime folder), then the record text.
void FuzzUpdaterRecords(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::string_view text = AsText(input.subspan(1));
    if (input[0] % 2 == 0)
    {
        updater::TransferPlan plan;
        updater::BuildTransferPlan(text, FuzzPlanReleaseId(), plan);
        return;
    }
    updater::CheckReleaseRuntime(text, ScratchFolder() / "runtime");
}

// Input: the source's length (two bytes, little-endian, cut to what follows), the source, then
// the patch. Targets above 1 MiB are only measured, not built, to keep runs fast.
void FuzzDeltaPatch(std::span<const std::uint8_t> input)
{
    if (input.size() < 2)
    {
        return;
    }
    const std::size_t length = std::min<std::size_t>(input[0] | (input[1] << 8), input.size() - 2);
    const std::string_view source = AsText(input.subspan(2, length));
    const std::string_view patch = AsText(input.subspan(2 + length));
    static const bool access = (updater::UseNetworkServerAccess(), true); // the supervisor's delta interface
    (void)access;
    const std::uint64_t size = updater::DeltaTargetSize(patch);
    if (size <= (1u << 20))
    {
        std::string target;
        updater::ApplyDeltaPatch(source, patch, size, target);
    }
}

} // namespace fuzz
