/*
 * Turns world and chat state into plain copies for the nameplates and the GM commands. The title
 * and tag builders walk the own character and then the nearby ones under the world's mutex;
 * ActorLabelCache compares a small set of inputs and calls those builders only when one differs.
 * The remaining functions gather speech bubbles, look up a name or a monster, and carry out a GM
 * action on the chat, the client's callbacks or the outgoing packet queue.
 */
#include "client/features/chat/actor_labels.h"

#include "client/features/chat/command_helpers.h"
#include "client/foundation/game_text.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{
namespace
{

// The title entries (kind 0) of the cosmetic catalogue; the catalogue's other kinds (ground
// auras, companions) never give a title.
struct TitleEntry
{
    std::uint16_t number;
    std::u16string_view text;
    std::uint32_t colour;
};
// Matched by number, not by index, so numbers may have gaps; 0 and 9 match no entry and give no
// label.
constexpr TitleEntry kTitleEntries[] = {
    {1, u"The Quillmere", 0xFFD4AF6A},
    {2, u"Reborn", 0xFFE8A0A0},
    {3, u"The Ascendant", 0xFFD88CFF},
};

// A monster's position as the server last placed it.
std::array<float, 3> LabelMonsterPosition(const NearbyEntity& monster)
{
    // The server's last placement; where a walk is heading is the move target.
    return {monster.spawnX, monster.spawnY.value_or(0), monster.spawnZ};
}

} // namespace

void AddTitleLabel(std::vector<ActorLabel>& labels, std::uint32_t actorId, bool own, std::uint16_t titleNumber)
{
    for (const TitleEntry& entry : kTitleEntries)
    {
        if (entry.number == titleNumber)
        {
            labels.push_back({actorId, own, std::u16string(entry.text), entry.colour});
            return;
        }
    }
}

// Only a colour of 0 as a whole picks the default. Any other value has its alpha forced to full:
// 0x00112233 becomes 0xFF112233, and black is reached with a nonzero alpha, as 0x01000000 becomes
// 0xFF000000.
std::uint32_t GmTagDrawnColour(std::uint32_t colour)
{
    return colour == 0 ? kChatGmPrefixColour : (colour | 0xFF000000u);
}

void AddTagLabel(std::vector<ActorLabel>& labels, std::uint32_t actorId, bool own, const PlayerGmTag& tag)
{
    labels.push_back({actorId, own, GameTextToWide(tag.text), GmTagDrawnColour(tag.colour)});
}

// With no NUL in the field the search ends at field.end(), so all 21 bytes are the name; nothing
// is read past the array.
std::string CharacterNameText(const std::array<char, 21>& field)
{
    return std::string(field.data(), std::find(field.begin(), field.end(), '\0') - field.begin());
}

std::vector<ActorLabel> BuildTitleList(const ChatContext& context)
{
    std::vector<ActorLabel> labels;
    if (context.world == nullptr)
    {
        return labels;
    }
    // Held over the whole walk so that the own entry and the nearby ones come from one state. The
    // labels own their text and can be used after the lock is gone.
    std::lock_guard lock(context.world->mutex);
    AddTitleLabel(labels, context.world->ownCharacterId, true, context.world->ownTitleNumber);
    for (const auto& [id, player] : context.world->nearbyCharacters.characters)
    {
        AddTitleLabel(labels, id, false, player.titleNumber);
    }
    return labels;
}

std::vector<ActorLabel> BuildGmTagList(const ChatContext& context)
{
    std::vector<ActorLabel> labels;
    if (context.world == nullptr)
    {
        return labels;
    }
    std::lock_guard lock(context.world->mutex);
    if (context.world->ownGmTag)
    {
        AddTagLabel(labels, context.world->ownCharacterId, true, *context.world->ownGmTag);
    }
    for (const auto& [id, player] : context.world->nearbyCharacters.characters)
    {
        if (player.gmTag)
        {
            AddTagLabel(labels, id, false, *player.gmTag);
        }
    }
    return labels;
}

// Collects the inputs under the mutex and releases it on return, because the builders lock the
// same mutex themselves. If the world changes between the two locks, the list is newer than its
// stored inputs; the next call sees them differ and builds again.
bool ActorLabelCache::current(List& list, const ChatContext& context)
{
    Inputs now;
    if (context.world != nullptr)
    {
        std::lock_guard lock(context.world->mutex);
        now.world = true;
        // Stands for all the nearby titles and tags at once, so the table must change this
        // revision whenever one of them changes.
        now.nearbyRevision = context.world->nearbyCharacters.labelRevision;
        now.ownId = context.world->ownCharacterId;
        now.ownTitle = context.world->ownTitleNumber;
        if (context.world->ownGmTag)
        {
            // Keeps a tag with empty text and colour 0 distinct from no tag.
            now.ownTagged = true;
            now.ownTagText = context.world->ownGmTag->text;
            now.ownTagColour = context.world->ownGmTag->colour;
        }
    }
    // builtFrom is empty before the first build and equals no inputs, so the first call builds
    // even without a world.
    if (list.builtFrom == now)
        return true;
    // Stored before the list is rebuilt: a caller that gets false must rebuild at once, or the
    // next call takes the old labels for current ones.
    list.builtFrom = std::move(now);
    return false;
}

