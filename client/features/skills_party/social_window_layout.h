#pragma once
// The social window's pure layout (780 x 540): the controls it shows for a state, the column
// titles of each tab, the hit test, the nine visible rows, the scrollbar and the clamping of
// the scroll and window positions. Drawing and hit testing both use `layout`, so a click
// lands where the picture shows the control. Coordinates are relative to the window.

#include "client/ui/snapshot/community_window_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

enum SocialControlKind : std::int32_t
{
    kSocialOutside = 0,
    kSocialTitleBar = 1,
    kSocialBody = 2,
    kSocialClose = 3,
    kSocialTab = 4,
    kSocialColumnHeader = 5,
    kSocialOnlineOnly = 6,
    kSocialListRow = 7,
    kSocialScrollPage = 8,
    kSocialScrollThumb = 9,
    kSocialNameInput = 10,
    kSocialAddButton = 11,
    kSocialPromote = 12,
    kSocialDemote = 13,
    kSocialExpel = 14,
    kSocialAccept = 15,
    kSocialRefuse = 16,
    kSocialWhisper = 17,
    kSocialInviteToParty = 18,
    kSocialRefresh = 19,
    kSocialRemoveFriend = 20,
    kSocialUnblock = 21,
    kSocialEditMemo = 22,
    kSocialSaveMemo = 23,
    kSocialEditNotice = 24,
    kSocialSaveNotice = 25,
    kSocialCancel = 26,
};

struct SocialWindowControl
{
    std::int32_t kind = 0;
    std::int32_t index = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::uint8_t enabled = 1;
    std::uint8_t selected = 0;
    std::u16string label;
    std::int32_t badge = -1;
    std::int32_t style = 0;
};

struct SocialHit
{
    std::uint8_t kind = 0;
    std::int32_t index = 0;
    std::uint8_t enabled = 1;

    bool operator==(const SocialHit&) const = default;
};

struct SocialRowPlace
{
    std::size_t row = 0; // index into the state's rows
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct SocialThumb
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

inline constexpr std::int32_t kSocialWindowWidth = 780;
inline constexpr std::int32_t kSocialWindowHeight = 540;
inline constexpr std::int32_t kSocialVisibleRows = 9;

void AppendSocialWindowControl(std::vector<SocialWindowControl>& list, SocialWindowControl control);

// One control of the window as drawn and hit: its widget id is kind << 16 | index.
using SocialButton = SocialWindowControl;
// The controls the state shows, in the order the hit test takes them.
std::vector<SocialButton> ListSocialWindowButtons(const SocialWindowState& state);

struct SocialWindow
{
    static std::vector<SocialWindowControl> layout(const SocialWindowState& state);
    static const std::vector<std::u16string>& columnTitles(std::uint8_t tab);
    static SocialHit hitTest(const SocialWindowState& state, std::int32_t x, std::int32_t y);
    static std::vector<std::size_t> listedRows(const SocialWindowState& state);
    static std::int32_t maxScroll(const SocialWindowState& state);
    static std::int32_t clampScroll(const SocialWindowState& state, float value);
    static std::vector<SocialRowPlace> visibleRows(const SocialWindowState& state);
    static std::optional<SocialThumb> scrollThumb(const SocialWindowState& state);
    static std::int32_t scrollForThumb(const SocialWindowState& state, float offset);
    static std::pair<std::int32_t, std::int32_t> clampPosition(std::int32_t x, std::int32_t y, std::int32_t screenWidth,
                                                               std::int32_t screenHeight);
};

// 0 none, 1 allowed, 2 allowed with the officer's extra rights.
std::int32_t GuildRankPermission(std::int32_t rank, std::int32_t actionKind);

} // namespace native
