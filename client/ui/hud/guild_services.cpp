/*
 * Keeps the per-level attributes of guild services and derives from them what two windows show and
 * allow. The table starts from built-in defaults and can be overwritten by a binary block, while
 * the guild's own levels are copied into a GuildServiceStatus. ReadGuildServiceLevels has to run
 * before ComputeServiceMaintenance, which looks entries up by the keys it fills in, and the row
 * builders then compare against the availableMerit left in the status. Lookups go through
 * FindServiceAttribute, whose level clamping decides what its callers must check themselves. The
 * rest is stateless: request packets, hit tests, text formatting and small decision codes.
 */
#include "client/ui/hud/guild_services.h"

#include "client/net/authoritative_inventory.h"

#include <algorithm>
#include <string>

namespace native
{
namespace
{

// The position is the service index, and kServiceNames runs in the same order, so both must change
// together. Index 3 holds key 6 and index 6 holds key 3, the two keys with six levels.
constexpr std::array<std::uint16_t, kServiceIndexCount> kServiceKeys{2, 257, 513, 6, 769, 0, 3, 1025};
constexpr std::array<std::uint16_t, kServiceIndexCount> kServiceNames{5160, 5155, 5156, 5165, 5157, 5167, 5161, 5158};

bool InRect(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    // The far edges count as inside, so a rectangle 22 wide accepts 23 pixel columns and stacked
    // rows overlap on their shared line.
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

// Little-endian reads that say whether the field fitted.
class BlockReader
{
  public:
    explicit BlockReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Clamped to the end so that at_ never passes the size; the unsigned subtraction in read would
    // otherwise wrap to a huge count.
    void skip(std::size_t n) { at_ = std::min(bytes_.size(), at_ + n); }
    template <typename T> bool read(T& out)
    {
        // A failed read leaves both out and at_ as they were, so a caller has to stop at the first
        // false: a narrower field could still fit in the bytes left.
        if (bytes_.size() - at_ < sizeof(T))
            return false;
        std::uint64_t value = 0;
        // The lowest byte comes first: E8 03 gives 0xE8 | 0x03 << 8 = 1000.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
        out = static_cast<T>(value);
        at_ += sizeof(T);
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Highest level of a known key, used to clamp lookups. HighestServiceLevel states the same limits
// by index and the default table's level counts are one larger, so the three must be kept in step.
std::optional<std::int32_t> LevelLimit(std::uint16_t key)
{
    switch (key)
    {
    case 3:
    case 6:
        return 5;
    case 0:
    case 2:
    case 257:
    case 513:
    case 769:
    case 1025:
        return 3;
    default:
        return std::nullopt;
    }
}

} // namespace

// Expands one row per key into one entry per level, in the row order below. The level counts
// 4+4+4+4+6+4+6+4 make 36, which is kServiceAttributeCount; a smaller sum would leave blank
// entries at the end and a larger one would write past the array.
ServiceAttributeTable InitDefaultAttributeTable()
{
    struct KeyDefaults
    {
        std::uint16_t key;
        // A count, not the highest level: 4 produces levels 0 to 3.
        std::uint8_t levels;
        std::uint8_t ranking;
        // Sized for the six-level keys. Rows with four levels leave zeros in the last two places,
        // which the loop does not reach.
        std::array<std::uint8_t, 6> effect1;
        std::array<std::uint16_t, 6> price;
        std::array<std::uint16_t, 6> fee;
        std::uint16_t icon;
        std::uint16_t description;
    };
    static constexpr std::array<KeyDefaults, 8> kDefaults{{
        {2, 4, 30, {100, 100, 100, 100}, {0, 1000, 1500, 2000}, {0, 200, 500, 800}, 24, 8011},
        {257, 4, 30, {5, 10, 15, 20}, {0, 100, 200, 500}, {0, 0, 0, 0}, 19, 8012},
        {513, 4, 30, {5, 10, 15, 20}, {0, 100, 200, 500}, {0, 0, 0, 0}, 53, 8013},
        {769, 4, 30, {5, 10, 15, 20}, {0, 150, 200, 400}, {0, 0, 0, 0}, 247, 8014},
        {6, 6, 30, {0, 0, 0, 0, 0, 0}, {0, 200, 500, 1000, 2000, 5000}, {0, 100, 200, 500, 800, 1000}, 248, 8015},
        {0, 4, 6, {1, 2, 5, 10}, {0, 100, 200, 500}, {0, 0, 0, 0}, 178, 8016},
        {3, 6, 14, {1, 2, 5, 10, 10, 10}, {0, 500, 1000, 2000, 10000, 15000}, {0, 100, 200, 500, 800, 1500}, 233, 8017},
        {1025, 4, 6, {10, 20, 30, 40}, {0, 2000, 5000, 10000}, {0, 50, 200, 500}, 192, 8018},
    }};
    // Key 3 alone has second and third effects, so they are kept apart, indexed by level: level 5
    // gets 2 and 90.
    static constexpr std::array<std::uint8_t, 6> kKey3Effect2{0, 0, 1, 1, 2, 2};
    static constexpr std::array<std::uint8_t, 6> kKey3Effect3{10, 20, 30, 40, 50, 90};
    ServiceAttributeTable table;
    std::size_t at = 0;
    for (const KeyDefaults& d : kDefaults)
        for (std::uint8_t level = 0; level < d.levels; ++level)
        {
            ServiceAttribute& e = table.entries[at++];
            e.key = d.key;
            e.level = level;
            e.requiredRanking = d.ranking;
            e.effect1 = d.effect1[level];
            e.effect2 = d.key == 3 ? kKey3Effect2[level] : 0;
            e.effect3 = d.key == 3 ? kKey3Effect3[level] : 0;
            e.price = d.price[level];
            e.fee = d.fee[level];
            e.icon = d.icon;
            e.description = d.description;
        }
    return table;
}

// Overwrites entries by position, keys included, so the block sets the table's order. A full block
// takes 12 header bytes, 36 entries of 15 bytes and 24 extras of 4 bytes, 648 in total; bytes
// beyond that are ignored.
ServiceBlockHeader ParseServiceAttributeTable(ServiceAttributeTable& table, std::span<const std::uint8_t> block)
{
    ServiceBlockHeader header;
    if (block.size() < 4)
        return header;
    BlockReader reader(block);
    reader.skip(4);
    std::uint32_t value = 0;
    if (!reader.read(value))
        return header;
    header.first = value;
    // A block of 8 to 11 bytes returns here with first set and baseFee empty.
    if (!reader.read(value))
        return header;
    header.baseFee = value;
    for (ServiceAttribute& e : table.entries)
    {
        // The sequence of reads is the byte layout, and || stops at the first field that does not
        // fit. Because the key comes last, an entry cut short keeps its old key next to the new
        // leading fields.
        if (!reader.read(e.effect1) || !reader.read(e.level) || !reader.read(e.effect2) || !reader.read(e.effect3) ||
            !reader.read(e.requiredRanking) || !reader.read(e.icon) || !reader.read(e.description) ||
            !reader.read(e.price) || !reader.read(e.fee) || !reader.read(e.key))
            return header;
    }
    for (std::uint32_t& extra : table.extras)
        if (!reader.read(extra))
            return header;
    return header;
}

std::optional<ServiceAttribute> FindServiceAttribute(const ServiceAttributeTable& table, std::uint16_t key,
                                                     std::int32_t level)
{
    // Asking for one level above the highest returns the highest entry again, not nothing: key 2
    // at level 4 finds level 3. Callers that need a real next level must therefore compare with
    // HighestServiceLevel. An unknown key keeps the level as given.
    if (const std::optional<std::int32_t> limit = LevelLimit(key))
        level = std::min(level, *limit);
    for (const ServiceAttribute& e : table.entries)
        if (e.key == key && e.level == level)
            return e;
    return std::nullopt;
}

// An index out of range gives 0, which is also the key at index 5, so the result cannot tell a bad
// index from the hidden service.
std::uint16_t ServiceKeyOfIndex(std::size_t index)
{
    return index < kServiceKeys.size() ? kServiceKeys[index] : 0;
}

// Indexes 3 and 6 are the places of keys 6 and 3 in kServiceKeys; reordering that array means
// changing this test too.
std::uint8_t HighestServiceLevel(std::size_t index)
{
    return index == 3 || index == 6 ? 5 : 3;
}

std::uint16_t ServiceNameMessage(std::size_t index)
{
    return index < kServiceNames.size() ? kServiceNames[index] : 0;
}

// Window rows leave out the hidden index 5, so rows 0 to 4 map to themselves and rows 5 and 6
// become 6 and 7.
std::size_t ServiceRowToIndex(std::size_t row)
{
    return row > 4 ? row + 1 : row;
}

// Gives each index its key even when the guild's list lacks it, with level 0, so later lookups
// still find the first entry. If a key is listed twice, the first one counts.
void ReadGuildServiceLevels(GuildServiceStatus& status, std::span<const GuildServiceLevel> guildLevels)
{
    for (std::size_t index = 0; index < kServiceIndexCount; ++index)
    {
        const std::uint16_t key = kServiceKeys[index];
        const auto found = std::find_if(guildLevels.begin(), guildLevels.end(),
                                        [&](const GuildServiceLevel& l) { return l.key == key; });
        status.levels[index] = found != guildLevels.end() ? *found : GuildServiceLevel{key, 0, 0};
    }
}

// Adds the fees of the held levels to the base fee and stores the sum and the Merit left after it.
// Modes other than 1 and 3 leave both status fields unchanged.
void ComputeServiceMaintenance(GuildServiceStatus& status, const ServiceAttributeTable& table, std::int32_t baseFee,
                               std::uint32_t guildMerit)
{
    if (status.mode != 1 && status.mode != 3)
        return;
    // A zero or negative base fee falls back to 2000, which also keeps the cast to unsigned from
    // wrapping.
    std::uint32_t fee = baseFee > 0 ? static_cast<std::uint32_t>(baseFee) : 2000;
    for (std::size_t index = 0; index < kServiceIndexCount; ++index)
    {
        if (index == kHiddenServiceIndex)
            continue;
        const GuildServiceLevel& held = status.levels[index];
        const std::optional<ServiceAttribute> current = FindServiceAttribute(table, held.key, held.level);
        if (!current)
            continue;
        // The offers page needs a next entry as well. A known key at its highest level passes,
        // since the lookup clamps back to the entry it holds.
        if (status.mode == 1 && !FindServiceAttribute(table, held.key, held.level + 1))
            continue;
        fee += current->fee;
    }
    // Stops at 0, because the unsigned difference would wrap when the guild has less than the fee.
    status.availableMerit = guildMerit >= fee ? guildMerit - fee : 0;
    status.maintenanceFee = fee;
}

std::optional<ServiceAttribute> NextServiceLevelIfAffordable(const GuildServiceStatus& status,
                                                             const ServiceAttributeTable& table, std::size_t index)
{
    if (index >= kServiceIndexCount || index == kHiddenServiceIndex)
        return std::nullopt;
    const GuildServiceLevel& held = status.levels[index];
    const std::optional<ServiceAttribute> next = FindServiceAttribute(table, held.key, held.level + 1);
    // The comparison with HighestServiceLevel is needed because next is still found at the top
    // level. Rankings are better when smaller: a requirement of 14 admits 14 and refuses 15.
    if (!next || held.level >= HighestServiceLevel(index) || next->fee > status.availableMerit ||
        next->requiredRanking < status.guildRanking)
        return std::nullopt;
    return next;
}

// Describes the next level and reports each condition as its own flag, so a row that cannot be
// bought can still be shown with the failing conditions. At the highest level next equals the held
// entry, and canRaise is what tells them apart.
std::optional<OfferedServiceRow> MakeOfferedServiceRow(const GuildServiceStatus& status,
                                                       const ServiceAttributeTable& table, std::size_t index)
{
    if (index >= kServiceIndexCount || index == kHiddenServiceIndex)
        return std::nullopt;
    const GuildServiceLevel& held = status.levels[index];
    const std::optional<ServiceAttribute> next = FindServiceAttribute(table, held.key, held.level + 1);
    const std::optional<ServiceAttribute> current = FindServiceAttribute(table, held.key, held.level);
    if (!next || !current)
        return std::nullopt;
    OfferedServiceRow row;
    row.nameMessage = ServiceNameMessage(index);
    row.canRaise = held.level < HighestServiceLevel(index);
    row.affordable = next->price <= status.availableMerit;
    row.ranked = next->requiredRanking >= status.guildRanking;
    // Stored levels start at 0 and shown ones at 1, so a service held at level 0 offers number 2.
    row.levelNumber = next->level + 1;
    row.icon = next->icon;
    row.requiredRanking = next->requiredRanking;
    row.price = next->price;
    return row;
}

// Same conditions as the offered row but for the held entry, so it compares the fee and not the
// price.
std::optional<CurrentServiceRow> MakeCurrentServiceRow(const GuildServiceStatus& status,
                                                       const ServiceAttributeTable& table, std::size_t index)
{
    if (index >= kServiceIndexCount || index == kHiddenServiceIndex)
        return std::nullopt;
    const GuildServiceLevel& held = status.levels[index];
    const std::optional<ServiceAttribute> current = FindServiceAttribute(table, held.key, held.level);
    if (!current)
        return std::nullopt;
    CurrentServiceRow row;
    row.nameMessage = ServiceNameMessage(index);
    row.feeOk = current->fee <= status.availableMerit;
    row.ranked = current->requiredRanking >= status.guildRanking;
    row.levelNumber = held.level + 1;
    row.icon = current->icon;
    row.requiredRanking = current->requiredRanking;
    row.fee = current->fee;
    return row;
}

std::optional<std::uint16_t> CurrentServiceDescription(const GuildServiceStatus& status,
                                                       const ServiceAttributeTable& table, std::size_t index)
{
    // Checks the range alone: unlike the row builders, this accepts the hidden index.
    if (index >= kServiceIndexCount)
        return std::nullopt;
    const GuildServiceLevel& held = status.levels[index];
    if (const std::optional<ServiceAttribute> entry = FindServiceAttribute(table, held.key, held.level))
        return entry->description;
    return std::nullopt;
}

bool IsGuildManagerRank(std::optional<std::uint8_t> memberRank)
{
    // A member without a rank is refused before the value is read.
    return memberRank && (*memberRank == 1 || *memberRank == 2);
}

std::uint8_t GuildShopServiceValue(std::uint8_t mapRank, std::span<const GuildServiceLevel> guildLevels,
                                   const ServiceAttributeTable& table)
{
    if (mapRank != 1)
        return 0;
    // A guild without key 2 in its list is treated as level 0, so it gets that level's effect and
    // not 0.
    std::int32_t level = 0;
    for (const GuildServiceLevel& l : guildLevels)
        if (l.key == 2)
        {
            level = l.level;
            break;
        }
    const std::optional<ServiceAttribute> entry = FindServiceAttribute(table, 2, level);
    return entry ? entry->effect1 : 0;
}

WorldPacket MakeGuildMeritRequest()
{
    return {0x0D23, {}};
}

WorldPacket MakeServiceUpgradeRequest(std::uint16_t key, std::uint8_t level)
{
    // The key goes low byte first: 1025 is 0x0401 and is sent as 01 04, followed by the level.
    return {0x0D25, {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8), level}};
}

namespace
{
WorldPacket IdRequest(std::uint16_t opcode, std::uint32_t id)
{
    // Four bytes, lowest first, the same order BlockReader uses for incoming fields.
    return {opcode,
            {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16),
             static_cast<std::uint8_t>(id >> 24)}};
}
} // namespace

WorldPacket MakeHousePurchaseRequest(std::uint32_t npcId)
{
    return IdRequest(0x0D34, npcId);
}

WorldPacket MakeHouseMeritRequest(std::uint32_t npcId)
{
    return IdRequest(0x0D35, npcId);
}

std::uint32_t ConditionColour(bool met)
{
    return met ? kConditionMet : kConditionFailed;
}

ServiceIconCell IconCellUv(std::uint16_t icon)
{
    // The icon number counts cells row by row in a 16 by 16 grid. Icon 24 is column 8, row 1, so u
    // starts at 0.5 and v at 0.0625. The integer division must happen before the cast to float.
    const float u = static_cast<float>(icon % 16) / 16.0f, v = static_cast<float>(icon / 16) / 16.0f;
    return {u, u + 1.0f / 16.0f, v, v + 1.0f / 16.0f};
}

std::array<std::int32_t, 2> ClampServiceWindowOrigin(std::int32_t x, std::int32_t y, std::int32_t width,
                                                     std::int32_t height)
{
    // The far edge is tested first and wins: in a view narrower than the window the origin becomes
    // negative, so the right side stays visible and the left is cut off.
    return {x + kServiceWindowWidth > width ? width - kServiceWindowWidth : std::max(x, 0),
            y + kServiceWindowHeight > height ? height - kServiceWindowHeight : std::max(y, 0)};
}

std::vector<std::size_t> ServiceInfoRowsAt(std::int32_t rx, std::int32_t ry)
{
    std::vector<std::size_t> rows;
    // The loop does not stop at the first hit, because rows share an edge: row 0 spans y 85 to 128
    // and row 1 starts at 128, so that line yields both.
    for (std::size_t r = 0; r < 7; ++r)
        if (InRect(rx, ry, 270, 85 + 43 * static_cast<std::int32_t>(r), 295, 43))
            rows.push_back(r);
    return rows;
}

bool PointInServiceRowButton(std::size_t row, std::int32_t rx, std::int32_t ry)
{
    return InRect(rx, ry, 513, 86 + 43 * static_cast<std::int32_t>(row), 22, 22);
}

bool PointInServiceWindow(std::int32_t rx, std::int32_t ry)
{
    return InRect(rx, ry, 0, 0, kServiceWindowWidth, kServiceWindowHeight);
}

std::array<std::int32_t, 4> GuildHouseRowRect(std::size_t row)
{
    // Same pitch and size as the rows in ServiceInfoRowsAt, but 11 pixels higher.
    return {270, 74 + 43 * static_cast<std::int32_t>(row), 295, 43};
}

std::vector<std::size_t> GuildHouseServiceRowsAt(std::int32_t rx, std::int32_t ry)
{
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < 7; ++r)
    {
        const auto rect = GuildHouseRowRect(r);
        if (InRect(rx, ry, rect[0], rect[1], rect[2], rect[3]))
            rows.push_back(r);
    }
    return rows;
}

std::array<std::int32_t, 4> GuildHouseButtonRect(std::size_t button)
{
    static constexpr std::array<std::array<std::int32_t, 4>, 10> kButtons{{{140, 289, 90, 27},
                                                                           {26, 327, 90, 27},
                                                                           {26, 289, 90, 27},
                                                                           {140, 327, 90, 27},
                                                                           {269, 60, 25, 29},
                                                                           {296, 60, 115, 29},
                                                                           {412, 60, 61, 29},
                                                                           {474, 60, 100, 29},
                                                                           {371, 387, 90, 27},
                                                                           {555, 12, 22, 22}}};
    return button < kButtons.size() ? kButtons[button] : std::array<std::int32_t, 4>{};
}

bool PointInGuildHouseButton(std::size_t button, std::int32_t rx, std::int32_t ry)
{
    // Needed because an unknown button gets an all-zero rectangle, which would still contain the
    // point (0, 0) with edges included.
    if (button >= 10)
        return false;
    const auto r = GuildHouseButtonRect(button);
    return InRect(rx, ry, r[0], r[1], r[2], r[3]);
}

std::int32_t GuildHousePurchaseStep(bool yes, bool purchaseMode, bool hasItem, bool noticeShown)
{
    // The order of the tests is the priority: purchase mode wins over the item, and the notice
    // matters only when neither applies.
    if (!yes)
        return 0;
    if (purchaseMode)
        return 1;
    if (hasItem)
        return 2;
    return noticeShown ? 0 : 3;
}

bool HasHousePaymentItem(const AuthoritativeInventory& inventory)
{
    // Starts at 1 to leave out group 0. An item type can remain in an empty cell, hence the
    // occupied test.
    for (std::size_t group = 1; group <= 5; ++group)
        for (const InventoryItem& item : inventory.groups[group])
            if (item.occupied && item.type == 43)
                return true;
    return false;
}

bool IsGuildRanked(std::uint8_t ranking, std::uint8_t rankedCount)
{
    return ranking <= rankedCount;
}

std::u16string GroupedMerit(std::int64_t value)
{
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::u16string out;
    if (value < 0)
        out.push_back(u'-');
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes where the digits left form whole groups of three: 1234567 gets one before
        // index 1 and index 4. The i != 0 test keeps 123456 from starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out.push_back(u',');
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return out;
}

std::u16string ReplaceValuePlaceholder(std::u16string text, std::int32_t value)
{
    const std::string number = std::to_string(value);
    const std::u16string wide(number.begin(), number.end());
    // The search resumes after the inserted number, so each replacement moves on even when the
    // text changes length.
    for (std::size_t at = text.find(u"<v>"); at != std::u16string::npos; at = text.find(u"<v>", at + wide.size()))
        text.replace(at, 3, wide);
    return text;
}

void ClearTextInput(std::u16string& text, bool& changed)
{
    // Must look before clearing. The flag is only ever raised here, so a change noted earlier by
    // the caller survives.
    if (!text.empty())
        changed = true;
    text.clear();
}

std::int32_t SocialWindowToggleAction(bool open, std::uint16_t mapId)
{
    // Tested before the map, so an open window can still be closed on maps 100 to 120.
    if (open)
        return 1;
    return mapId >= 100 && mapId <= 120 ? 2 : 0;
}

} // namespace native
