#pragma once
// The community window's behaviour: its rows made from the guild and the community lists, its
// opening from the menu bar, and the mouse, wheel and typing on the controls of
// ListSocialWindowButtons. What a control asks of the server comes back as a command, which
// the application turns into the request (the window itself sends nothing).

#include "client/features/skills_party/social_window_layout.h"
#include "client/world/community_lists.h"
#include "client/world/guild_model.h"
#include "client/world/nearby_players.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// Text limits of the editors in bytes of game text: a memo as the server keeps it, the notice.
inline constexpr std::size_t kSocialMemoBytes = 50;        // on the Friends page
inline constexpr std::size_t kBlockedMemoBytes = 49;       // on the Blocked page
inline constexpr std::size_t kGuildNoticeBytes = 62;
inline constexpr std::size_t kSocialNameBytes = 20;

struct SocialWindowSources
{
    const GuildModel* guild = nullptr;
    const CommunityLists* community = nullptr;
    std::u16string ownName;
    std::int32_t ownLevel = 0;
    std::function<std::u16string(std::uint8_t characterClass)> className;
    // The characters' Ascension levels the world knows (a member's shows after its name).
    std::map<std::uint32_t, std::uint16_t> ascensionLevels;
};

// Fills the state's rows, counts, guild facts and sort column for its page; the selection
// follows the chosen person when the lists change order.
void RefreshSocialWindow(SocialWindowState& state, const SocialWindowSources& sources);

enum class SocialToggle : std::uint8_t
{
    Opened,
    Closed,
    Refused, // maps 100 to 120 have no community window
};
// The "Social" button and its key: opening resets the page state and keeps the window inside
// the interface.
SocialToggle ToggleSocialWindow(SocialWindowState& state, std::uint16_t map, std::int32_t interfaceWidth,
                                std::int32_t interfaceHeight);

// What a control asks of the application.
enum class SocialCommand : std::uint8_t
{
    None,
    Closed,          // submits a pending edit
    SubmitEdit,      // the name field's or the memo's typing is done
    SortPage,        // argument: the sort column
    AddName,         // friends: add the typed name; blocked: block it
    Promote,
    Demote,
    Expel,
    Accept,
    Refuse,
    Whisper,
    InviteToParty,
    RemoveFriend,
    RefreshFinder,
    Unblock,
    SaveNotice,
};

struct SocialOutcome
{
    bool taken = false;       // the press or release was the window's
    bool sound = false;       // UI sound 0 (a page, a sort column, a row)
    bool submitFirst = false; // a pending edit is submitted before the press acts
    bool focusName = false;   // the chat's input line closes; the window's field takes the typing
    SocialCommand command = SocialCommand::None;
    std::int32_t argument = 0;
    std::int32_t row = -1;    // the chosen row for commands on a person
};

// Points in interface pixels.
SocialOutcome SocialWindowMouseDown(SocialWindowState& state, std::int32_t x, std::int32_t y);
SocialOutcome SocialWindowMouseUp(SocialWindowState& state, std::int32_t x, std::int32_t y);
// Moves a dragged window or thumb; true while one is dragged.
bool SocialWindowMouseMove(SocialWindowState& state, std::int32_t x, std::int32_t y, std::int32_t interfaceWidth,
                           std::int32_t interfaceHeight);
// True when the wheel turned over the window.
bool SocialWindowWheel(SocialWindowState& state, std::int32_t x, std::int32_t y, std::int32_t delta);

// Typing while the name field, the memo or the notice editor is active; Enter asks for the
// submit (SaveNotice while the notice is edited), Escape leaves the editor.
bool SocialWindowTyping(const SocialWindowState& state);
SocialOutcome SocialWindowCharacter(SocialWindowState& state, char16_t unit);
SocialOutcome SocialWindowKey(SocialWindowState& state, std::uint32_t virtualKey);

// Ends the name field's focus and the memo editor; the memo text to send when the memo
// editor was open.
std::optional<std::u16string> EndSocialEdit(SocialWindowState& state);

// A guild notice may hold no double quote or apostrophe: how many it holds (each refused with
// message 5040; a notice holding any is not sent).
std::size_t GuildNoticeQuoteCount(std::u16string_view notice);
inline constexpr std::uint32_t kGuildNoticeQuoteMessage = 5040;

// A guild name shown over a character: a guild master's in its own colour.
struct GuildNameLabel
{
    std::uint32_t id = 0;
    bool own = false;
    std::u16string guildName;
    std::uint32_t colour = 0; // ARGB
};
inline constexpr std::uint32_t kGuildMasterLabelColour = 0xFFE0AFFA;
inline constexpr std::uint32_t kGuildMemberLabelColour = 0xFFE4E4E4;

// The labels of the local character and then of the nearby characters in id order (names as game
// text, empty while unknown), for those the guild-name map gives a guild. Whether a character is
// a guild master (its name is a guild's master name) is cached by id; the cache forgets the
// characters that left, the local one excepted.
std::vector<GuildNameLabel> BuildGuildNameLabels(const GuildModel& guild, std::uint32_t ownId,
                                                 const std::string& ownName,
                                                 const std::map<std::uint32_t, std::string>& nearbyNames,
                                                 std::map<std::uint32_t, bool>& masterCache);

// The guild name labels kept from frame to frame: built again (as BuildGuildNameLabels builds
// them, the nearby characters' names taken up to their first NUL) only when the guild's
// revision, the nearby table's label revision or the own id or name changed. Called with the
// world state's mutex held.
class GuildNameLabelCache
{
  public:
    // True when the labels were built anew.
    bool refresh(const GuildModel& guild, std::uint32_t ownId, std::string_view ownName,
                 const NearbyPlayerTable& nearby);
    const std::vector<GuildNameLabel>& labels() const { return labels_; }

  private:
    struct Inputs
    {
        std::uint64_t guildRevision = 0;
        std::uint64_t nearbyRevision = 0;
        std::uint32_t ownId = 0;
        std::string ownName;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> builtFrom_;
    std::map<std::uint32_t, std::string> names_;
    std::map<std::uint32_t, bool> masterCache_;
    std::vector<GuildNameLabel> labels_;
};

} // namespace native
