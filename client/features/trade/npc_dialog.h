#pragma once
// The NPC dialog window: the greeting form (title, name, greeting, the main and the quest
// button) and the option form of the item-service merchants (kinds 15, 16 and 20); the title
// and label tables, and the two reach tests of the approach. Input here only moves the
// window's own state and says which action a release asks for; the trade state runs it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kNpcDialogWidth = 250;
inline constexpr std::int32_t kNpcDialogHeight = 382;
inline constexpr std::int32_t kNpcDialogVisibleRows = 12;
inline constexpr std::uint32_t kNpcQuestButtonLabel = 5293;

using NpcPoint = std::array<float, 3>;

// Straight distance above 3.0: the dialog ends.
bool NpcOutOfReach(const NpcPoint& player, const NpcPoint& npc);
// Horizontal distance (x and z) at most 2.0: the approach has arrived.
bool NpcWithinReach(const NpcPoint& player, const NpcPoint& npc);

std::optional<std::uint32_t> NpcServiceTitleId(std::uint8_t type, std::uint8_t kind, std::uint16_t map);
// The service title shown under an NPC's name in the world: the text of its title number, empty
// when it has none (or the message table lacks the text).
std::u16string NpcServiceTitleText(const std::function<std::u16string(std::uint32_t)>& messages, std::uint8_t type,
                                   std::uint8_t kind, std::uint16_t map);
std::uint32_t NpcButtonLabelId(std::uint8_t type, std::uint16_t number);
std::uint32_t MerchantButtonLabelId(std::uint8_t kind);
// Rule 1 admits only side 0, rule 2 only side 1, any other rule everyone.
bool GatekeeperSideAllows(std::int32_t rule, std::uint8_t side);
bool IsSkillResetNpc(std::uint8_t type, std::uint16_t number);

struct NpcDialogOption
{
    std::uint16_t messageId = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t art = 0;
    std::uint8_t enabled = 0;
    char code = 0; // the action letter
    bool operator==(const NpcDialogOption&) const = default;
};

struct NpcDialogOptionForm
{
    std::optional<std::uint32_t> greetingId;
    std::vector<NpcDialogOption> options;
};
NpcDialogOptionForm NpcDialogOptionsForKind(std::uint8_t kind);

enum NpcDialogPart : std::int32_t
{
    kNpcDialogNoPart = 0,
    kNpcDialogClose = 1,
    kNpcDialogMain = 2,
    kNpcDialogQuest = 3,
    kNpcDialogOptionPart = 4,
    kNpcDialogScrollUp = 5,
    kNpcDialogScrollDown = 6,
    kNpcDialogThumb = 7,
    kNpcDialogDrag = 8,
};

struct NpcDialogWindow
{
    bool windowOpen = false;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t pressedPart = kNpcDialogNoPart;
    std::size_t pressedOption = 0;
    std::int32_t dragOffsetX = 0;
    std::int32_t dragOffsetY = 0;
    std::int32_t faceNumber = 0;
    std::u16string title;
    std::u16string npcName;
    std::u16string mainLabel;
    std::u16string questLabel;
    bool mainEnabled = false;
    bool questEnabled = false;
    std::vector<std::u16string> textLines; // the greeting wrapped to 200 pixels
    float scroll = 0.0f;
    std::vector<NpcDialogOption> options; // empty in the greeting form
    std::vector<std::u16string> optionLabels;

    std::int32_t lineCount() const { return static_cast<std::int32_t>(textLines.size()); }
    bool scrollLive() const { return lineCount() > kNpcDialogVisibleRows; }
    bool contains(std::int32_t x, std::int32_t y) const;
    // Empties the texts, the options and the selection (the window's part of the close).
    void clear();
};

// What a release asks of the trade state.
struct NpcDialogRelease
{
    bool consumed = false;
    std::int32_t part = kNpcDialogNoPart; // the part released on: close, main, quest or option
    char optionCode = 0;
};

// Press, release, move and wheel of an open dialog window; the cursor in interface pixels.
bool NpcDialogPress(NpcDialogWindow& window, std::int32_t x, std::int32_t y);
NpcDialogRelease NpcDialogReleaseAt(NpcDialogWindow& window, std::int32_t x, std::int32_t y);
void NpcDialogMove(NpcDialogWindow& window, std::int32_t x, std::int32_t y);
bool NpcDialogWheel(NpcDialogWindow& window, std::int32_t x, std::int32_t y, std::int32_t delta);
// The thumb's offset from the top of the scroll bar and its length (0 when not live).
std::pair<std::int32_t, std::int32_t> NpcDialogThumb(const NpcDialogWindow& window);

} // namespace native
