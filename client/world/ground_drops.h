#pragma once
// Items and gold on the ground of the current map: the table of drops the server announced
// (0x0401) and took away (0x0402), their short appear delay, landing sound and pulse, the draw
// list with the loot aids (grade class, quest wants, labels, up to 16 beams), the pick-up request
// (0x0205) with its reach, and the server's pick-up answers and gain notices turned into chat
// lines. Main thread only, except the parsers and the money rule, which the receive worker
// uses under the world state's mutex.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeDropAppeared = 0x0401;
inline constexpr std::uint16_t kOpcodeDropRemoved = 0x0402;
inline constexpr std::uint16_t kOpcodePickup = 0x0205;
inline constexpr std::uint16_t kOpcodeGainNotice = 0x0207;
inline constexpr std::uint8_t kGoldItemType = 26;
// UI sound slots of the audio engine.
inline constexpr std::int32_t kRareDropUiSound = 9;
inline constexpr std::int32_t kPickupUiSound = 5;
inline constexpr std::int32_t kPickupErrorUiSound = 6;

struct GroundDrop
{
    std::uint32_t id = 0;
    std::uint8_t appearStyle = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemIndex = 0;
    float x = 0, y = 0, z = 0;
    float appearDelay = 0;
    float alpha = 1.0f;
    bool alphaRising = false;

    bool positionValid() const;
    bool landed() const { return appearDelay <= 0.0f; }
    // True on the tick the delay runs out; a drop made with no delay never reports it.
    bool stepAppear(float dt);
    // The pulse between 0.3 and 1.0 at 2 per second; one marked item stays at 1.0.
    void stepBlink(float dt);
    std::uint16_t itemKey() const { return static_cast<std::uint16_t>(itemType << 8 | itemIndex); }
};

// 0x0401; missing bytes read as zero. The delay follows the style: 0.1, 1.0 and 2.0 s for 1-3.
GroundDrop ParseDropAppeared(const WorldPacket& packet);
// The ground under a drop sent at height 0, else 0.9 below the height sent.
float DropRestingHeight(float packetY, float groundHeight);
// Model slot 0-3 of an item type (3 is gold) and the UI sound slot of its landing.
std::int32_t DropModelIndex(std::uint8_t itemType);
std::int32_t DropLandingUiSound(std::uint8_t itemType);
// 0 common .. 3 top grade.
std::uint8_t ItemGradeClass(std::uint8_t grade);
std::uint32_t DropLabelColour(std::uint8_t gradeClass, bool wanted);

// What the drop list needs to know of an item definition. The name is the definition's own,
// valid while the lookup that gave it lives.
struct DropItemFacts
{
    std::uint8_t grade = 0;
    std::u16string_view name;
    std::uint8_t stackLimit = 0;
};
using DropItemLookup = std::function<std::optional<DropItemFacts>(std::uint16_t key)>;

struct DropLootAids
{
    bool smartLoot = true;
    bool labels = true;
    bool beams = true;
    bool sound = true;
};

struct DropDrawRecord
{
    std::uint32_t id = 0;
    std::int32_t modelSlot = 0;
    float x = 0, y = 0, z = 0;
    float alpha = 1.0f;
    std::uint8_t gradeClass = 0;
    bool wanted = false;
    bool beam = false;
    std::uint32_t labelColour = 0xFFFFFFFF;
    std::u16string label;
};

// The ids of the beam candidates (id, x, z) nearer than 40 units, nearest first (lower id on a
// tie), at most 16.
std::vector<std::uint32_t> NearestBeamDrops(std::vector<std::pair<std::uint32_t, std::array<float, 2>>> candidates,
                                            float playerX, float playerZ);

class GroundDropTable
{
  public:
    // A drop with an invalid position or an id already held is ignored. `groundHeight` gives
    // the map's ground at (x, z); none: 0.
    bool add(GroundDrop drop, const std::function<float(float, float)>& groundHeight);
    bool remove(std::uint32_t id);
    void clear();
    // One tick: the landing sounds' UI slots of the drops that landed, in id order, then one
    // rare-drop slot for each top-grade drop new since the last tick (with the aids on).
    std::vector<std::int32_t> update(float dt, const DropLootAids& aids, const DropItemLookup& items);
    const GroundDrop* find(std::uint32_t id) const;
    const std::map<std::uint32_t, GroundDrop>& drops() const { return drops_; }

