/*
 * Adds one renderer's visibility figures to the run report and logs them in one line. Each
 * collector condenses the renderer's VisibilityReadback into a SampleStatistics; frame counts are
 * then summed into the report and extremes merged with max or min, so several renderers can share
 * one report. The world flag only picks the section for the character figures and the name in the
 * log, while the nearby figures are filled either way.
 */
#include "client/render/renderer_statistics.h"

#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/visibility_readback.h"

#include <algorithm>
#include <cstdint>

namespace native
{

// A renderer's statistics accumulate for its whole life; each is collected once, after a drain,
// so that every query it recorded has its result. The character pairs are the roster's figures
// on the character screen and the own character in the world.
void CollectRendererStatistics(RunReport& report, SceneRenderer& renderer, bool world)
{
    VisibilityReadback& visibility = renderer.gpu().visibility;
    // Collected before the branch because the log line at the end needs these figures for both
    // kinds of renderer.
    const SampleStatistics character = CollectCharacterVisibility(visibility);
    if (world)
    {
        // The world section takes only three of the character figures. The number of frames read
        // is not stored here, so for a world renderer it shows up in the log line alone.
        WorldSection& w = report.world;
        w.world_player_visible_frames += character.visibleReads;
        // A peak is merged, not summed: with 500 in the report, a renderer that reached 320 leaves
        // it at 500 and one that reached 740 raises it.
        w.world_player_depth_samples_max = std::max(w.world_player_depth_samples_max, character.maximum);
        w.world_equipment_visible_frames += character.equipmentVisibleReads;
    }
    else
    {
        CharacterSceneSection& c = report.characterScene;
        c.character_model_sampled_frames += character.reads;
        c.character_model_visible_frames += character.visibleReads;
        c.character_model_empty_slot_frames += character.emptyReads;
        c.character_model_depth_passed_samples_max =
            std::max(c.character_model_depth_passed_samples_max, character.maximum);
        // The lower value wins, so 40 in the report and 15 here give 15. A zero on either side
        // would therefore win and stay.
        c.character_model_depth_passed_samples_min =
            std::min(c.character_model_depth_passed_samples_min, character.minimum);
        c.character_model_animated_frames += character.animatedFrames;
        c.character_local_focus_changes += character.focusChanges;
        // The part count is a level, not an event; adding it up over renderers would give a number
        // no character ever wore.
        c.character_equipped_parts_max = std::max(c.character_equipped_parts_max, character.mostEquippedParts);
        c.character_equipped_sampled_frames += character.equipmentReads;
        c.character_equipped_visible_frames += character.equipmentVisibleReads;
        c.character_equipped_depth_passed_samples_max =
            std::max(c.character_equipped_depth_passed_samples_max, character.equipmentMaximum);
    }
    const SampleStatistics players = CollectPlayerVisibility(visibility);
    NearbySection& n = report.nearby;
    n.nearby_player_gpu_sampled_frames += players.reads;
    n.nearby_player_gpu_visible_frames += players.visibleReads;
    n.nearby_player_gpu_empty_frames += players.emptyReads;
    n.nearby_player_gpu_maximum_samples = std::max(n.nearby_player_gpu_maximum_samples, players.maximum);
    // The NPCs and monsters, standing (categories 0 and 1) and moving (2 monsters, 3 NPCs).
    const SampleStatistics entities = CollectEntityVisibility(visibility);
    // The frames read for this group are not put in the report, only the visible and empty ones;
    // the total goes to the log below.
    n.nearby_entity_gpu_visible_frames += entities.visibleReads;
    n.nearby_entity_gpu_empty_frames += entities.emptyReads;
    n.nearby_entity_gpu_maximum_samples = std::max(n.nearby_entity_gpu_maximum_samples, entities.maximum);
    const SampleStatistics monsters = CollectMonsterVisibility(visibility);
    // This and the narrower groups after it store visible frames and the peak only; empty frames
    // are reported just for the players and for the entities as a whole.
    n.nearby_monster_gpu_visible_frames += monsters.visibleReads;
    n.nearby_monster_gpu_maximum_samples = std::max(n.nearby_monster_gpu_maximum_samples, monsters.maximum);
    const SampleStatistics movingMonsters = CollectMovingMonsterVisibility(visibility);
    n.nearby_monster_moving_gpu_visible_frames += movingMonsters.visibleReads;
    n.nearby_monster_moving_gpu_maximum_samples =
        std::max(n.nearby_monster_moving_gpu_maximum_samples, movingMonsters.maximum);
    const SampleStatistics movingNpcs = CollectMovingNpcVisibility(visibility);
    n.nearby_npc_moving_gpu_visible_frames += movingNpcs.visibleReads;
    n.nearby_npc_moving_gpu_maximum_samples =
        std::max(n.nearby_npc_moving_gpu_maximum_samples, movingNpcs.maximum);
    const SampleStatistics npcs = CollectNpcVisibility(visibility);
    n.nearby_npc_gpu_visible_frames += npcs.visibleReads;
    n.nearby_npc_gpu_maximum_samples = std::max(n.nearby_npc_gpu_maximum_samples, npcs.maximum);
    // %llu in a variadic call needs exactly unsigned long long, whereas std::uint64_t is unsigned
    // long on some 64-bit platforms, so each value is cast first.
    const auto count = [](std::uint64_t value) { return static_cast<unsigned long long>(value); };
    // Prints this renderer's own figures, not the running totals of the report, so with several
    // renderers each line can be read by itself.
    SessionLogPrintf("renderer statistics: %s renderer, character %llu of %llu frames visible (equipment %llu), "
                     "players %llu of %llu, NPCs and monsters %llu of %llu",
                     world ? "world" : "character screen", count(character.visibleReads), count(character.reads),
                     count(character.equipmentVisibleReads), count(players.visibleReads), count(players.reads),
                     count(entities.visibleReads), count(entities.reads));
}

} // namespace native
