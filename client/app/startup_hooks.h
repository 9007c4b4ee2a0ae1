#pragma once
// The places where start-up calls subsystems that are not part of this program yet: the
// two special first forms of the release tools, the release mount and the scripted
// sign-in's credentials; and the start-up notices. Each has a stand-in with the least
// behaviour a run needs; each is replaced by a call into its subsystem once that exists.

#include "client/settings/client_toml.h"
#include "client/settings/launch_options.h"

#include <cstddef>
#include <cstdint>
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

// The notice box of start-up. The text also goes to the console (errors to stderr), where
// an unattended run shows it; without a display the box writes it to the session log.
void ShowStartupNotice(std::string_view utf8Text, std::string_view utf8Caption, NoticeIcon icon);
// The message-box style bits of the icon.
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbIconInformation = 0x40;
std::uint32_t NoticeStyle(NoticeIcon icon);
// Only the console line of a notice.
void PrintStartupNotice(std::string_view utf8Text, NoticeIcon icon);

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
