#pragma once
// Fixed texts the client shows about itself: loading-screen tips and their rotation, the
// default loading-screen notice, the release notice, the masked password field and the place
// of the notice icon on the login screen.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace native
{

struct LoadingTip
{
    std::uint8_t category = 0; // 0 or 1
    std::u16string_view text;
};

// The last four picked tip indexes.
struct LoadingTipHistory
{
    std::array<std::uint32_t, 4> recent{};
    std::uint32_t valid = 0; // 0 to 4
    std::uint32_t next = 0;  // 0 to 3
};

std::span<const LoadingTip> LoadingTips();

// Picks a tip not among the last four, preferring the wanted category; null without tips.
const LoadingTip* PickLoadingTip(LoadingTipHistory& history, std::span<const LoadingTip> tips,
                                 std::uint8_t wantedCategory, std::uint32_t random);

std::string_view DefaultLoadingNoticeText();
std::string_view ReleaseNoticeText();

// The text itself when shown, else one asterisk per UTF-16 unit.
std::u16string MaskedPasswordText(std::u16string_view password, bool shown);

struct NoticeIconRectangle
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

NoticeIconRectangle NoticeIconRect(std::uint32_t screenWidth, std::uint32_t screenHeight);

} // namespace native
