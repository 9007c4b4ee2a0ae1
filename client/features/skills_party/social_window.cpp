/*
 * Turns guild and community data into the rows, counts and rights of a five-tab window, and turns
 * mouse and keyboard input into outcomes for the caller to carry out. One window state is shared
 * by it all: the refresh rebuilds the rows, and the input handlers read those rows, the selection
 * and the three editing flags. Handlers change only this state and never the guild or community
 * models, so sorting, adding or promoting leaves as a command in the returned outcome. Buttons act
 * on release, while tabs, rows, fields and the scroll bar act on press. A separate part builds the
 * guild name labels for the player and nearby characters, with a cache that skips the work while
 * its inputs are unchanged.
 */
#include "client/features/skills_party/social_window.h"

#include "client/foundation/game_text.h"
#include "client/ui/hud/guild_services.h"
#include "client/ui/hud/party_mini_bar.h"

#include <algorithm>
#include <cstdlib>

namespace native
{
namespace
{

// Member presence: 1 online, 3 counted as online (away), 2 offline.
std::int32_t MemberPresence(std::uint8_t status)
{
    // The result is a display value, not the status itself: only results above zero count as
    // online, so an unknown status (-1) is left out of that count just as offline (0) is.
    switch (status)
    {
    case 1: return 3;
    case 3: return 1;
    case 2: return 0;
    default: return -1;
    }
}

std::uint8_t ClassEmblem(std::uint8_t characterClass)
{
    // Wraps the class into 1 to 6: class 0 gives 1, class 5 gives 6, class 6 gives 1 again and
    // class 13 gives 2.
    return static_cast<std::uint8_t>(characterClass % 6 + 1);
}

SocialWindowRow PersonRow(std::uint32_t id, const std::string& name, std::uint8_t characterClass,
                          const SocialWindowSources& sources)
{
    SocialWindowRow row;
    row.id = id;
    row.name = GameTextToWide(name);
    row.emblem = ClassEmblem(characterClass);
    if (sources.className)
        row.className = sources.className(characterClass);
    // An empty own name must match no row, or a nameless entry would pass for the player. The
    // comparison is on the bare name, so callers may add a suffix only after this function
    // returns.
    row.isPlayer = !sources.ownName.empty() && row.name == sources.ownName;
    return row;
}

bool Typing(const SocialWindowState& s)
{
    return s.nameInputFocused || s.editingMemo || s.editingNotice;
}

// The order notice, memo, name decides which text gets the typing when more than one flag is set.
// EditLimit tests the flags in the same order; the two must agree or a text would be held to
// another field's limit.
std::u16string* EditedText(SocialWindowState& s)
{
    if (s.editingNotice)
        return &s.noticeEditText;
    if (s.editingMemo)
        return &s.memoEditText;
    if (s.nameInputFocused)
        return &s.typedName;
    return nullptr;
}

std::size_t EditLimit(const SocialWindowState& s)
{
    // The memo limit depends on the tab, since tab 4 holds blocked players. Limits are bytes of
    // game text, not UTF-16 units.
    const std::size_t memo = s.tab == 4 ? kBlockedMemoBytes : kSocialMemoBytes;
    return s.editingNotice ? kGuildNoticeBytes : s.editingMemo ? memo : kSocialNameBytes;
}

// The longest start of the text that fits the byte limit in game text.
std::u16string FitBytes(std::u16string text, std::size_t limit)
{
    // Measures the converted text after each cut, because one UTF-16 unit need not be one byte in
    // game text.
    while (!text.empty() && WideToGameText(text).size() > limit)
        text.pop_back();
    return text;
}

bool ValidRow(const SocialWindowState& s, std::int32_t row)
{
    return row >= 0 && static_cast<std::size_t>(row) < s.rows.size();
}

} // namespace

// Rebuilds the rows for the current tab from the sources. When the guild or community source is
// null, its counts and flags keep their earlier values, but the rows are emptied all the same.
void RefreshSocialWindow(SocialWindowState& s, const SocialWindowSources& sources)
{
    // Remember who was chosen: the lists may have changed order since the last frame.
    std::optional<std::pair<std::uint32_t, std::u16string>> chosen;
    if (ValidRow(s, s.selectedRow))
        chosen.emplace(s.rows[static_cast<std::size_t>(s.selectedRow)].id,
                       s.rows[static_cast<std::size_t>(s.selectedRow)].name);
    s.rows.clear();
    s.ownLevel = sources.ownLevel;
    std::int32_t sortKey = 0;
    if (const GuildModel* guild = sources.guild)
    {
        // Either a known guild name or a known rank is enough to count as being in a guild.
        s.hasGuild = guild->ownGuildName.has_value() || guild->ownRank != kNoGuildRank;
        s.guildName = guild->ownGuildName ? GameTextToWide(*guild->ownGuildName) : std::u16string();
        // A missing rank becomes 0, which fails both rank tests below and so grants no rights.
        s.ownRank = guild->ownRank != kNoGuildRank ? guild->ownRank : 0;
        s.canManage = s.ownRank == 1 || s.ownRank == 2;
        // Only the guild master writes the notice; the sub-masters manage members alone.
        s.canEditNotice = s.ownRank == 1;
        s.guildCount = static_cast<std::int32_t>(guild->members.size());
        s.onlineGuildCount = static_cast<std::int32_t>(std::count_if(
            guild->members.begin(), guild->members.end(), [](const GuildMember& m) { return MemberPresence(m.status) > 0; }));
        s.applicantCount = static_cast<std::int32_t>(guild->applicants.size());
        s.guildNotice.clear();
        // The notice stands in the own guild's profile (kept by guild number, and in the list).
        if (guild->ownGuildName)
        {
            for (const GuildProfile& profile : guild->profileList)
                if (profile.guildName == *guild->ownGuildName)
                    s.guildNotice = GameTextToWide(profile.notice);
            // This pass runs second, so a profile kept by number overrides a matching one from the
            // list.
            for (const auto& [number, profile] : guild->profiles)
                if (profile.guildName == *guild->ownGuildName)
                    s.guildNotice = GameTextToWide(profile.notice);
        }
        if (s.tab == 0)
        {
            sortKey = guild->memberSortKey;
            for (const GuildMember& m : guild->members)
            {
                SocialWindowRow row = PersonRow(m.id, m.name, m.characterClass, sources);
                // The suffix goes on after PersonRow has compared the bare name. It also becomes
                // part of the name used to find the selection again, so a change in ascension
                // level drops the selection.
                if (const auto ascended = sources.ascensionLevels.find(m.id);
                    ascended != sources.ascensionLevels.end() && ascended->second != 0)
                    row.name += u" (" + RomanNumeral(ascended->second) + u")";
                row.level = m.level;
                row.guildRank = m.rank;
                row.presence = MemberPresence(m.status);
                s.rows.push_back(std::move(row));
            }
        }
        else if (s.tab == 1)
        {
            sortKey = guild->applicantSortKey;
            for (const GuildApplicant& a : guild->applicants)
            {
                SocialWindowRow row = PersonRow(a.id, a.name, a.characterClass, sources);
                row.level = a.level;
                s.rows.push_back(std::move(row));
            }
        }
    }
    if (const CommunityLists* community = sources.community)
    {
        s.friendCount = static_cast<std::int32_t>(community->friends.size());
        s.onlineFriendCount = static_cast<std::int32_t>(std::count_if(
            community->friends.begin(), community->friends.end(), [](const Friend& f) { return f.online == 1; }));
        s.partyFinderCount = static_cast<std::int32_t>(community->partySeekers.size());
        s.blockedCount = static_cast<std::int32_t>(community->blocked.size());
        if (s.tab == 2)
        {
            sortKey = community->friendSortKey;
            for (const Friend& f : community->friends)
            {
                SocialWindowRow row = PersonRow(f.id, f.name, f.characterClass, sources);
                row.presence = f.online == 1 ? 3 : 0;
                row.memo = GameTextToWide(f.memo);
                row.memoApplies = true;
                s.rows.push_back(std::move(row));
            }
        }
        else if (s.tab == 3)
        {
            sortKey = community->seekerSortKey;
            for (const PartySeeker& p : community->partySeekers)
            {
                // Seekers all get id 0, so on this tab only the name tells rows apart when the
                // selection is restored.
                SocialWindowRow row = PersonRow(0, p.name, p.characterClass, sources);
                row.level = p.level;
                // The distance counts the same in both directions: own level 50 gives 7 for a
                // seeker of level 43 and also for one of level 57.
                row.levelGap = std::abs(sources.ownLevel - static_cast<std::int32_t>(p.level));
                s.rows.push_back(std::move(row));
            }
        }
        else if (s.tab == 4)
        {
            sortKey = community->blockedSortKey;
            for (const BlockedPlayer& b : community->blocked)
            {
                // No class is taken from a blocked entry, so class 0 is passed and the class name
                // it yields is cleared again below.
                SocialWindowRow row = PersonRow(b.id, b.name, 0, sources);
                row.className.clear();
                row.emblem = 1;
                row.memo = GameTextToWide(b.memo);
                row.memoApplies = true;
                s.rows.push_back(std::move(row));
            }
        }
    }
    // Sort keys start at 1 and columns at 0: key 3 marks column 2, and key 0 gives -1, no column.
    // The rows keep the order of the model's list; nothing is sorted here.
    s.sortColumn = sortKey - 1;
    s.selectedRow = -1;
    // Id and name must both match. If the chosen entry has gone, the selection stays at -1.
    if (chosen)
        for (std::size_t i = 0; i < s.rows.size(); ++i)
            if (s.rows[i].name == chosen->second && s.rows[i].id == chosen->first)
                s.selectedRow = static_cast<std::int32_t>(i);
    // A memo edit belongs to the selected row, so it can't outlive the selection.
    if (s.selectedRow < 0)
        s.editingMemo = false;
    // Done last, once the new rows are in place, because the list may have become shorter than the
    // old scroll position.
    s.scroll = static_cast<float>(SocialWindow::clampScroll(s, s.scroll));
}

SocialToggle ToggleSocialWindow(SocialWindowState& s, std::uint16_t map, std::int32_t width, std::int32_t height)
{
    // Action 1 closes the window, 2 refuses and leaves the state untouched, and anything else
    // opens it.
    switch (SocialWindowToggleAction(s.open, map))
    {
    case 1:
        s.open = false;
        s.editingNotice = false;
        return SocialToggle::Closed;
    case 2:
        return SocialToggle::Refused;
    default:
        break;
    }
    // It opens on the guild: its members, or its applicants when they were last shown.
    s.open = true;
    s.tab = s.applicantsView ? 1 : 0;
    s.selectedRow = -1;
    s.scroll = 0;
    s.editingNotice = false;
    s.editingMemo = false;
    s.nameInputFocused = false;
    s.pressedAction = 0;
    s.draggingWindow = s.draggingThumb = false;
    // Centred only the first time. Later openings reuse the kept position, which is still clamped
    // below because the interface size may have changed since.
    if (!s.placed)
    {
        s.x = (width - kSocialWindowWidth) / 2;
        s.y = (height - kSocialWindowHeight) / 2;
        s.placed = true;
    }
    const auto [x, y] = SocialWindow::clampPosition(s.x, s.y, width, height);
    s.x = x;
    s.y = y;
    return SocialToggle::Opened;
}

// Handles a press. Anything inside the window is taken, even on a disabled control, so that only
// presses outside go on to whatever lies beneath.
SocialOutcome SocialWindowMouseDown(SocialWindowState& s, std::int32_t x, std::int32_t y)
{
    SocialOutcome out;
    const SocialHit hit = SocialWindow::hitTest(s, x, y);
    if (hit.kind == kSocialOutside)
        return out;
    out.taken = true;
    s.pressedAction = 0;
    // Pressing away from an open name or memo field asks the caller to finish that edit. This
    // comes before the enabled test, so a disabled control raises the flag too. The notice editor
    // is not part of it.
    if ((s.nameInputFocused || s.editingMemo) && hit.kind != kSocialNameInput && hit.kind != kSocialEditMemo &&
        hit.kind != kSocialSaveMemo)
        out.submitFirst = true;
    if (!hit.enabled)
        return out;
    switch (hit.kind)
    {
    case kSocialTitleBar:
    case kSocialBody:
        // The window manager drags the window by its header and body, before the press gets here.
        break;
    case kSocialTab:
        if (hit.index != s.tab)
        {
            out.sound = true;
            s.tab = static_cast<std::uint8_t>(hit.index);
            // Only the two guild tabs update this memory, so the window can reopen on members or
            // applicants after a visit to other tabs.
            if (s.tab <= 1)
                s.applicantsView = s.tab == 1;
            s.scroll = 0;
            s.editingNotice = false;
            s.editingMemo = false;
            s.selectedRow = -1;
            // The old rows belong to the previous tab. Emptying them keeps a press from selecting
            // one before the next refresh fills in the new list.
            s.rows.clear();
        }
        break;
    case kSocialColumnHeader:
        out.sound = true;
        out.command = SocialCommand::SortPage;
        out.argument = hit.index;
        break;
    case kSocialOnlineOnly:
        s.onlineOnly = !s.onlineOnly;
        s.scroll = 0;
        break;
    case kSocialListRow:
        // The player's own row can't be selected, so row commands never point at the player
        // through a press.
        if (ValidRow(s, hit.index) && !s.rows[static_cast<std::size_t>(hit.index)].isPlayer)
        {
            out.sound = true;
            if (s.selectedRow != hit.index)
                s.editingMemo = false;
            s.selectedRow = hit.index;
        }
        break;
    case kSocialScrollPage:
        // The hit index scales a nine-row step: from scroll 12, index -1 asks for 3 and index 1
        // asks for 21, before clamping.
        s.scroll = static_cast<float>(SocialWindow::clampScroll(s, s.scroll + 9.0f * static_cast<float>(hit.index)));
        break;
    case kSocialScrollThumb:
        if (const std::optional<SocialThumb> thumb = SocialWindow::scrollThumb(s))
        {
            s.draggingThumb = true;
            // Keeps how far down the thumb it was grabbed, so it doesn't jump to the pointer on
            // the first move. With the window at y 100, the thumb at 150 within it and a press at
            // 260, this is 10.
            s.grabY = y - (s.y + thumb->y);
        }
        break;
    case kSocialNameInput:
        s.nameInputFocused = true;
        s.editingMemo = false;
        out.focusName = true;
        break;
    case kSocialEditMemo:
        if (ValidRow(s, s.selectedRow))
        {
            // Must be set before EditLimit is called below, which would otherwise return the limit
            // for names.
            s.editingMemo = true;
            s.nameInputFocused = false;
            s.memoEditText = FitBytes(s.rows[static_cast<std::size_t>(s.selectedRow)].memo, EditLimit(s));
            out.focusName = true;
        }
        break;
    case kSocialEditNotice:
        // The notice takes the typing alone.
        s.editingNotice = true;
        s.nameInputFocused = false;
        s.editingMemo = false;
        s.noticeEditText = FitBytes(s.guildNotice, kGuildNoticeBytes);
        out.focusName = true;
        break;
    default:
        // The remaining controls are only remembered here; SocialWindowMouseUp carries them out if
        // the release lands on the same one.
        s.pressedAction = hit.kind;
        s.pressedArgument = hit.index;
        break;
    }
    return out;
}

SocialOutcome SocialWindowMouseUp(SocialWindowState& s, std::int32_t x, std::int32_t y)
{
    SocialOutcome out;
    // A release that ends a drag is used up here and never counts as a click.
    if (s.draggingWindow || s.draggingThumb)
    {
        s.draggingWindow = s.draggingThumb = false;
        out.taken = true;
        return out;
    }
    const std::uint8_t pressed = s.pressedAction;
    s.pressedAction = 0;
    if (pressed == 0)
        return out;
    out.taken = true;
    const SocialHit hit = SocialWindow::hitTest(s, x, y);
    // Sliding off the button before release cancels it, and so does the button becoming disabled
    // in between. The release is still taken.
    if (hit.kind != pressed || !hit.enabled)
        return out;
    // Row commands refer to the selected row, which is -1 when nothing is selected.
    out.row = s.selectedRow;
    switch (pressed)
    {
    case kSocialClose:
        s.open = false;
        s.editingNotice = false;
        out.command = SocialCommand::Closed;
        break;
    case kSocialAddButton:
        s.nameInputFocused = false;
        out.command = SocialCommand::AddName;
        break;
    case kSocialPromote: out.command = SocialCommand::Promote; break;
    case kSocialDemote: out.command = SocialCommand::Demote; break;
    case kSocialExpel: out.command = SocialCommand::Expel; break;
    case kSocialAccept: out.command = SocialCommand::Accept; break;
    case kSocialRefuse: out.command = SocialCommand::Refuse; break;
    case kSocialWhisper: out.command = SocialCommand::Whisper; break;
    case kSocialInviteToParty: out.command = SocialCommand::InviteToParty; break;
    case kSocialRemoveFriend: out.command = SocialCommand::RemoveFriend; break;
    case kSocialRefresh: out.command = SocialCommand::RefreshFinder; break;
    case kSocialUnblock: out.command = SocialCommand::Unblock; break;
    // The memo flag stays set on purpose: EndSocialEdit returns the text only while it is set, and
    // clears it then.
    case kSocialSaveMemo: out.command = SocialCommand::SubmitEdit; break;
    case kSocialSaveNotice:
        s.editingNotice = false;
        out.command = SocialCommand::SaveNotice;
        break;
    // The typed notice is simply abandoned; the next edit starts again from the guild's current
    // notice.
    case kSocialCancel: s.editingNotice = false; break;
    default: break;
    }
    return out;
}

bool SocialWindowMouseMove(SocialWindowState& s, std::int32_t x, std::int32_t y, std::int32_t /*interfaceWidth*/,
                           std::int32_t /*interfaceHeight*/)
{
    s.mouseX = x;
    s.mouseY = y;
    if (s.draggingThumb)
    {
        // Undoes the grab offset to find where the thumb should now stand. With the window at y
        // 100 and a grab offset of 10, a pointer at 270 gives 270 - 100 - 130 - 10 = 30.
        s.scroll = static_cast<float>(
            SocialWindow::scrollForThumb(s, static_cast<float>(y - s.y - 130 - s.grabY)));
        return true;
    }
    return false;
}

bool SocialWindowWheel(SocialWindowState& s, std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (SocialWindow::hitTest(s, x, y).kind == kSocialOutside)
        return false;
    // The sign flips because a positive delta scrolls up: 120 gives -1 row and -240 gives 2.
    std::int32_t rows = delta / -120;
    // Fine-grained wheels send less than 120, which divides to 0. Such a step still moves one row,
    // so a delta of 30 gives -1.
    if (rows == 0 && delta != 0)
        rows = delta < 0 ? 1 : -1;
    s.scroll = static_cast<float>(SocialWindow::clampScroll(s, s.scroll + static_cast<float>(rows)));
    return true;
}

bool SocialWindowTyping(const SocialWindowState& s)
{
    // Closing the window can leave the name or memo flag set, so the open test is what stops a
    // hidden field from taking keys.
    return s.open && Typing(s);
}

SocialOutcome SocialWindowCharacter(SocialWindowState& s, char16_t unit)
{
    SocialOutcome out;
    std::u16string* text = SocialWindowTyping(s) ? EditedText(s) : nullptr;
    if (text == nullptr)
        return out;
    out.taken = true;
    // Control characters are taken but not inserted; Backspace, Enter and Escape do their work in
    // SocialWindowKey.
    if (unit < 0x20 || unit == 0x7F)
        return out;
    std::u16string longer = *text + unit;
    // The whole new text is measured in game text bytes. A character that would pass the limit is
    // dropped and the text stays as it was.
    if (WideToGameText(longer).size() <= EditLimit(s))
        *text = std::move(longer);
    return out;
}

// Handles editing keys while a field has the typing. Every key is reported as taken then, even one
// that does nothing, so that typing doesn't set off shortcuts elsewhere.
SocialOutcome SocialWindowKey(SocialWindowState& s, std::uint32_t virtualKey)
{
    SocialOutcome out;
    std::u16string* text = SocialWindowTyping(s) ? EditedText(s) : nullptr;
    if (text == nullptr)
        return out;
    out.taken = true;
    switch (virtualKey)
    {
    case 8: // Backspace
        if (!text->empty())
            text->pop_back();
        break;
    case 13: // Enter
        // Tested in the same order as EditedText, so Enter submits the text being typed. A name is
        // sent only from the friend or blocked tab and only when not empty; otherwise the field
        // keeps its focus. The memo flag is left for EndSocialEdit to clear.
        if (s.editingNotice)
        {
            s.editingNotice = false;
            out.command = SocialCommand::SaveNotice;
        }
        else if (s.editingMemo)
            out.command = SocialCommand::SubmitEdit;
        else if (!s.typedName.empty() && (s.tab == 2 || s.tab == 4))
        {
            s.nameInputFocused = false;
            out.command = SocialCommand::AddName;
        }
        break;
    case 27: // Escape leaves the editor, keeping what it was before
        s.editingNotice = false;
        s.editingMemo = false;
        s.nameInputFocused = false;
        break;
    default: break;
    }
    return out;
}

// Ends name and memo editing and hands back the memo text if a memo was open. An empty string
// means the memo was emptied, while no value means there was no memo to submit. The notice editor
// is left alone.
std::optional<std::u16string> EndSocialEdit(SocialWindowState& s)
{
    s.nameInputFocused = false;
    if (!s.editingMemo)
        return std::nullopt;
    s.editingMemo = false;
    return s.memoEditText;
}

std::size_t GuildNoticeQuoteCount(std::u16string_view notice)
{
    std::size_t quotes = 0;
    // Single and double quotes both count, so it's "ok" gives 3.
    for (const char16_t unit : notice)
        quotes += unit == u'"' || unit == u'\'' ? 1 : 0;
    return quotes;
}

// Builds the labels, own character first, then the others nearby. The caller owns the master cache
// and passes it in again each time, so a profile is searched once per character rather than on
// every build.
std::vector<GuildNameLabel> BuildGuildNameLabels(const GuildModel& guild, std::uint32_t ownId,
                                                 const std::string& ownName,
                                                 const std::map<std::uint32_t, std::string>& nearbyNames,
                                                 std::map<std::uint32_t, bool>& masterCache)
{
    // Entries last as long as the character stays near, and the own entry is always kept. A
    // remembered answer is reused until then.
    std::erase_if(masterCache, [&](const auto& entry)
                  { return entry.first != ownId && nearbyNames.count(entry.first) == 0; });
    std::vector<GuildNameLabel> labels;
    const auto label = [&](std::uint32_t id, const std::string& name, bool own)
    {
        bool master = false;
        // An unnamed character is not looked up or cached, so the search still happens once its
        // name is known.
        if (!name.empty())
        {
            const auto cached = masterCache.find(id);
            master = cached != masterCache.end() ? cached->second
                                                 : masterCache.emplace(id, guild.isProfileMaster(name)).first->second;
        }
        const auto named = guild.guildNames.find(id);
        // No guild name means no label, though the master answer above has already been cached by
        // then.
        if (named == guild.guildNames.end() || named->second.empty())
            return;
        labels.push_back({id, own, GameTextToWide(named->second),
                          master ? kGuildMasterLabelColour : kGuildMemberLabelColour});
    };
    label(ownId, ownName, true);
    for (const auto& [id, name] : nearbyNames)
        if (id != ownId)
            label(id, name, false);
    return labels;
}

// Rebuilds the labels only if the guild revision, nearby label revision, own id or own name has
// changed, and returns whether it did. Changes to the guild or nearby table show up here only
// through their revision numbers.
bool GuildNameLabelCache::refresh(const GuildModel& guild, std::uint32_t ownId, std::string_view ownName,
                                  const NearbyPlayerTable& nearby)
{
    // Names may come from fixed-size fields padded with zeros, so each is cut at the first one.
    // Without a zero, find returns npos and the whole name is kept.
    const auto field = [](std::string_view name) { return name.substr(0, name.find('\0')); };
    ownName = field(ownName);
    if (builtFrom_ && builtFrom_->guildRevision == guild.revision &&
        builtFrom_->nearbyRevision == nearby.labelRevision && builtFrom_->ownId == ownId &&
        builtFrom_->ownName == ownName)
        return false;
    // Stores the own name as a string of its own, since the view passed in may not outlive this
    // call and the next refresh compares against it.
    builtFrom_ = Inputs{guild.revision, nearby.labelRevision, ownId, std::string(ownName)};
    // The names map is refilled in place: the same characters mostly stay near.
    std::erase_if(names_, [&](const auto& entry) { return !nearby.characters.contains(entry.first); });
    for (const auto& [id, player] : nearby.characters)
        names_[id].assign(field(player.name));
    labels_ = BuildGuildNameLabels(guild, ownId, builtFrom_->ownName, names_, masterCache_);
    return true;
}

} // namespace native

