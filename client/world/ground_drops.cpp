/*
 * Carries ground drops from server packets to the table, the draw list and the pick-up traffic.
 * ParseDropAppeared turns a frame into a GroundDrop, GroundDropTable::add checks and places it,
 * and update counts down its delay; the draw list and the nearest-drop search skip it until it has
 * landed. For pick-up, AutoLootState chooses an id, BuildPickupRequest packs it, and the parsed
 * reply feeds both the money rule and the chat line. Item facts come through a lookup the caller
 * passes, which may be empty or not know a key.
 */
#include "client/world/ground_drops.h"

#include "client/foundation/game_text.h"
#include "client/world/world_payloads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace native
{
namespace
{

constexpr float kDropPositionBound = 1'000'000.0f;
constexpr float kPickupReach = 1.0f;
constexpr float kNearestDropBound = 30.0f;
constexpr float kBeamDistanceSquared = 1600.0f;
constexpr std::size_t kMostBeams = 16;

// This set and the one in DropTypeOfSlotTwo do not overlap, and neither holds 26, the gold type,
// so the order in which callers test them does not change the result.
bool DropTypeOfSlotOne(std::uint8_t t)
{
    return (t >= 22 && t <= 24) || t == 30 || t == 37 || t == 39 || t == 40 || (t >= 96 && t <= 98) || t == 171 ||
           t == 177;
}

bool DropTypeOfSlotTwo(std::uint8_t t)
{
    return t == 25 || (t >= 27 && t <= 29) || t == 38 || t == 41 || t == 43 || t == 44 || (t >= 78 && t <= 80) ||
           t == 94 || (t >= 99 && t <= 103);
}

float DropHorizontalDistance(const GroundDrop& drop, float x, float z)
{
    const float dx = drop.x - x;
    const float dz = drop.z - z;
    return std::sqrt(dx * dx + dz * dz);
}

std::string DropDecimal(std::uint64_t value)
{
    return std::to_string(value);
}

// Code 3 and unlisted codes have no message; ShowPickupResult also stays silent for 3 but plays
// the error sound for the others.
std::optional<std::int32_t> PickupFailureMessage(std::uint8_t code)
{
    switch (code)
    {
    case 0:
        return 202;
    case 1:
        return 406;
    case 2:
        return 407;
    case 4:
        return 408;
    case 5:
        return 467;
    default:
        return std::nullopt;
    }
}

} // namespace

bool GroundDrop::positionValid() const
{
    for (const float v : {x, y, z})
    {
        // NaN compares false with the bound, so isfinite is what refuses it. Exactly 1,000,000
        // still passes.
        if (!std::isfinite(v) || std::fabs(v) > kDropPositionBound)
        {
            return false;
        }
    }
    return true;
}

bool GroundDrop::stepAppear(float dt)
{
    if (!(appearDelay > 0.0f))
    {
        return false;
    }
    appearDelay -= dt;
    if (appearDelay <= 0.0f)
    {
        // The overshoot is dropped: a delay of 0.1 with a 0.25 s tick ends at exactly 0, and the
        // next call returns false above, so a landing is reported once.
        appearDelay = 0.0f;
        return true;
    }
    return false;
}

void GroundDrop::stepBlink(float dt)
{
    if (itemType == 44 && itemIndex == 246)
    {
        alpha = 1.0f;
        return;
    }
    // The pulse is clamped at its ends, not reflected: falling from 0.4, a 0.1 s tick gives 0.2,
    // which is set to 0.3, and the rise starts with the next tick.
    const float step = 2.0f * dt;
    if (alphaRising)
    {
        alpha += step;
        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            alphaRising = false;
        }
    }
    else
    {
        alpha -= step;
        if (alpha <= 0.3f)
        {
            alpha = 0.3f;
            alphaRising = true;
        }
    }
}

