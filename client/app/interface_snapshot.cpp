#include "client/app/interface_snapshot.h"

#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/mouse_routing.h"
#include "client/app/overlay_sources.h"
#include "client/app/table_places.h"
#include "client/app/world_effect_steps.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/options/game_options.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_use.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/world/name_heights.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"
#include "platform/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace native
{

// The sources' row lists and the tracked effects, lent to each frame's sources empty and taken
// back once the build has moved their rows into the snapshot: their room stays from frame to
// frame.
struct InterfaceSnapshotBuilder::Room
{
    std::vector<UiGroundDropRow> groundDropRows;
    std::vector<UiEntityTextRow> socialInvitePrompts, entityTextRowsA, claimNotices, entityTextRowsB;
    std::vector<UiEntityNameRow> entityNameRows;
    std::vector<UiFloatingTextRow> floatingTexts;
    std::vector<UiDamageNumberRow> damageNumbers;
    std::vector<PartyMarker> partyMarkers;
    std::vector<SourceEffectEntry> trackedEffects;

    // Swaps the lists with the sources' (lending them, or taking them back emptied).
    void swapWith(UiSnapshotSources& in, std::vector<SourceEffectEntry>& effects)
    {
        groundDropRows.swap(in.groundDropRows);
        socialInvitePrompts.swap(in.socialInvitePrompts);
        entityTextRowsA.swap(in.entityTextRowsA);
        claimNotices.swap(in.claimNotices);
        entityTextRowsB.swap(in.entityTextRowsB);
        entityNameRows.swap(in.entityNameRows);
        floatingTexts.swap(in.floatingTexts);
        damageNumbers.swap(in.damageNumbers);
        partyMarkers.swap(in.partyMarkers);
        trackedEffects.swap(effects);
    }
    void clear()
    {
        groundDropRows.clear();
        socialInvitePrompts.clear();
        entityTextRowsA.clear();
        claimNotices.clear();
        entityTextRowsB.clear();
        entityNameRows.clear();
        floatingTexts.clear();
        damageNumbers.clear();
        partyMarkers.clear();
        trackedEffects.clear();
    }
};

InterfaceSnapshotBuilder::InterfaceSnapshotBuilder(InterfaceSnapshotLinks links)
    : links_(std::move(links)), room_(std::make_unique<Room>())
{
}

InterfaceSnapshotBuilder::~InterfaceSnapshotBuilder() = default;

void InterfaceSnapshotBuilder::build(UiFrameSnapshot& snapshot)
{
    const FrontEnd& f = *links_.frontEnd;
    UiSnapshotSources in;
    std::vector<SourceEffectEntry> trackedEffects; // the own effects on others, for the target bar
    room_->swapWith(in, trackedEffects);
    in.displaySettings = links_.renderer;
    in.tick = static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000);
    in.interfaceScale = static_cast<float>(links_.routing().uiScale);
    in.random = static_cast<std::uint32_t>(std::rand());
    in.foreground = links_.foreground();
    in.ostrelArtwork = links_.ostrelArtwork;
    in.splashRunning = links_.splashPending;
    in.splashSeconds = static_cast<double>(MonotonicNanoseconds() - links_.splashStart) / 1e9;
    in.notice = &links_.loadingNotice;
    in.loadingTexts = &links_.loadingTexts;
    in.dialogKind = f.characterBox;
    in.dialogMessage = f.boxText;
    in.serverListShown = f.serverSelectionActive;
    in.characterScreenShown = f.characterScreenActive;
    in.selectedSlot = f.selectedSlot;
    in.loginId = f.inputs.id.readLimited();
    in.password = f.inputs.password.readLimited();
    in.showPasswordTicked = f.choices.showPassword;
    if (f.inputs.focus == LoginFocus::Id || f.inputs.focus == LoginFocus::Password)
    {
        const TextEntry& entry = f.inputs.focus == LoginFocus::Id ? f.inputs.id : f.inputs.password;
        in.focusedLoginField = f.inputs.focus == LoginFocus::Id ? 0 : 1;
        in.selectionStart = static_cast<std::int32_t>(entry.selectionStart());
        in.selectionEnd = static_cast<std::int32_t>(entry.selectionEnd());
    }
    in.clientWidth = links_.report.render.width;
    in.clientHeight = links_.report.render.height;
    in.frontEndBusy = f.serverTask.valid();
    in.inWorld = links_.worldEntered;
    // Privilege level 10 or less is a staff account.
    in.privilegedAccount = links_.authorityLevel <= 10;
    in.playerPosition = links_.overlaySources.playerPosition;
    // In the world the own character's place, which the target bar's distance is measured from.
    if (links_.world && links_.worldEntered)
        in.playerPosition = links_.world->position();
    // The clock and the world's time of day follow the server's clock (this machine's until the
    // realm tells its offset).
    in.serverTimeOffset = links_.features->serverClock.offset();
    // In the world the windows' hover and the target bar's effect icons follow the pointer.
    if (links_.worldEntered)
        in.mousePosition = links_.routing().pointer;
    if (links_.world && links_.worldEntered && links_.world->frame().targets.current)
    {
        // The target bar's record: the current target and, for a monster, its hit points.
        const TargetCandidate& current = *links_.world->frame().targets.current;
        UiTargetSource target;
        target.kind = static_cast<std::uint32_t>(current.kind);
        target.id = current.id;
        target.position = current.position;
        target.name = links_.world->frame().staffName(current.kind, current.id, current.name);
        if (WorldState* state = links_.world->worldState())
            target.range = links_.world->frame().currentTargetReach(*state);
        if (WorldState* state = links_.world->worldState(); state && current.kind != kTargetPlayer)
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            const NearbyEntity* entity = state->nearbyEntities.find(
                current.kind == kTargetMonster ? kEntityMonster : kEntityNpc, current.id);
            if (entity && entity->hitPointsKnown)
            {
                target.hp = entity->hitPoints;
                target.maxHp = entity->maximumHitPoints;
            }
            const auto& monsters = links_.world->frame().monsters;
            if (entity && current.kind == kTargetMonster && monsters && entity->type < monsters->size())
                target.level = MonsterLevelOf((*monsters)[entity->type]);
        }
        in.target = std::move(target);
    }
    if (links_.world && links_.worldEntered)
    {
        // The own skills' clock (the world frame's) and the last failed use, whose hint the
        // target bar shows in place of the range for four seconds.
        const SkillState& skills = links_.world->frame().ownSkills;
        in.skillClockMs = static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000);
        if (skills.lastFailureSet)
        {
            in.refusalCode = skills.lastFailureStatus;
            in.refusalTime = skills.lastFailureTime;
        }
        // Monster skills (level 100) and skills of harm kind 3 are drawn as harmful.
        for (const TrackedTargetEffect& e : skills.trackedTargetEffects)
        {
            const SkillLevel* definition =
                skills.tables != nullptr ? FindSkillDefinition(*skills.tables, e.skillId, e.level) : nullptr;
            const bool harmful =
                e.level == 100 || (definition != nullptr && SkillTargetKind(*definition) == 3);
            trackedEffects.push_back({e.targetKey, e.skillId, e.level, e.icon, e.start, e.duration,
                                      e.lastTick, e.period, harmful});
        }
        in.effects = trackedEffects;
        // The pointed effect icon's tooltip: the skill's own at the effect's level.
        in.skillTooltip = [this](std::uint16_t skillId, std::uint8_t level)
        {
            const SkillState& own = links_.world->frame().ownSkills;
            if (own.tables == nullptr)
                return FramedPieceList{};
            const WindowRouting& pointer = links_.routing();
            const MessageSource messages = [this](std::uint32_t id)
            { return WideToGameText(links_.messageWide(id)); };
            return SkillTooltipPieces(SkillTooltipLines(
                FindSkillDefinition(*own.tables, skillId, level), 5, 0, pointer.pointer[0],
                pointer.pointer[1], pointer.viewportWidth, pointer.viewportHeight, messages));
        };
    }
    if (links_.world && links_.world->loadingShown())
    {
        const WorldEntryFlow::LoadingStatus loading = links_.world->loadingStatus();
        in.loadingActive = true;
        in.loadingStage = static_cast<std::int32_t>(loading.stage);
        in.loadingSeconds = loading.seconds;
    }
    std::vector<DropDrawRecord> dropList;
    if (links_.world && links_.worldEntered)
    {
        // The landed drops: the models the renderer draws, and their labels and beams.
        dropList = links_.world->frame().dropDrawList();
        in.groundDropRows.reserve(dropList.size());
        for (const DropDrawRecord& record : dropList)
        {
            UiGroundDropRow row;
            row.position = {record.x, record.y, record.z};
            row.show = !record.label.empty();
            row.beam = record.beam;
            row.colour = record.labelColour;
            row.text = record.label;
            in.groundDropRows.push_back(std::move(row));
        }
    }
    if (links_.world && links_.worldEntered)
    {
        // The chat's lists over the characters' heads: what they said, their titles (the
        // upper row) and their GM tags (the row just over the name).
        for (ActorBubble& bubble : links_.world->chatLine().speechBubbles())
            in.entityNameRows.push_back({bubble.actorId, bubble.own, std::move(bubble.text)});
        auto rows = [](const std::vector<ActorLabel>& labels, std::vector<UiEntityTextRow>& out)
        {
            for (const ActorLabel& label : labels)
                out.push_back(
                    {label.actorId, static_cast<std::uint8_t>(label.own ? 1 : 0), label.text, label.colour});
        };
        rows(links_.world->chatLine().titleLabels(), in.entityTextRowsA);
        rows(links_.world->chatLine().gmTagLabels(), in.entityTextRowsB);
        // The first over-head list, drawn just over the name: the guild names.
        rows(links_.world->guildNameLabels(), in.socialInvitePrompts);
    }
    if (links_.effectSteps)
    {
        const SingleGameOptions& options = links_.effectSteps->appliedGame().singles;
        in.smartHudLevel = static_cast<std::uint8_t>(options.smartHudLevel);
        in.overheadHpBars = static_cast<std::uint8_t>(options.overheadHpBars);
        in.crowdHide = static_cast<std::uint8_t>(options.crowdHide);
    }
    if (links_.world && links_.worldEntered)
    {
        // The screen-edge markers follow the off-screen indicator option: the party members on
        // this map, at their drawn places when in view, else where the party frames put them.
        in.partyMarkerSetting = links_.world->combatTextSettings().offscreenIndicators;
        if (WorldState* state = links_.world->worldState(); state && in.partyMarkerSetting > 0)
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            partyNames_.resize(state->party.members.size());
            std::size_t memberAt = 0;
            for (const PartyMember& member : state->party.members)
            {
                KeptWideText& keptName = partyNames_[memberAt++];
                if (static_cast<std::uint32_t>(member.id) == state->ownCharacterId ||
                    member.map != state->installedMapId)
                    continue;
                PartyMarker marker;
                marker.entityId = member.id;
                marker.position = {member.x, member.y, member.z};
                const auto seen =
                    state->nearbyCharacters.characters.find(static_cast<std::uint32_t>(member.id));
                if (seen != state->nearbyCharacters.characters.end())
                    marker.position = {seen->second.x, seen->second.y, seen->second.z};
                marker.name = keptName.of(member.name);
                in.partyMarkers.push_back(std::move(marker));
            }
        }
    }
    // The nameplates are taken out before the reset, which would free every entry's texts, and
    // filled again in place below.
    std::vector<UiEntityNameplate> plates = std::move(snapshot.entityNameplates);
    snapshot.entityNameplates.clear();
    // So are the nearby players, which this build alone writes: what it does not set of them
    // stays at its defaults from frame to frame, so the reset's walk over them would change
    // nothing.
    std::map<std::uint32_t, UiNearbyPlayer> nearbyPlayers = std::move(snapshot.nearbyPlayers);
    snapshot.nearbyPlayers.clear();
    BuildUiFrameSnapshot(in, snapshot);
    snapshot.nearbyPlayers = std::move(nearbyPlayers);
    const std::uint32_t ranged = snapshot.skillRangeText.empty() ? 0 : snapshot.targetId;
    if (ranged != rangedTarget_)
    {
        rangedTarget_ = ranged;
        if (ranged != 0)
            SessionLogPrintf("interface: the target bar's range line for target %u: %s", ranged,
                             WideToGameText(snapshot.skillRangeText).c_str());
    }
    snapshot.showCloaks = links_.video.showCloaks;
    snapshot.viewDistanceSetting = links_.video.viewDistanceLevel;
    snapshot.viewDistanceScale = links_.video.viewDistanceScale;
    // The nearby players are refilled in place: those still near keep their entries, the others
    // are dropped. The world's table and the snapshot's are both in id order, so one walk over
    // the two (and over the kept names) pairs them.
    bool nearbyFilled = false;
    if (links_.world && links_.worldEntered)
        if (WorldState* state = links_.world->worldState())
        {
            nearbyFilled = true;
            // Where the other players stand, so their speech bubbles find them, and their
            // nameplates in the colour of their relation to the player.
            std::lock_guard<std::mutex> lock(state->mutex);
            const std::vector<std::int32_t> members = state->party.memberIds();
            const std::uint8_t ownFaction = links_.world->ownFaction();
            auto& shownPlayers = snapshot.nearbyPlayers;
            auto nextShown = shownPlayers.begin();
            std::size_t nextName = 0;
            for (const auto& [id, player] : state->nearbyCharacters.characters)
            {
                while (nextShown != shownPlayers.end() && nextShown->first < id)
                    nextShown = shownPlayers.erase(nextShown);
                if (nextShown == shownPlayers.end() || nextShown->first != id)
                    nextShown = shownPlayers.try_emplace(nextShown, id);
                UiNearbyPlayer& shown = nextShown->second;
                ++nextShown;
                shown.state.position = {player.x, player.y, player.z};
                const std::uint8_t faction = player.faction.value_or(ownFaction);
                NameplateRelation relation;
                relation.listed =
                    std::find(members.begin(), members.end(), static_cast<std::int32_t>(id)) != members.end()
                        ? 1
                        : 0;
                relation.sameSide = faction == ownFaction ? 1 : 0;
                relation.engagedOpponent =
                    state->duelState.phase > 0 && state->duelState.opponentId == id ? 1 : 0;
                shown.hostile =
                    IsHostileTarget(ownFaction, faction, id, state->duelChallenge, state->duelState);
                relation.hostile = shown.hostile ? 1 : 0;
                shown.otherCountry = faction != ownFaction;
                shown.nameColour = NameplateColor(relation);
                // The name is converted again only when its game text changed.
                while (nextName < playerNames_.size() && playerNames_[nextName].first < id)
                    playerNames_.erase(playerNames_.begin() + static_cast<std::ptrdiff_t>(nextName));
                const bool newName = nextName == playerNames_.size() || playerNames_[nextName].first != id;
                if (newName)
                    playerNames_.insert(playerNames_.begin() + static_cast<std::ptrdiff_t>(nextName),
                                        {id, PlayerName{}});
                PlayerName& name = playerNames_[nextName++].second;
                if (newName || name.source != player.name)
                {
                    name.wide = GameTextToWide(player.name);
                    name.source = player.name;
                    name.serial = NextNameplateTextSerial();
                }
                shown.name.assign(name.wide);
                shown.nameSerial = name.serial;
            }
            shownPlayers.erase(nextShown, shownPlayers.end());
            playerNames_.resize(nextName);
        }
    if (!nearbyFilled)
        snapshot.nearbyPlayers.clear();
    snapshot.showShadows = links_.video.showShadows;
    snapshot.reflectiveWater = links_.video.reflectiveWater;
    snapshot.textureQuality = links_.video.textureQuality;
    std::size_t platesUsed = 0;
    if (links_.world && links_.worldEntered)
    {
        // An account of privilege level 10 or less is staff: its names carry internal numbers.
        links_.world->frame().staffLabels = links_.authorityLevel <= 10;
        links_.world->frame().entityNameplatesDrawnBy(links_.world->actors(), nameplates_);
        plates.reserve(nameplates_.size());
        WorldState* state = links_.world->worldState();
        std::unique_lock<std::mutex> lock;
        if (state != nullptr)
            lock = std::unique_lock<std::mutex>(state->mutex);
        const auto& monsters = links_.world->frame().monsters;
        static const UiEntityNameplate kPlateDefaults;
        std::uint32_t named = 0;
        for (EntityNameplateView& plate : nameplates_)
        {
            if (plate.monster && plate.nameShown && !plate.selected)
                named = plate.id;
            if (platesUsed == plates.size())
                plates.emplace_back();
            UiEntityNameplate& entry = plates[platesUsed++];
            entry.position = plate.position;
            // A text copied under the serial its source still carries is not copied again.
            if (plate.nameSerial == 0 || entry.nameSerial != plate.nameSerial)
                entry.name.assign(plate.name);
            entry.nameSerial = plate.nameSerial;
            entry.colour = kPlateDefaults.colour;
            if (plate.titleSerial == 0 || entry.titleSerial != plate.titleSerial)
                entry.title.assign(plate.title);
            entry.titleSerial = plate.titleSerial;
            entry.monster = plate.monster;
            entry.id = plate.id;
            entry.nameShown = plate.nameShown;
            entry.selected = plate.selected;
            entry.level.reset();
            entry.hp.reset();
            entry.maxHp.reset();
            // A monster's name takes the colour of its level against the character's, and its
            // bar the hit points the server last gave.
            // Looked up first where the entity of the plate in this place stood last frame.
            const NearbyEntity* entity = nullptr;
            if (plate.monster && state != nullptr)
            {
                if (entityPlaces_.size() < platesUsed)
                    entityPlaces_.resize(platesUsed, ~std::size_t(0));
                const NearbyEntityEntries& entities = state->nearbyEntities.entities;
                const auto found = FindFromPlace(entities, EntityKey{kEntityMonster, plate.id},
                                                 entityPlaces_[platesUsed - 1]);
                if (found != entities.end())
                    entity = &found->second;
            }
            if (entity != nullptr)
            {
                if (monsters && entity->type < monsters->size())
                    entry.level = MonsterLevelOf((*monsters)[entity->type]);
                if (entity->hitPointsKnown)
                {
                    entry.hp = entity->hitPoints;
                    entry.maxHp = entity->maximumHitPoints;
                }
            }
        }
        if (named != namedMonster_)
        {
            namedMonster_ = named;
            if (named != 0)
                SessionLogPrintf("interface: the name of monster %u shows under the pointer", named);
        }
    }
    plates.resize(platesUsed);
    snapshot.entityNameplates = std::move(plates);
    snapshot.drops.clear();
    snapshot.drops.reserve(dropList.size());
    for (DropDrawRecord& record : dropList)
    {
        UiGroundDrop drop;
        drop.id = record.id;
        drop.kind = static_cast<std::uint32_t>(record.modelSlot);
        drop.position = {record.x, record.y, record.z};
        drop.alpha = static_cast<std::uint32_t>(std::lround(std::clamp(record.alpha, 0.0f, 1.0f) * 255.0f));
        drop.name = std::move(record.label);
        snapshot.drops.push_back(std::move(drop));
    }
    snapshot.missiles = links_.effectSteps->BuildMissileDrawList();
    // The lists go back to the room, emptied of what the build did not take.
    room_->swapWith(in, trackedEffects);
    room_->clear();
    // The copy of the password in the sources is wiped with them.
    std::fill(in.password.begin(), in.password.end(), u'\0');
}

} // namespace native
