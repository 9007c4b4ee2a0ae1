// Fuzz targets for what the launcher reads from outside: the site's answers to the account
// routes, the play answer, the firmware's SMBIOS table, and the engine-port client's settings
// file, which the launcher edits but another program writes.
#include "tools/fuzz/fuzz_targets.h"

#include "launcher/device_identity.h"
#include "launcher/engine_port_settings.h"
#include "launcher/site_account.h"

#include <fstream>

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

// Input: the settings file's bytes. It is loaded, read and edited the way the page's settings
// view does.
void FuzzEnginePortSettings(std::span<const std::uint8_t> input)
{
    const std::filesystem::path file = ScratchFolder() / "GameUserSettings.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    launcher::IniDocument document;
    if (!document.load(file))
    {
        return;
    }
    for (const launcher::ClientOption& option : launcher::ClientOptions())
    {
        const std::string value = document.value(option.section, option.key);
        option.isOffered(document, value);
        option.accepts(value);
    }
    document.value("Quillmere.Options", "MusicVolume", "0.5");
    document.value("D3DRHIPreference", "PreferredRHI", "");
}

} // namespace fuzz