GroundDrop ParseDropAppeared(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    GroundDrop drop;
    drop.id = PayloadU32At(p, 0);
    drop.appearStyle = PayloadByteAt(p, 4);
    drop.itemType = PayloadByteAt(p, 5);
    drop.itemIndex = PayloadByteAt(p, 6);
    drop.x = PayloadFloatAt(p, 8);
    drop.y = PayloadFloatAt(p, 12);
    drop.z = PayloadFloatAt(p, 16);
    drop.appearDelay = drop.appearStyle == 1 ? 0.1f : drop.appearStyle == 2 ? 1.0f : drop.appearStyle == 3 ? 2.0f : 0.0f;
    return drop;
}

float DropRestingHeight(float packetY, float groundHeight)
{
    return packetY == 0.0f ? groundHeight : packetY - 0.9f;
}

std::int32_t DropModelIndex(std::uint8_t itemType)
{
    if (itemType == kGoldItemType)
        return 3;
    if (DropTypeOfSlotOne(itemType))
        return 1;
    if (DropTypeOfSlotTwo(itemType))
        return 2;
    return 0;
}

std::int32_t DropLandingUiSound(std::uint8_t itemType)
{
    if (itemType == kGoldItemType)
        return 4;
    return DropTypeOfSlotOne(itemType) || DropTypeOfSlotTwo(itemType) ? 3 : 2;
}

std::uint8_t ItemGradeClass(std::uint8_t grade)
{
    static constexpr std::uint8_t kClasses[] = {0, 0, 1, 1, 2, 2, 0, 3, 3, 0, 0};
    // A grade past the end of the table counts as class 0. A higher grade does not always mean a
    // higher class, so compare classes, not grades.
    return grade < std::size(kClasses) ? kClasses[grade] : 0;
}

std::uint32_t DropLabelColour(std::uint8_t gradeClass, bool wanted)
{
    // The order is the priority: classes 3 and 2 hide the wanted colour, while wanted hides class
    // 1.
    if (gradeClass == 3)
        return 0xFFFF00FF;
    if (gradeClass == 2)
        return 0xFFFFFF00;
    if (wanted)
        return 0xFF40FFD0;
    if (gradeClass == 1)
        return 0xFF0080FF;
    return 0xFFFFFFFF;
}

std::vector<std::uint32_t> NearestBeamDrops(std::vector<std::pair<std::uint32_t, std::array<float, 2>>> candidates,
                                            float playerX, float playerZ)
{
    std::vector<std::pair<float, std::uint32_t>> near;
    near.reserve(candidates.size());
    for (const auto& [id, xz] : candidates)
    {
        const float dx = xz[0] - playerX;
        const float dz = xz[1] - playerZ;
        const float squared = dx * dx + dz * dz;
        if (squared < kBeamDistanceSquared)
        {
            near.emplace_back(squared, id);
        }
    }
    std::sort(near.begin(), near.end());
    std::vector<std::uint32_t> ids;
    ids.reserve(std::min<std::size_t>(near.size(), kMostBeams));
    for (std::size_t i = 0; i < near.size() && i < kMostBeams; ++i)
    {
        ids.push_back(near[i].second);
    }
    return ids;
}

bool GroundDropTable::add(GroundDrop drop, const std::function<float(float, float)>& groundHeight)
{
    if (!drop.positionValid())
    {
        return false;
    }
    drop.y = DropRestingHeight(drop.y, groundHeight ? groundHeight(drop.x, drop.z) : 0.0f);
    // emplace leaves a held id untouched, so a repeated announcement neither moves a drop nor
    // restarts its delay.
    return drops_.emplace(drop.id, drop).second;
}

bool GroundDropTable::remove(std::uint32_t id)
{
    return drops_.erase(id) != 0;
}

void GroundDropTable::clear()
{
    drops_.clear();
    // Emptied too, or a top-grade drop that reuses an id after the clear could give no rare
    // notice.
    rareDropIds_.clear();
}

