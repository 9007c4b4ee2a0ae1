// The world simulation update's small steps: level changes, the notices (invitation answers,
// the game clock, countdowns, event texts and the named-value list) and the weather, turned
// into chat lines, banners, sounds and client state.

#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"

#include "client/features/chat/chat_log.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/notice_frames.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/world/entity_effect_events.h"
#include "client/world/nearby_players.h"
#include "client/world/taken_queue.h"
#include "client/world/world_actors.h"
#include "client/world/world_payloads.h"
#include "client/world/world_state.h"

#include <cmath>
#include <utility>

#include <deque>
#include <mutex>

namespace native
{
namespace
{

// The check in processWorldNotices is strictly greater, so at exactly 1000 ms the clock still
// waits and at 1001 ms it moves on.
constexpr std::uint64_t kGameSecondMs = 1000;
constexpr int kFastMoveChatColour = 31;
constexpr std::uint32_t kLevelUpMessage = 217;
constexpr int kLevelUpChannel = 18;
constexpr int kBannerChannel = 23;
constexpr std::int32_t kLevelUpSound = 7;
constexpr std::uint8_t kWeatherRain = 1;
constexpr const char* kRainSound = "Rain.wav";
constexpr std::uint32_t kMemberPromptMessage = 818;
constexpr std::uint32_t kNpcSoundKeyBase = 0x80000000u;

} // namespace

std::string LevelUpBannerText(std::uint16_t level)
{
    return "LEVEL UP - Lv " + std::to_string(level);
}

// Goes over the taken entries twice. The first pass runs under the world state's lock and records
// what the scene is to show, as effect events or level marks. The second runs after the lock is
// released and gives the own character's changes their sound, chat line and banner.
void WorldEntryFlow::applyLevelChanges()
{
    if (!worldState_)
        return;
    // An optional, so that the queue can be taken inside the locked scope while its entries stay
    // readable after that scope ends.
    std::optional<TakenQueue<std::deque<LevelChange>>> taken;
    std::uint32_t ownId = 0;
    std::uint32_t refreshSounds = 0;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        WorldState& s = *worldState_;
        taken.emplace(takenQueues_.levelChanges, s.levelChanges);
        ownId = s.ownCharacterId;
        // Read and set to zero in one step under the lock, so each sound that is due plays once,
        // in the loop after the lock.
        refreshSounds = std::exchange(s.ownLevelSoundsDue, 0u);
        // A mark goes with its character: kept while it is the own one or stays nearby.
        std::erase_if(s.levelMarks, [&s](std::uint32_t id)
                      { return id != s.ownCharacterId && s.nearbyCharacters.characters.count(id) == 0; });
        for (const LevelChange& change : taken->entries())
        {
            // Only a character in the world shows it: an announced change at once, the other
            // at its next refresh.
            if (change.value != ownId && s.nearbyCharacters.characters.count(change.value) == 0)
                continue;
            if (change.flag)
            {
                QueueFromPeer(s.effectEvents, MakeLevelUpEffectEvent(change.value), kPeerRecordQueueBound,
                              "effectEvents");
                // The arguments shift with the format. For the own character the first is the
                // level and the second goes unread; for another it is the id, so character 501
                // reaching level 30 logs "level up of 501 to 30".
                SessionLogPrintf(change.value == ownId ? "effects: level up to %u" : "effects: level up of %u to %u",
                                 change.value == ownId ? static_cast<unsigned>(change.level) : change.value,
                                 static_cast<unsigned>(change.level));
            }
            else
            {
                s.levelMarks.insert(change.value);
            }
        }
    }
    for (std::uint32_t i = 0; i < refreshSounds; ++i)
        host_.playUiSound(kLevelUpSound, 1.0f);
    for (const LevelChange& change : taken->entries())
    {
        if (change.value != ownId)
            continue;
        // An unannounced own change makes no sound here; the sounds counted in ownLevelSoundsDue
        // have played in the loop above. The chat line and the banner follow in both cases.
        if (change.flag)
            host_.playUiSound(kLevelUpSound, 1.0f);
        AddChatMessageWithSubstitutions(chat_, chatContext(), kLevelUpMessage, kLevelUpChannel,
                                        {{"<v>", std::to_string(change.level)}});
        chat_.log.pushAnnouncement(kBannerChannel, LevelUpBannerText(change.level), static_cast<std::uint32_t>(nowMs()));
        SessionLogPrintf("world: level up to %u", static_cast<unsigned>(change.level));
    }
}

