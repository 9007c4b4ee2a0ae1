/*
 * Adds one renderer's visibility figures to the run report. The character figures go to the world
 * section or to the character screen section, depending on the flag, while those of nearby players
 * go to one shared section in both cases. Frame counts are summed and sample extremes are merged,
 * so the report can take in several renderers one after another. Collecting the same renderer
 * twice would count its frames twice.
 */
#include "client/app/client_application.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/visibility_readback.h"

#include <algorithm>

namespace native
{

// A renderer's statistics accumulate for its whole life; each is collected once, after a drain,
// so that every query it recorded has its result. The character pairs are the roster's figures
// on the character screen and the own character in the world.
void ClientApplication::collectRendererStatistics(SceneRenderer& renderer, bool world)
{
    // A reference into the renderer, which therefore has to stay alive until both collections are
    // done.
    VisibilityReadback& visibility = renderer.gpu().visibility;
    const SampleStatistics character = CollectCharacterVisibility(visibility);
    if (world)
    {
        WorldSection& w = report_.world;
        w.world_player_visible_frames += character.visibleReads;
        // Maxima are compared, not added: renderers with peaks of 120 and 80 samples leave 120 in
        // the report.
        w.world_player_depth_samples_max = std::max(w.world_player_depth_samples_max, character.maximum);
        w.world_equipment_visible_frames += character.equipmentVisibleReads;
    }
    else
    {
        CharacterSceneSection& c = report_.characterScene;
        c.character_model_sampled_frames += character.reads;
        c.character_model_visible_frames += character.visibleReads;
        c.character_model_empty_slot_frames += character.emptyReads;
        c.character_model_depth_passed_samples_max =
            std::max(c.character_model_depth_passed_samples_max, character.maximum);
        // The smallest count wins, so the report's field has to start above any real value; a zero
        // there could never rise.
        c.character_model_depth_passed_samples_min =
            std::min(c.character_model_depth_passed_samples_min, character.minimum);
        c.character_model_animated_frames += character.animatedFrames;
        c.character_local_focus_changes += character.focusChanges;
        c.character_equipped_parts_max = std::max(c.character_equipped_parts_max, character.mostEquippedParts);
        c.character_equipped_sampled_frames += character.equipmentReads;
        c.character_equipped_visible_frames += character.equipmentVisibleReads;
        c.character_equipped_depth_passed_samples_max =
            std::max(c.character_equipped_depth_passed_samples_max, character.equipmentMaximum);
    }
    // Runs for either kind of renderer, outside the branch above, so the nearby section holds the
    // figures of both.
    const SampleStatistics players = CollectPlayerVisibility(visibility);
    NearbySection& n = report_.nearby;
    n.nearby_player_gpu_sampled_frames += players.reads;
    n.nearby_player_gpu_visible_frames += players.visibleReads;
    n.nearby_player_gpu_empty_frames += players.emptyReads;
    n.nearby_player_gpu_maximum_samples = std::max(n.nearby_player_gpu_maximum_samples, players.maximum);
    // The line shows this renderer's own figures, not the report's running totals. The casts make
    // the arguments fit %llu whatever integer type the counters have.
    SessionLogPrintf("renderer statistics: %s renderer, character %llu of %llu frames visible (equipment %llu), "
                     "players %llu of %llu",
                     world ? "world" : "character screen", static_cast<unsigned long long>(character.visibleReads),
                     static_cast<unsigned long long>(character.reads),
                     static_cast<unsigned long long>(character.equipmentVisibleReads),
                     static_cast<unsigned long long>(players.visibleReads),
                     static_cast<unsigned long long>(players.reads));
}

} // namespace native