std::vector<std::int32_t> GroundDropTable::update(float dt, const DropLootAids& aids, const DropItemLookup& items)
{
    std::vector<std::int32_t> sounds;
    // The rare scan runs before the appear step, so a drop landing in this tick is first counted
    // on the next one. With smart loot off, rareDropIds_ keeps its last contents.
    if (aids.smartLoot)
    {
        std::vector<std::uint32_t> rare;
        for (const auto& [id, drop] : drops_)
        {
            if (!drop.landed() || !items)
                continue;
            const std::optional<DropItemFacts> facts = items(drop.itemKey());
            if (facts && ItemGradeClass(facts->grade) == 3)
                rare.push_back(id);
        }
        std::sort(rare.begin(), rare.end());
        rare.erase(std::unique(rare.begin(), rare.end()), rare.end());
        std::size_t fresh = 0;
        for (const std::uint32_t id : rare)
        {
            if (!std::binary_search(rareDropIds_.begin(), rareDropIds_.end(), id))
                ++fresh;
        }
        // Replaced even with sound off, so switching it on later does not announce drops already
        // seen. The list has to stay sorted for the binary search above.
        rareDropIds_ = std::move(rare);
        if (aids.sound)
            sounds.insert(sounds.end(), fresh, kRareDropUiSound);
    }
    for (auto& [id, drop] : drops_)
    {
        if (drop.stepAppear(dt))
        {
            sounds.push_back(DropLandingUiSound(drop.itemType));
        }
        if (drop.landed())
        {
            drop.stepBlink(dt);
        }
    }
    return sounds;
}

const GroundDrop* GroundDropTable::find(std::uint32_t id) const
{
    const auto found = drops_.find(id);
    return found == drops_.end() ? nullptr : &found->second;
}

std::vector<DropDrawRecord> BuildDropDrawList(const GroundDropTable& table, const DropLootAids& aids,
                                              const DropItemLookup& items, const std::vector<std::uint16_t>& wanted,
                                              float playerX, float playerZ)
{
    // Each list is given its room once, not grown drop by drop.
    std::vector<DropDrawRecord> records;
    records.reserve(table.drops().size());
    std::vector<std::pair<std::uint32_t, std::array<float, 2>>> beamCandidates;
    if (aids.smartLoot && aids.beams)
        beamCandidates.reserve(table.drops().size());
    for (const auto& [id, drop] : table.drops())
    {
        if (!drop.landed())
            continue;
        DropDrawRecord record;
        record.id = id;
        record.modelSlot = DropModelIndex(drop.itemType);
        record.x = drop.x;
        record.y = drop.y;
        record.z = drop.z;
        record.alpha = drop.alpha;
        if (aids.smartLoot)
        {
            // An unknown item gets class 0 and no label, but if a quest wants it, it still gets
            // the wanted colour and can get a beam.
            const std::optional<DropItemFacts> facts = items ? items(drop.itemKey()) : std::nullopt;
            record.gradeClass = facts ? ItemGradeClass(facts->grade) : 0;
            record.wanted = std::find(wanted.begin(), wanted.end(), drop.itemKey()) != wanted.end();
            record.labelColour = DropLabelColour(record.gradeClass, record.wanted);
            // The name is copied into the record, because the view is valid only while the lookup
            // lives.
            if (aids.labels && facts && (record.wanted || record.gradeClass >= 1))
                record.label = facts->name;
            if (aids.beams && (record.wanted || record.gradeClass >= 2))
                beamCandidates.push_back({id, {drop.x, drop.z}});
        }
        records.push_back(std::move(record));
    }
    // Beams need a second pass: which drops are the nearest 16 is known only once all candidates
    // are collected. With beams off the list is empty and each record gets false.
    const std::vector<std::uint32_t> beams = NearestBeamDrops(std::move(beamCandidates), playerX, playerZ);
    for (DropDrawRecord& record : records)
    {
        record.beam = std::find(beams.begin(), beams.end(), record.id) != beams.end();
    }
    return records;
}

bool InPickupRange(const GroundDrop& drop, float x, float z)
{
    // Exactly 1.0 still counts. Landing is not checked here, unlike in NearestDrop.
    return DropHorizontalDistance(drop, x, z) <= kPickupReach;
}