// The reference is to the cache's own list, whose contents a later call may replace.
const std::vector<ActorLabel>& ActorLabelCache::titles(const ChatContext& context)
{
    if (!current(titles_, context))
        titles_.labels = BuildTitleList(context);
    return titles_.labels;
}

const std::vector<ActorLabel>& ActorLabelCache::gmTags(const ChatContext& context)
{
    if (!current(gmTags_, context))
        gmTags_.labels = BuildGmTagList(context);
    return gmTags_.labels;
}

std::vector<ActorBubble> BuildSpeechBubbleList(const ChatState& chat, const ChatContext& context,
                                               bool worldInterfaceActive)
{
    std::vector<ActorBubble> list;
    // An unset balloon option counts as on.
    if (!worldInterfaceActive || context.world == nullptr || !context.wordBalloons.value_or(true))
    {
        return list;
    }
    const std::uint32_t own = context.world->ownCharacterId;
    for (const auto& [id, bubble] : chat.bubbles.bubbles())
    {
        list.push_back({id, id == own, bubble.wide.of(bubble.text)});
    }
    return list;
}

std::optional<std::string> ActorNameById(const ChatContext& context, std::uint32_t id)
{
    if (context.world == nullptr)
    {
        return std::nullopt;
    }
    if (id == context.world->ownCharacterId)
    {
        // The own name comes from the context, not from the nearby table, and is cut to 21 bytes.
        // Before the character is loaded the answer is no name rather than an empty one.
        return context.ownLoaded ? std::optional<std::string>(context.ownName.substr(0, 21)) : std::nullopt;
    }
    std::lock_guard lock(context.world->mutex);
    return NearbyCharacterName(context.world->nearbyCharacters, id);
}

// Each kind reads at most one of flag and number; an unlisted kind does nothing, and so does one
// whose callback is empty.
void ApplyGmClientAction(ChatState& chat, const ChatContext& context, const GmClientEffects& effects,
                         const GmClientAction& action)
{
    switch (action.kind)
    {
    case 2:
        // Only the low byte is the level: 0x1234 gives 0x34, which is 52.
        if (effects.keepItemLevelPose)
            effects.keepItemLevelPose(static_cast<std::uint8_t>(action.number & 0xFF));
        break;
    case 3:
        // A toggle: the action's flag is ignored, and a second request undoes the first.
        chat.gmTacticsZoneView = !chat.gmTacticsZoneView;
        break;
    case 5:
        if (effects.cameraLimit)
            effects.cameraLimit(action.flag != 0);
        break;
    case 6:
        if (effects.fogStart)
            effects.fogStart(static_cast<float>(action.number));
        break;
    case 7:
        if (effects.fogEnd)
            effects.fogEnd(static_cast<float>(action.number));
        break;
    case 9:
        chat.gmCooldownReset = action.flag != 0;
        // Cleared on switching off as well as on, so no earlier timing carries over into the new
        // mode.
        chat.gmCooldownTimer.reset();
        break;
    case 10:
        if (context.resetSkillCooldowns)
            context.resetSkillCooldowns();
        break;
    case 13: {
        // Asked before the mutex is taken, so the callback may lock the world itself.
        const std::optional<std::array<float, 3>> own = context.ownPosition ? context.ownPosition() : std::nullopt;
        if (context.world == nullptr || !own)
            break;
        const float radius = static_cast<float>(action.number);
        std::lock_guard lock(context.world->mutex);
        for (const auto& [key, monster] : context.world->nearbyEntities.entities)
        {
            if (monster.kind != kEntityMonster)
                continue;
            const std::array<float, 3> at = LabelMonsterPosition(monster);
            const float dx = at[0] - (*own)[0], dy = at[1] - (*own)[1], dz = at[2] - (*own)[2];
            // Strictly inside: with radius 5 a monster 4.9 away is taken and one exactly 5 away is
            // not; a radius of 0 or less takes none.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < radius)
            {
                context.world->outgoingPackets.push_back(BuildMonsterKillRequest(monster.id));
            }
        }
        break;
    }
    default: break;
    }
}

// Returns a copy that stays valid after the lock is released. Without a world or a monster of that
// id, found stays false and the other fields keep their defaults; direction and turnDirection are
// not filled here.
GmMonsterRecord FindGmMonsterRecord(const ChatContext& context, std::uint32_t id)
{
    GmMonsterRecord record;
    if (context.world == nullptr)
    {
        return record;
    }
    std::lock_guard lock(context.world->mutex);
    const NearbyEntity* monster = context.world->nearbyEntities.find(kEntityMonster, id);
    if (monster == nullptr)
    {
        return record;
    }
    record.found = true;
    record.id = monster->id;
    record.type = monster->type;
    record.hitPoints = monster->hitPoints;
    // An unknown maximum reads as 0, so test it before dividing by it.
    record.maximumHitPoints = monster->maximumHitPoints.value_or(0);
    record.position = LabelMonsterPosition(*monster);
    // A destination may remain after the monster has stopped; it counts as a move target only
    // while the walk goes on.
    if (monster->hasDestination && !monster->stopped)
    {
        record.moveTarget = std::array<float, 3>{monster->destinationX, monster->destinationY.value_or(0),
                                                 monster->destinationZ};
    }
    record.action = monster->requestedMotion;
    record.dead = monster->dead;
    return record;
}

} // namespace native
