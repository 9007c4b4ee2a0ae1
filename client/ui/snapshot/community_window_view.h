#pragma once
// What the community window draws each frame: its page, the people of that page with their
// level, class, guild rank, presence and memo, the guild's name, notice and counts, the editors
// and the pointer. The social features fill it from the guild and the community lists and keep
// the window's own state (page, selection, scroll, typing) in it between frames.

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct SocialWindowRow
{
    std::uint32_t id = 0; // the server's number for the person; 0 where the list has none
    std::u16string name;
    std::u16string className;
    std::uint8_t emblem = 1;     // 1..6
    std::int32_t level = -1;     // -1 unknown
    std::int32_t guildRank = 0;  // 0 none, 1 guild master
    std::int32_t presence = -1;  // -1 unknown, 0 offline, 1..3 online states (3 plainly online)
    std::u16string memo;
    bool memoApplies = false;    // the page keeps memos (friends and blocked players)
    std::int32_t levelGap = -1;  // party finder: the distance to the own level
    bool isPlayer = false;       // the player's own row, which cannot be chosen
};

// Pages: 0 members, 1 applicants, 2 friends, 3 party finder, 4 blocked, 5 rank guide.
struct SocialWindowState
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::uint8_t tab = 0;
    bool applicantsView = false; // the guild's page opens on its applicants rather than its members
    bool hasGuild = false;
    std::u16string guildName;
    std::int32_t ownRank = 0;
    bool canManage = false;
    bool canEditNotice = false;
    std::int32_t guildCount = 0, onlineGuildCount = 0, applicantCount = 0, friendCount = 0, onlineFriendCount = 0,
                 partyFinderCount = 0, blockedCount = 0;
    std::u16string guildNotice;
    bool editingNotice = false;
    std::u16string noticeEditText;
    std::vector<SocialWindowRow> rows;
    std::int32_t selectedRow = -1;
    std::int32_t sortColumn = 0;
    bool onlineOnly = false;
    float scroll = 0.0f;
    std::u16string typedName;
    bool nameInputFocused = false;
    std::u16string memoEditText;
    bool editingMemo = false;
    std::int32_t ownLevel = 0;
    std::int32_t mouseX = -1, mouseY = -1; // interface pixels
    std::uint8_t pressedAction = 0;        // the control a press started on (0 none)
    std::int32_t pressedArgument = 0;
    // Drags in progress: the window (grab offset from its corner) or the scroll thumb.
    bool placed = false; // centred on its first opening
    bool draggingWindow = false;
    bool draggingThumb = false;
    std::int32_t grabX = 0, grabY = 0;
};

} // namespace native