  private:
    std::map<std::uint32_t, GroundDrop> drops_;
    std::vector<std::uint32_t> rareDropIds_;
};

// The landed drops in id order, with grade class, wants, colours, labels and beams as the aids
// allow. `wanted` holds the item keys the active quests need.
std::vector<DropDrawRecord> BuildDropDrawList(const GroundDropTable& table, const DropLootAids& aids,
                                              const DropItemLookup& items, const std::vector<std::uint16_t>& wanted,
                                              float playerX, float playerZ);

// Within 1.0 unit horizontally.
bool InPickupRange(const GroundDrop& drop, float x, float z);
// The nearest landed drop below 30 units horizontally; the lower id on a tie.
std::optional<std::uint32_t> NearestDrop(const GroundDropTable& table, float x, float z);
WorldPacket BuildPickupRequest(std::uint32_t dropId);

// One drop within reach, as automatic pick-up weighs it.
struct AutoLootCandidate
{
    std::uint32_t id = 0;
    std::uint8_t gradeClass = 0;
    bool wanted = false;
    bool gold = false;
    bool room = false;
};

// Automatic pick-up (AUTO_LOOT 1 or 2): at most one request per 300 ms, never the same drop
// twice within 5000 ms. Mode 2 takes gold and whatever fits; mode 1 only wanted or valuable
// (class 2 or 3) items that fit, never gold.
struct AutoLootState
{
    struct Entry
    {
        std::uint32_t id = 0;
        std::uint64_t time = 0;
        bool used = false;
    };
    std::array<Entry, 64> history{};
    std::size_t next = 0;
    std::uint64_t lastRequest = 0;
    bool requested = false;

    bool ready(std::uint8_t mode, bool busy, std::uint64_t nowMs) const;
    std::optional<std::uint32_t> choose(std::uint8_t mode, bool busy, const std::vector<AutoLootCandidate>& candidates,
                                        std::uint64_t nowMs);
    void reset() { *this = AutoLootState{}; }
};
// After the drop models load (world entry, each map transfer): the memory of recent picks is
// emptied, but the time of the last pick stays, so the 300 ms spacing holds across the change.
void ResetSlotTable64(AutoLootState& memory);

struct PickupReply
{
    bool success = false;
    std::uint8_t errorCode = 0;
    std::uint8_t result = 0;
    std::uint8_t detail = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemIndex = 0;
    std::uint8_t extra = 0;
    std::uint32_t goldAmount = 0;
};

PickupReply ParsePickupReply(const WorldPacket& packet);
// The money after a reply: raised by a gold pick-up, kept at the largest amount it can hold.
std::uint32_t PickupGoldGain(std::uint32_t money, const PickupReply& reply);

// A chat line of a message-table id with its placeholder texts, each replacing its first
// occurrence.
struct LootChatLine
{
    std::int32_t messageId = 0;
    std::uint8_t kind = 18;
    std::vector<std::pair<std::string, std::string>> substitutions;
    bool operator==(const LootChatLine&) const = default;
};

// The chat's colour tag around a text: "<<" then the byte length (3 digits), "c", the colour
// code (2 digits at least), then the text.
std::string ColourTagText(const std::string& text, std::uint16_t colourCode);
// The decimal text with a comma between groups of three digits; a minus sign stays in front.
std::string GroupedDecimalText(std::int64_t value);
std::string InsertThousandsSeparators(const std::string& digits);

// The answer's line (a failure's message or the gold or item picked up) and its sound slot.
struct PickupResult
{
    std::optional<std::int32_t> sound;
    std::optional<LootChatLine> line;
};
PickupResult ShowPickupResult(const PickupReply& reply, const DropItemLookup& items);

// 0x0B08 (party) and 0x0C14 (raid): a member picked up an item.
struct MemberLootNotice
{
    std::uint32_t memberId = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemIndex = 0;
    bool raid = false;
    bool operator==(const MemberLootNotice&) const = default;
};
MemberLootNotice ParseMemberLoot(const WorldPacket& packet);
// Message 61 with the member's name and the coloured item name; none for an unknown item.
std::optional<LootChatLine> BuildMemberLootLine(const MemberLootNotice& notice, const std::string& memberName,
                                                const DropItemLookup& items);

// 0x0207: two amounts.
std::pair<std::int32_t, std::int32_t> ParseGainNotice(const WorldPacket& packet);
std::vector<LootChatLine> BuildGainNotices(std::int32_t first, std::int32_t second);

} // namespace native