// Has work to do even when no change has come in, because the rain loop's ramp at the end needs
// the time of each frame. Changes apply in queue order, so rain followed by another kind in one
// batch ends with the other kind.
void WorldEntryFlow::applyWeatherChanges(float frameTime)
{
    if (!worldState_)
        return;
    std::optional<TakenQueue<std::deque<WeatherChange>>> taken;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        taken.emplace(takenQueues_.weatherChanges, worldState_->weatherChanges);
    }
    const std::deque<WeatherChange>& changes = taken->entries();
    for (const WeatherChange& change : changes)
    {
        // Kinds 0 to 2 are accepted. A higher one is skipped before it can replace weather_, so
        // the weather before it goes on.
        if (change.kind > 2)
            continue;
        // Kept past this call: the ramp below asks weather_, not this batch, whether it is
        // raining.
        weather_ = change;
        if (actors_)
            actors_->applyWeather(change);
        // Rain loops its sound, queued behind the map's ambient loop; snow and clear skies
        // retire it (a three-second fade-out).
        if (change.kind == kWeatherRain)
        {
            if (host_.queueAmbient(kRainSound))
                SessionLogPrintf("world: rain loop started");
        }
        else
        {
            host_.promoteAmbient();
        }
    }
    if (weather_.kind == kWeatherRain)
        host_.rampQueuedAmbient(frameTime);
}

// The order counts: sounds held back by the last update come first, then the new packets, then the
// prompt those packets may have asked for. The packet loop runs without the lock because several
// cases take it themselves, and a std::mutex must not be locked twice by one thread.
void WorldEntryFlow::processWorldNotices()
{
    if (!worldState_)
        return;
    // The list is emptied before the replay and the packets are replayed with mayWait false, so a
    // sound that came before its NPC's figure gets one more try and is then dropped.
    for (const WorldPacket& packet : std::exchange(npcSoundsWaiting_, {}))
        playNpcSound(packet, false);
    std::optional<TakenQueue<std::deque<WorldPacket>>> taken;
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        taken.emplace(takenQueues_.hudNotices, worldState_->hudNoticePackets);
    }
    const std::deque<WorldPacket>& packets = taken->entries();
    const std::uint64_t now = nowMs();
    for (const WorldPacket& packet : packets)
    {
        const Payload& p = packet.payload;
        switch (packet.opcode)
        {
        case 0x0228: AddChatMessageText(chat_, chatContext(), 862, 31, {}, {}); break;
        case 0x0229:
        {
            // The amount follows the four-byte id. Zero says nothing in the chat, so it ends the
            // case before the name is looked up.
            const std::uint32_t amount = PayloadU32At(p, 4);
            if (amount == 0)
                break;
            std::optional<std::string> name;
            {
                // The name is copied while the lock is held and the chat line is added after it is
                // released. When no name is found, no line appears.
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
                // A message number takes the place of the text the packet carried, and "<v>" is
                // filled in only for such a message.
                text = FindMessageText(frontEnd_.messages(), static_cast<std::uint32_t>(*notice.messageNumber));
                if (notice.value)
                {
                    const std::string value = std::to_string(*notice.value);
                    // Replaces each "<v>" and goes on searching behind the inserted digits: with
                    // the value 15, "<v> of <v>" becomes "15 of 15".
                    for (std::size_t at = text.find("<v>"); at != std::string::npos; at = text.find("<v>", at + value.size()))
                        text.replace(at, 3, value);
                }
            }
            AddChatMessageWithSubstitutions(chat_, chatContext(), 356, 23, {{"<b>", text}});
            break;
        }
        case 0x0223:
            if (std::optional<std::string> name = groupMemberName(PayloadU32At(p, 0)))
            {
                // Only remembered here; askMemberPrompt shows it after the packet loop. A second
                // request before the prompt is up overwrites the name, so the later one is asked.
                memberPromptName_ = std::move(*name);
                memberPromptPending_ = true;
            }
            break;
        case 0x0224:
            if (std::optional<std::string> name = groupMemberName(PayloadU32At(p, 0)))
                AddChatMessageWithSubstitutions(chat_, chatContext(), PayloadByteAt(p, 4) == 0 ? 819 : 820, 19,
                                                {{"<p>", *name}});
            break;
        case 0x110B: playNpcSound(packet); break;
        // 0x0F02 is consumed.
        default: break;
        }
    }
    askMemberPrompt();
    // The warehouse's move notices name their item: they join the item notices, which the NPC
    // services say in the chat with the item's name.
    {
        std::lock_guard<std::mutex> lock(worldState_->mutex);
        // The item number is split into its high and low byte: 0x0512 becomes 5 and 18. Copying
        // and clearing share one lock, so no notice can slip in between and be cleared unread.
        for (const WarehouseNotice& move : worldState_->warehouse.notices)
            worldState_->itemNotices.push_back({static_cast<std::uint16_t>(move.message),
                                                static_cast<std::uint8_t>(move.item >> 8),
                                                static_cast<std::uint8_t>(move.item & 0xFF)});
        worldState_->warehouse.notices.clear();
    }
    // The fast-movement answers.
    PostFastModeNotices(chat_, chatContext());
    // One game second per frame at most, once a second has passed.
    if (static_cast<std::uint32_t>(now - clockAdvancedMs_) > kGameSecondMs)
    {
        gameClock_ = SplitGameTime(gameClock_.seconds + 1);
        // Restarting from now means that a gap of 5000 ms adds one second, not five. Cutting the
        // difference to 32 bits keeps the check right when the stored 32-bit time wraps round.
        clockAdvancedMs_ = static_cast<std::uint32_t>(now);
    }
}

