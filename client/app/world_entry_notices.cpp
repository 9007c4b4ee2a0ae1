// The world simulation update's small steps: level changes, the notices (invitation answers,
// the game clock, countdowns, event texts and the named-value list) and the weather, turned
// into chat lines, banners, sounds and client state.

#include "client/app/world_entry_flow.h"

#include "client/foundation/session_log.h"
#include "client/features/chat/chat_log.h"
#include "client/ui/front_end_flow.h"
#include "client/world/nearby_players.h"
#include "client/world/world_actors.h"
#include "client/world/world_payloads.h"
#include "client/world/world_state.h"

#include <deque>
#include <mutex>

namespace native
{
namespace
{

constexpr std::uint64_t kGameSecondMs = 1000;
constexpr int kFastMoveChatColour = 31;
constexpr std::uint32_t kLevelUpMessage = 217;
constexpr int kLevelUpChannel = 18;
constexpr int kBannerChannel = 23;
constexpr std::int32_t kLevelUpSound = 7;
constexpr std::uint8_t kWeatherRain = 1;
constexpr const char* kRainSound = "Rain.wav";

} // namespace

std::string LevelUpBannerText(std::uint16_t level)
{
    return "LEVEL UP - Lv " + std::to_string(level);
}

void WorldEntryFlow::applyLevelChanges()
{
    if (!worldState_)
        return;
    std::deque<LevelChange> changes;
    std::uint32_t ownId = 0;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        changes.swap(worldState_->levelChanges);
        ownId = worldState_->ownCharacterId;
    }
    for (const LevelChange& change : changes)
    {
        if (change.value != ownId)
            continue;
        // The level-up effect rises around the own character whichever frame told it.
        if (actors_)
            actors_->noteOwnLevelUp(change.level);
        if (change.flag)
            host_.playUiSound(kLevelUpSound, 1.0f);
        AddChatMessageWithSubstitutions(chat_, chatContext(), kLevelUpMessage, kLevelUpChannel,
                                        {{"<v>", std::to_string(change.level)}});
        chat_.log.pushAnnouncement(kBannerChannel, LevelUpBannerText(change.level), static_cast<std::uint32_t>(nowMs()));
        SessionLogPrintf("world: level up to %u", static_cast<unsigned>(change.level));
    }
}

void WorldEntryFlow::applyWeatherChanges(float frameTime)
{
    if (!worldState_)
        return;
    std::deque<WeatherChange> changes;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        changes.swap(worldState_->weatherChanges);
    }
    for (const WeatherChange& change : changes)
    {
        if (change.kind > 2)
            continue;
        weather_ = change;
        if (actors_)
            actors_->applyWeather(change);
        // Rain loops its sound; snow and clear skies fade it out.
        if (change.kind == kWeatherRain)
        {
            if (host_.startWeatherLoop(kRainSound))
                SessionLogPrintf("world: rain loop started");
        }
        else
        {
            host_.fadeOutWeatherLoop();
        }
    }
    if (weather_.kind == kWeatherRain)
        host_.stepWeatherFadeIn(frameTime);
}

void WorldEntryFlow::processWorldNotices()
{
    if (!worldState_)
        return;
    std::deque<WorldPacket> packets;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        packets.swap(worldState_->hudNoticePackets);
    }
    const std::uint64_t now = nowMs();
    for (const WorldPacket& packet : packets)
    {
        const Payload& p = packet.payload;
        switch (packet.opcode)
        {
        case 0x0228: AddChatMessageText(chat_, chatContext(), 862, 31, {}, {}); break;
        case 0x0229:
        {
            const std::uint32_t amount = PayloadU32At(p, 4);
            if (amount == 0)
                break;
            std::optional<std::string> name;
            {
                std::lock_guard<std::mutex> lock(worldState_->mutex);
                const std::uint32_t id = PayloadU32At(p, 0);
                name = id == worldState_->ownCharacterId ? std::optional<std::string>(worldState_->ownName)
                                                         : NearbyCharacterName(worldState_->nearbyCharacters, id);
            }
            if (name)
                AddChatMessageWithSubstitutions(chat_, chatContext(), 509, 1,
                                                {{"<t>", *name}, {"<v>", std::to_string(amount)}});
            break;
        }
        case 0x0404:
            gameClock_ = SplitGameTime(PayloadU32At(p, 0));
            SessionLogPrintf("clock: game time %u s", static_cast<unsigned>(gameClock_.seconds));
            break;
        case 0xB105:
            AddChatMessageWithSubstitutions(chat_, chatContext(), 840, 23,
                                            {{"<b>", FormatMinutesSeconds(PayloadU32At(p, 0))}});
            break;
        case 0xB106: ApplyNamedValueList(namedValues_, packet); break;
        case 0xF106:
        {
            const EventNotice notice = ReadEventNotice(packet);
            std::string text = notice.text;
            if (notice.messageNumber)
            {
                text = FindMessageText(frontEnd_.messages(), static_cast<std::uint32_t>(*notice.messageNumber));
                if (notice.value)
                {
                    const std::string value = std::to_string(*notice.value);
                    for (std::size_t at = text.find("<v>"); at != std::string::npos; at = text.find("<v>", at + value.size()))
                        text.replace(at, 3, value);
                }
            }
            AddChatMessageWithSubstitutions(chat_, chatContext(), 356, 23, {{"<b>", text}});
            break;
        }
        // 0x0223/0x0224 name a party member and wait for the party's member lists; 0x0F02 is
        // consumed; 0x110B waits for the NPC sound pools.
        default: break;
        }
    }
    // The warehouse's move notices, with the item's name.
    std::deque<WarehouseNotice> moves;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        moves.swap(worldState_->warehouse.notices);
    }
    const GuildStepHooks hooks = guildHooks();
    for (const WarehouseNotice& move : moves)
        if (std::optional<std::string> name = hooks.itemName(move.item))
            AddChatMessageWithSubstitutions(chat_, chatContext(), move.message, 18, {{"<i>", *name}});
    // The fast-movement answers.
    PostFastModeNotices(chat_, chatContext());
    // One game second per frame at most, once a second has passed.
    if (static_cast<std::uint32_t>(now - clockAdvancedMs_) > kGameSecondMs)
    {
        gameClock_ = SplitGameTime(gameClock_.seconds + 1);
        clockAdvancedMs_ = static_cast<std::uint32_t>(now);
    }
}

bool WorldEntryFlow::runFastMoveCommand(std::string_view line)
{
    const std::optional<bool> on = ParseFastMoveCommand(line);
    if (!on || !worldState_)
        return false;
    bool offered = false;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        offered = (worldState_->serverFeatureMask & kFastMoveFeatureBit) != 0;
        if (offered)
            worldState_->outgoingPackets.push_back(WorldPacket{kFastMoveRequest, {static_cast<std::uint8_t>(*on ? 1 : 0)}});
    }
    if (!offered)
        AddChatLine(chat_, chatContext(), kFastMoveChatColour, kFastMoveNeedsServerText);
    return true;
}

} // namespace native
