#pragma once
// The notices of start-up: the notice box, with a console line beside it.

#include <cstdint>
#include <string_view>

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

} // namespace native
