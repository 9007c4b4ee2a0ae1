// Fuzz targets for what the launcher reads from outside: the site's answers to the account
// routes, the play answer, and the firmware's SMBIOS table.
#include "tools/fuzz/fuzz_targets.h"

#include "launcher/device_identity.h"
#include "launcher/site_account.h"

namespace fuzz
{

// The statuses the answer readers tell apart.
constexpr std::uint32_t kSiteStatuses[] = {0, 200, 401, 403, 404, 422, 429, 500, 503};

// Input: a status selector byte, then the answer body.
void FuzzSiteAnswers(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    launcher::HttpResponse answer;
    answer.status = kSiteStatuses[input[0] % std::size(kSiteStatuses)];
    answer.body = std::string(AsText(input.subspan(1)));
    launcher::SiteErrorFields(answer);
    launcher::SiteAnswerMessage(answer, "fallback");
    launcher::ClassifyCodeAnswer(answer);
    launcher::ReadTwoFactorChallenge(answer);
}

// Input: the raw table as the firmware-table call returns it.
void FuzzSmbiosTable(std::span<const std::uint8_t> input)
{
    const launcher::SmbiosIdentity read = launcher::ParseRawSmbios(input.data(), input.size());
    launcher::HashIdentityPart("board", read.systemUuid);
    launcher::HashIdentityPart("serial", read.baseboardSerial);
}

} // namespace fuzz