std::optional<std::uint32_t> NearestDrop(const GroundDropTable& table, float x, float z)
{
    std::optional<std::uint32_t> best;
    float nearest = kNearestDropBound;
    for (const auto& [id, drop] : table.drops())
    {
        if (!drop.landed())
            continue;
        const float d = DropHorizontalDistance(drop, x, z);
        // Strictly less does two jobs: a drop at exactly 30 is refused, and since the map runs in
        // id order, the lower id keeps a tie.
        if (d < nearest)
        {
            nearest = d;
            best = id;
        }
    }
    return best;
}

bool AutoLootState::ready(std::uint8_t mode, bool busy, std::uint64_t nowMs) const
{
    // The requested flag lets the first pick through at any clock value; without it, a lastRequest
    // of 0 would block a clock reading below 300.
    return (mode == 1 || mode == 2) && !busy && (!requested || nowMs - lastRequest >= 300);
}

// Takes the first candidate that passes, in the caller's order, not the most valuable one. The
// drop is remembered when chosen, before the server answers, so a refused pick also waits out the
// 5000 ms unless the memory is emptied.
std::optional<std::uint32_t> AutoLootState::choose(std::uint8_t mode, bool busy,
                                                   const std::vector<AutoLootCandidate>& candidates, std::uint64_t nowMs)
{
    if (!ready(mode, busy, nowMs))
        return std::nullopt;
    for (const AutoLootCandidate& c : candidates)
    {
        // Gold needs no bag room, so mode 2 takes it even when room is false; items need room in
        // both modes.
        const bool takes = mode == 2 ? (c.gold || c.room)
                                     : (!c.gold && c.room && (c.wanted || c.gradeClass == 2 || c.gradeClass == 3));
        if (!takes)
            continue;
        const bool recent = std::any_of(history.begin(), history.end(), [&](const Entry& e)
                                        { return e.used && e.id == c.id && nowMs - e.time < 5000; });
        if (recent)
            continue;
        // The ring does not forget too early: picks are at least 300 ms apart, so 5000 ms spans at
        // most 17 of them, well under the 64 entries.
        history[next] = {c.id, nowMs, true};
        next = (next + 1) % history.size();
        lastRequest = nowMs;
        requested = true;
        return c.id;
    }
    return std::nullopt;
}

void ResetSlotTable64(AutoLootState& memory)
{
    memory.history = {};
    memory.next = 0;
}

WorldPacket BuildPickupRequest(std::uint32_t dropId)
{
    WorldPacket packet;
    packet.opcode = kOpcodePickup;
    packet.payload = {static_cast<std::uint8_t>(dropId), static_cast<std::uint8_t>(dropId >> 8),
                      static_cast<std::uint8_t>(dropId >> 16), static_cast<std::uint8_t>(dropId >> 24)};
    return packet;
}

PickupReply ParsePickupReply(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    PickupReply reply;
    reply.result = PayloadByteAt(p, 0);
    reply.success = reply.result != 0;
    // Byte 0 decides how the rest is read: 0 makes byte 1 an error code, another value makes it
    // the detail, with the item after it. Fields that are not read keep their zero defaults.
    if (!reply.success)
    {
        reply.errorCode = PayloadByteAt(p, 1);
        return reply;
    }
    reply.detail = PayloadByteAt(p, 1);
    reply.itemType = PayloadByteAt(p, 2);
    reply.itemIndex = PayloadByteAt(p, 3);
    reply.extra = PayloadByteAt(p, 4);
    if (reply.itemType == kGoldItemType)
        reply.goldAmount = PayloadU32At(p, 5);
    return reply;
}

