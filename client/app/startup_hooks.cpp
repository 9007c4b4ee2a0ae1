/*
 * Most of start-up's outside calls are inert here: the hooks with an optional result give nullopt,
 * so their callers get no value, and the others return at once. The release hook, which forwards
 * to LoadClientToml, and the notice, which writes one flushed console line, are the ones that act.
 */
#include "client/app/startup_hooks.h"

#include <cstdio>

namespace native
{

void ShowStartupNotice(std::string_view utf8Text, std::string_view /*utf8Caption*/, NoticeIcon icon)
{
    // Errors go to stderr, everything else to stdout; a console blocks no unattended run.
    std::FILE* stream = icon == NoticeIcon::Error ? stderr : stdout;
    // The size is passed because a string_view need not end in a null character.
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void InstallCrashReporterHook() {}

void EnableCrashMessageHook(bool /*enabled*/) {}

std::optional<std::string> ExecutableSha256Hook()
{
    return std::nullopt;
}

std::optional<std::pair<std::string, bool>> WriteCrashSnapshotHook()
{
    return std::nullopt;
}

std::optional<int> RunSpecialFirstFormHook(const std::vector<std::u16string>& /*arguments*/)
{
    return std::nullopt;
}

void MountActiveReleaseHook(LaunchOptions& options, const std::filesystem::path& gameFolder,
                            std::span<const char, kLoginAddressFieldSize> loginField)
{
    LoadClientToml(options, gameFolder, true, loginField);
}

void ReadAutoLoginCredentialsHook() {}

void WipeAutoLoginCredentialsHook() {}

} // namespace native
