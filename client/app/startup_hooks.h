#pragma once
// The places where start-up calls subsystems that are not part of this program yet: the
// crash reporter, the notice box, the two special first forms of the release tools, the
// release mount and the scripted sign-in's credentials. Each has a stand-in with the least
// behaviour a run needs; each is replaced by a call into its subsystem once that exists.

#include "client/settings/client_toml.h"
#include "client/settings/launch_options.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

enum class NoticeIcon
{
    None,
    Information,
    Error,
};

// The client's notice box. Stand-in: the text on the console (errors on stderr).
void ShowStartupNotice(std::string_view utf8Text, std::string_view utf8Caption, NoticeIcon icon);

// Crash reporter. Stand-ins: nothing installed, no user notice, no executable digest.
void InstallCrashReporterHook();
void EnableCrashMessageHook(bool enabled);
std::optional<std::string> ExecutableSha256Hook();
// KORVAN_CRASH_SELFTEST: writes a snapshot dump; nullopt when no crash reporter exists.
std::optional<std::pair<std::string, bool>> WriteCrashSnapshotHook();

// "--release-asset-check OUT ASSET" and "--runtime-contract OUT": the exit code when the
// arguments are one of the two forms; nullopt otherwise. Stand-in: never a special form.
std::optional<int> RunSpecialFirstFormHook(const std::vector<std::u16string>& arguments);

// Mounts the active release and completes the options from the game folder. Stand-in: no
// release registry, only client.toml.
void MountActiveReleaseHook(LaunchOptions& options, const std::filesystem::path& gameFolder,
                            std::span<const char, kLoginAddressFieldSize> loginField);

// --auto-login's credentials: read from the environment and wiped at the end. Stand-in: no
// credentials are read, so the run has no automation.
void ReadAutoLoginCredentialsHook();
void WipeAutoLoginCredentialsHook();

} // namespace native
