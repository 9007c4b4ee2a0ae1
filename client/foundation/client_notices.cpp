/*
 * Supplies the fixed loading tips and notices, and works out small display values from what the
 * caller passes in. The tip picker keeps no state of its own: it reads and updates the caller's
 * history, so rotation needs the same history on each call. The two notice getters return views of
 * static storage.
 */
#include "client/foundation/client_notices.h"

#include <algorithm>
#include <vector>

namespace native
{

namespace
{

constexpr LoadingTip kTips[] = {
    {0, u"Ctrl+Space opens Universal Search for items, monsters, NPCs and maps."},
    {0, u"Type new, locked, favorite or junk in the inventory search box to filter your bags."},
    {0, u"Hover an item and click the padlock in its corner to lock it."},
    {0, u"Sell Junk sells items flagged junk. Locked and favorite items are left out."},
    {0, u"The Enhance, Link and Recreate buttons in the inventory work without an NPC."},
    {0, u"The Market button on the dock opens the market from anywhere."},
    {1, u"Edge indicators point to party members and your target when they are off screen."},
    {1, u"Heals on the way show as a projected segment on the HP bars."},
};

constexpr std::string_view kReleaseNotice =
    "{c2}Quillmere - Korvan client release notes{/c}\r\n"
    "\r\n"
    "{c3}This build{/c}\r\n"
    "- The client now runs on its own platform layer on Linux.\r\n"
    "- Benchmark runs write a CSV file and a summary beside it and never overwrite old results.\r\n"
    "- The session log keeps a heartbeat every five seconds while you are in the world.\r\n"
    "- The performance overlay shows frame times, GPU times and terrain blocks drawn.\r\n"
    "\r\n"
    "{c3}Settings{/c}\r\n"
    "- Player settings are kept in four TOML files in your settings folder.\r\n"
    "- Window layouts saved by earlier builds are read once and then kept in game.toml.\r\n"
    "\r\n"
    "{c5}Credits{/c}\r\n"
    "Client, tools and test realm: the Korvan client team.\r\n"
    "Thanks to every tester on the test server for reports and patience.\r\n"
    "\r\n"
    "{c2}Have a good time in Quillmere!{/c}";

// Puts CR LF between the 24 lines but not after the last: 24 * 27 + 23 * 2 = 694 bytes.
std::string BuildDefaultLoadingNotice()
{
    std::string text;
    for (int i = 0; i < 24; ++i)
    {
        if (i != 0)
        {
            text += "\r\n";
        }
        text += "Welcome to the test server.";
    }
    return text;
}

} // namespace

std::span<const LoadingTip> LoadingTips()
{
    return kTips;
}

// Draws from the wanted tips that are not recent, else from the other ones. With kTips, category 1
// and an empty history, tips 6 and 7 come first, then three draws from category 0 until the older
// of the two leaves the history. The result points into tips.
const LoadingTip* PickLoadingTip(LoadingTipHistory& history, std::span<const LoadingTip> tips,
                                 std::uint8_t wantedCategory, std::uint32_t random)
{
    if (tips.empty())
    {
        return nullptr;
    }
    // Unfilled slots hold 0, so searching beyond the valid count would make tip 0 look recent.
    const std::uint32_t valid = std::min<std::uint32_t>(history.valid, 4);
    const auto recent = [&](std::uint32_t index)
    {
        return std::find(history.recent.begin(), history.recent.begin() + valid, index) !=
               history.recent.begin() + valid;
    };
    std::vector<std::uint32_t> wanted;
    std::vector<std::uint32_t> others;
    for (std::uint32_t index = 0; index < tips.size(); ++index)
    {
        if (recent(index))
        {
            continue;
        }
        (tips[index].category == wantedCategory ? wanted : others).push_back(index);
    }
    std::uint32_t chosen;
    if (!wanted.empty())
    {
        chosen = wanted[random % wanted.size()];
    }
    else if (!others.empty())
    {
        chosen = others[random % others.size()];
    }
    else
    {
        // Reached only when all tips are recent, which takes four tips or fewer; a repeat is then
        // accepted.
        chosen = random % static_cast<std::uint32_t>(tips.size());
    }
    history.recent[history.next % 4] = chosen;
    history.next = (history.next + 1) % 4;
    history.valid = std::min<std::uint32_t>(valid + 1, 4);
    return &tips[chosen];
}

std::string_view DefaultLoadingNoticeText()
{
    static const std::string text = BuildDefaultLoadingNotice();
    return text;
}

std::string_view ReleaseNoticeText()
{
    return kReleaseNotice;
}

std::u16string MaskedPasswordText(std::u16string_view password, bool shown)
{
    if (shown)
    {
        return std::u16string(password);
    }
    return std::u16string(password.size(), u'*');
}

// A 1920 by 1080 screen gives x 958 and y 900. The signed 64-bit casts come before the
// subtraction, so a height of 100 gives -80 instead of wrapping.
NoticeIconRectangle NoticeIconRect(std::uint32_t screenWidth, std::uint32_t screenHeight)
{
    return {static_cast<std::int64_t>(screenWidth / 2) - 2, static_cast<std::int64_t>(screenHeight) - 180, 33,
            33};
}

} // namespace native