std::uint32_t PickupGoldGain(std::uint32_t money, const PickupReply& reply)
{
    if (!reply.success || reply.itemType != kGoldItemType)
        return money;
    // Gold beyond what the counter holds would wrap to a small amount.
    const std::uint64_t sum = static_cast<std::uint64_t>(money) + reply.goldAmount;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

std::string ColourTagText(const std::string& text, std::uint16_t colourCode)
{
    char tag[32];
    // The length counts bytes, so the text must already be in the game's encoding. Axe with code 4
    // gets 003 and 04; longer numbers are not cut and still fit the 32 bytes.
    std::snprintf(tag, sizeof tag, "<<%03uc%02u", static_cast<unsigned>(text.size()), static_cast<unsigned>(colourCode));
    return tag + text;
}

std::string InsertThousandsSeparators(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // (6 left) and at i = 4 (3 left). A sign would be counted as a digit.
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string GroupedDecimalText(std::int64_t value)
{
    // The sign stays outside the groups: -1234 is -1,234, not -,1,234 style.
    const bool negative = value < 0;
    // Adding 1 before negating avoids overflow for the smallest int64, whose positive does not
    // fit: -1234 becomes 1233, then 1234.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    return (negative ? "-" : "") + InsertThousandsSeparators(DropDecimal(magnitude));
}

PickupResult ShowPickupResult(const PickupReply& reply, const DropItemLookup& items)
{
    PickupResult result;
    if (!reply.success)
    {
        if (reply.errorCode != 3)
            result.sound = kPickupErrorUiSound;
        if (const std::optional<std::int32_t> message = PickupFailureMessage(reply.errorCode))
            result.line = LootChatLine{*message, 31, {}};
        return result;
    }
    result.sound = kPickupUiSound;
    if (reply.itemType == kGoldItemType)
    {
        result.line = LootChatLine{53, 18, {{"<b>", ColourTagText(GroupedDecimalText(reply.goldAmount), 0)}}};
        return result;
    }
    const std::optional<DropItemFacts> facts =
        items ? items(static_cast<std::uint16_t>(reply.itemType << 8 | reply.itemIndex)) : std::nullopt;
    // An item without facts still plays the pick-up sound but writes no line.
    if (facts)
    {
        result.line = LootChatLine{52, 18, {{"<i>", ColourTagText(WideToGameText(facts->name), facts->grade)}}};
    }
    return result;
}

MemberLootNotice ParseMemberLoot(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    return {PayloadU32At(p, 0), PayloadByteAt(p, 4), PayloadByteAt(p, 5), packet.opcode == 0x0C14};
}

std::optional<LootChatLine> BuildMemberLootLine(const MemberLootNotice& notice, const std::string& memberName,
                                                const DropItemLookup& items)
{
    const std::optional<DropItemFacts> facts =
        items ? items(static_cast<std::uint16_t>(notice.itemType << 8 | notice.itemIndex)) : std::nullopt;
    if (!facts)
        return std::nullopt;
    return LootChatLine{61, 18, {{"<p>", memberName}, {"<i>", ColourTagText(WideToGameText(facts->name), facts->grade)}}};
}

std::pair<std::int32_t, std::int32_t> ParseGainNotice(const WorldPacket& packet)
{
    const Payload& p = packet.payload;
    const auto first = static_cast<std::int32_t>(PayloadU32At(p, 0));
    // A payload of 4 bytes or fewer has no second amount, which then counts as 0.
    const auto second = p.size() > 4 ? static_cast<std::int32_t>(PayloadU32At(p, 4)) : 0;
    return {first, second};
}

std::vector<LootChatLine> BuildGainNotices(std::int32_t first, std::int32_t second)
{
    std::vector<LootChatLine> lines;
    // The appended 0 shows ten times the amount, so 1234 reads 12,340. A first of 0 takes the
    // other branch and shows 0; there the value is widened to 64 bits before negating, so the
    // smallest int32 does not overflow.
    if (first > 0)
        lines.push_back({50, 18, {{"<b>", InsertThousandsSeparators(DropDecimal(static_cast<std::uint64_t>(first)) + "0")}}});
    else
        lines.push_back({51, 18, {{"<v>", DropDecimal(static_cast<std::uint64_t>(-static_cast<std::int64_t>(first)))}}});
    if (second >= 1 && second <= 64999)
        lines.push_back({66, 18, {{"<b>", InsertThousandsSeparators(DropDecimal(static_cast<std::uint64_t>(second)) + "0")}}});
    return lines;
}

} // namespace native
