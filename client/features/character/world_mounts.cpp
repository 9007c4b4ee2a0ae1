/*
 * Keeps the drawn mounts in step with the world state, once a frame. The constructor gives the
 * roster two callbacks, one loading a mount model by race and entry, the other finding an item's
 * raw record by code. useItemDefinitions replaces the records and the model table together; update
 * then syncs the roster, hands on its cues and reads back from the renderer which riders really
 * show a mount.
 */
#include "client/features/character/world_mounts.h"

#include "client/audio/effect_sounds.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/entity_model_loading.h"
#include "client/world/world_state.h"

#include <cmath>

namespace native
{

bool PlayTransformationCueSound(WorldEffectSounds& sounds, AudioEngine* engine, const std::array<float, 3>& at,
                                const std::array<float, 3>& camera)
{
    const float dx = at[0] - camera[0], dy = at[1] - camera[1], dz = at[2] - camera[2];
    return sounds.play(engine, 0, kTransformationCueSound, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The second callback captures this, so the object must stay at its address while the roster can
// call it. It reads definitions_ at each call and so follows a later useItemDefinitions.
WorldMounts::WorldMounts(std::shared_ptr<const GameData> data)
    : roster_(
          [data](std::uint8_t race, std::uint8_t entry)
          {
              if (!data)
                  return EntityModelBuild{std::nullopt, "Mount model without game data", false, std::nullopt};
              return LoadMountModel(*data, race, entry);
          },
          [this](std::uint32_t code) -> std::optional<std::span<const std::uint8_t>>
          {
              // Tested before the cast: 0x10005 would otherwise shrink to 5 and find another
              // item's record.
              if (!definitions_ || code > 0xFFFF)
                  return std::nullopt;
              const auto found = definitions_->find(static_cast<std::uint16_t>(code));
              if (found == definitions_->end())
                  return std::nullopt;
              // A view into the map's entry, good only while that definitions map lives.
              return std::span<const std::uint8_t>(found->second.rawRecord);
          })
{
}

void WorldMounts::useItemDefinitions(std::shared_ptr<const ItemDefinitionMap> definitions)
{
    // Compares pointers, not contents: an equal map held by another pointer builds the table
    // again.
    if (definitions == definitions_)
        return;
    definitions_ = std::move(definitions);
    roster_.useModelTable(definitions_ ? BuildMountModelTable(*definitions_) : MountModelTable{});
    SessionLogPrintf("world: mount model table of %zu mount bytes", roster_.modelTable().size());
}

void WorldMounts::update(WorldState& state, MountInstanceSink& renderer, const Navigation*, bool ownPresent,
                         UiFrameSnapshot& snapshot, const std::function<void(const TransformationCue&)>& playCue)
{
    // The race of the own character is its roster slot's family.
    roster_.setOwnCharacter(state.ownCharacterId, ownPresent, snapshot.ownAppearance[0]);
    roster_.sync(state, renderer);
    for (const TransformationCue& cue : roster_.takeCues())
    {
        SessionLogPrintf("world: transformation cue for %u", cue.characterId);
        if (playCue)
            playCue(cue);
    }
    std::set<std::uint32_t> shown;
    for (const MountInstance& instance : renderer.mountInstances())
    {
        shown.insert(instance.characterId);
        if (!shownRiders_.contains(instance.characterId))
            SessionLogPrintf("world: mount shown under %u (family %u, record %u)", instance.characterId,
                             static_cast<unsigned>(instance.spec.family), static_cast<unsigned>(instance.spec.entry));
    }
    // Replaced whole, so a rider whose mount goes and comes back is logged again.
    shownRiders_ = std::move(shown);
    UiLocalPlayer& own = snapshot.localPlayer;
    // Riding needs both the roster's word and an instance in the renderer; a mount still without
    // an instance leaves this false, while mountKind is written either way.
    own.mounted = roster_.ownMounted() && shownRiders_.contains(state.ownCharacterId);
    own.mountKind = roster_.ownMount().family;
}

} // namespace native