// Takes the lock itself, so the caller must not hold it. The name is copied into the result before
// the lock is released, as the member pointer is good only while the roster cannot change.
std::optional<std::string> WorldEntryFlow::groupMemberName(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(worldState_->mutex);
    // In a union party its roster names the members, else the party's list does.
    const PartyMember* member = worldState_->raidRoster.active != 0
                                    ? worldState_->raidRoster.findMember(id)
                                    : worldState_->party.findMember(static_cast<std::int32_t>(id));
    if (member == nullptr)
        return std::nullopt;
    return member->name;
}

// Tried again on each update until the confirm box takes the request: when show refuses, the
// pending flag stays set and the text is built anew next time.
void WorldEntryFlow::askMemberPrompt()
{
    if (!memberPromptPending_)
        return;
    // The box state goes into a dialog of its own and is written back only after show succeeds, so
    // a refusal leaves the front end's box as it was.
    ModalDialog modal{frontEnd_.characterBox, frontEnd_.boxText};
    std::string text = FindMessageText(frontEnd_.messages(), kMemberPromptMessage);
    if (const std::size_t at = text.find("<p>"); at != std::string::npos)
        text.replace(at, 3, memberPromptName_);
    if (!confirm_.show(modal, kConfirmNearbyRequest, GameTextToWide(text)))
        return;
    memberPromptPending_ = false;
    frontEnd_.ReleaseMouseCapture();
    frontEnd_.characterBox = modal.state;
    frontEnd_.boxText = std::move(modal.text);
    SessionLogPrintf("world: confirm prompt %d shown", static_cast<int>(kConfirmNearbyRequest));
}

void WorldEntryFlow::playNpcSound(const WorldPacket& packet, bool mayWait)
{
    const EntityNameNotice notice = ReadEntityNameNotice(packet);
    const std::uint32_t npc = notice.entityId;
    if (notice.name.empty() || !actors_ || !frame_)
        return;
    const auto found = actors_->actors().find(EntityKey{kEntityNpc, npc});
    if (found == actors_->actors().end())
    {
        // The spawn and its call often come together: the world state has the NPC already when
        // its call came in after the figures were brought up to date this tick.
        bool spawned = false;
        {
            std::lock_guard<std::mutex> lock(worldState_->mutex);
            spawned = worldState_->nearbyEntities.entities.contains(EntityKey{kEntityNpc, npc});
        }
        // An NPC the world state does not know either is not waited for. A replayed packet has
        // mayWait false and is not queued again, so the list cannot keep refilling itself.
        if (mayWait && spawned)
            npcSoundsWaiting_.push_back(packet);
        return;
    }
    // Each sound name keeps one id, shared by the NPCs that use it. The map's size already counts
    // the new entry, hence the minus one: the first name gets 0x80000000 and the second
    // 0x80000001.
    auto [slot, added] = npcSoundIds_.try_emplace(notice.name, 0u);
    if (added)
        slot->second = kNpcSoundKeyBase + static_cast<std::uint32_t>(npcSoundIds_.size() - 1);
    const std::array<float, 3> at = found->second.position();
    const Vec3& eye = frame_->camera.drawnEye;
    // Measured in all three axes from the camera's eye, not from the own character: offsets of 3,
    // 4 and 12 give 13.
    const float distance = std::hypot(at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]);
    if (host_.playNpcSound(slot->second, notice.name, distance))
        SessionLogPrintf("world: NPC %u sound %s", static_cast<unsigned>(npc), notice.name.c_str());
}

// True means the line was a fast-move command and has been dealt with, even if the server does not
// offer it and the player only gets a chat line. False leaves the line to the caller, also when
// there is no world state.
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
