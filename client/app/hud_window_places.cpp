#include "client/app/hud_window_places.h"

#include "client/app/feature_context.h"
#include "client/app/input_host.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/foundation/session_log.h"
#include "client/settings/original_config.h"
#include "client/settings/window_layout.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <exception>
#include <optional>
#include <tuple>

namespace native
{

HudWindowPlaces::HudWindowPlaces(HudWindowPlaceLinks links) : links_(std::move(links)) {}

void HudWindowPlaces::place(UiFrameSnapshot& snapshot)
{
    const bool inWorld = links_.world && links_.world->inWorld();
    if (wasInWorld_ && !inWorld)
    {
        // The world was left (for the character or the login screen): its places are kept now,
        // in one transaction, not only at an orderly shutdown.
        try
        {
            OriginalConfigBatch batch(links_.configPath);
            save();
            batch.commit();
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("hud: window positions not saved on leaving the world (%s)", error.what());
        }
    }
    wasInWorld_ = inWorld;
    if (!inWorld)
    {
        return;
    }
    WindowRouting& state = links_.routing();
    const std::int32_t width = state.viewportWidth;
    const std::int32_t height = state.viewportHeight;
    if (!links_.positions.loaded && width > 0 && height > 0)
    {
        // Once a run, on the first world entry: the sheets and docks, the status window and the
        // target window where the player left them, pulled inside a smaller client.
        LoadSheetPositions(links_.positions, links_.configPath, width, height);
        std::tie(state.miniBar.x, state.miniBar.y) =
            ReadStatusMiniBarPosition(links_.configPath, width, height);
        std::tie(state.infoBar.x, state.infoBar.y) =
            ReadStatusInfoBarPosition(links_.configPath, width, height);
        try
        {
            if (const std::optional<WindowPoint> offset =
                    ReadInterfaceIntPair(links_.configPath, kHudMenuOffsetKeyX, kHudMenuOffsetKeyY))
            {
                links_.skillBars->hudMenu().offsetX = offset->first;
                links_.skillBars->hudMenu().offsetY = offset->second;
                links_.skillBars->hudMenu().keepOnScreen(width, height);
            }
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("hud: the menu block's place was not read (%s)", error.what());
        }
        SessionLogPrintf("hud: window positions loaded: status window at %d, %d", state.miniBar.x,
                         state.miniBar.y);
    }
    snapshot.playerStatusPanelPosition = {state.miniBar.x, state.miniBar.y};
    snapshot.targetBarPosition = {state.infoBar.x, state.infoBar.y};
}

void HudWindowPlaces::save()
{
    if (!links_.positions.loaded)
    {
        return;
    }
    const WindowRouting& state = links_.routing();
    const std::int32_t width = state.viewportWidth;
    const std::int32_t height = state.viewportHeight;
    SaveSheetPositions(links_.positions, links_.configPath, width, height);
    // The menu block where the player dragged it (no keys while it sits in its own place).
    WriteInterfaceIntPair(links_.configPath, kHudMenuOffsetKeyX, kHudMenuOffsetKeyY,
                          links_.skillBars->hudMenu().offsetX != 0 || links_.skillBars->hudMenu().offsetY != 0
                              ? std::optional<WindowPoint>(WindowPoint{links_.skillBars->hudMenu().offsetX,
                                                                       links_.skillBars->hudMenu().offsetY})
                              : std::nullopt);
    SaveStatusMiniBarPosition(links_.configPath, width, height, {state.miniBar.x, state.miniBar.y});
    SaveStatusInfoBarPosition(links_.configPath, width, height, {state.infoBar.x, state.infoBar.y});
    links_.features->partyWindows.savePartyBarPosition();
    links_.features->maps.saveMinimapPosition();
    links_.features->maps.saveMapBoardPosition();
    // The quick-slot bars, the potion panel and the revolver where the player moved them.
    if (links_.world)
        links_.world->frame().skillBars.savePlaces({width, height, links_.configPath});
    SessionLogPrintf("hud: window positions saved: status window at %d, %d", state.miniBar.x,
                     state.miniBar.y);
}

} // namespace native
