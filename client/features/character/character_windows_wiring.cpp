/*
 * Joins the stat and battlefield windows to the running world: window states come through the
 * link, character data from the world state, and the results go to the frame snapshot or the
 * outgoing packets. Each frame, fill applies held input and arrived results before it builds the
 * views; presses come in between and work on data read afresh. The world mutex is held for short
 * copies and pushes and released before the window logic runs. The helper that reads the stat
 * record takes that mutex itself, so it must be called with the mutex free.
 */
#include "client/features/character/character_windows_wiring.h"

#include "client/features/character/battlefield_window.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/world_packets.h"
#include "client/ui/map_titles.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <mutex>
#include <vector>

namespace native
{

void CharacterWindowsWiring::toggleStatWindow()
{
    StatWindowState* window = link_.statWindow();
    // Opening needs a world and its state, because the window has nothing to show without them.
    if (!context_.inWorld() || !context_.worldState() || window == nullptr)
        return;
    ToggleStatWindow(*window);
    SessionLogPrintf("character: stat window %s", window->open ? "opened" : "closed");
}

void CharacterWindowsWiring::closeStatWindow()
{
    // Closing does not ask for a world, so it also works while the world is being left, as long as
    // the link still has the state.
    if (StatWindowState* window = link_.statWindow())
        CloseStatWindow(*window);
}

// Gathers the character's record for the stat window, or nothing without a world state. It locks
// the world mutex, which is not recursive, so a caller holding it would deadlock.
std::optional<StatCharacterRecord> CharacterWindowsWiring::ownStatRecord() const
{
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return std::nullopt;
    StatCharacterRecord record;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        record = StatRecordOf(state->ownStatus);
        record.name = GameTextToWide(state->ownName);
    }
    // Asked after the lock is released, so the link is not called with the world mutex held.
    record.faction = link_.rosterFaction();
    return record;
}

void CharacterWindowsWiring::fill(UiFrameSnapshot& snapshot)
{
    if (!context_.inWorld())
        return;
    WorldState* state = context_.worldState();
    StatWindowState* statWindow = link_.statWindow();
    BattlefieldWindowState* battlefieldWindow = link_.battlefieldWindow();
    // All three are needed: if one is null, neither window is filled.
    if (state == nullptr || statWindow == nullptr || battlefieldWindow == nullptr)
        return;
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const auto [viewportWidth, viewportHeight] = context_.viewport();
    const std::uint64_t nowMs = static_cast<std::uint64_t>(context_.nowNanoseconds() / 1'000'000);
    // The held plus or minus of the stat window, then the battlefield's drag.
    UpdateStatWindow(*statWindow, pointer[0], pointer[1], viewportWidth, nowMs);
    // Runs before the view is built, so the window follows the pointer within the same frame. It
    // does nothing unless a drag is on.
    DragBattlefieldWindow(*battlefieldWindow, pointer[0], pointer[1]);
    std::vector<std::uint8_t> results;
    std::vector<BattlefieldBracket> brackets;
    std::uint16_t level = 0, map = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The swap empties the shared list, so each result is applied and logged once. The entries
        // below are copied instead, because later frames and presses read them again.
        results.swap(state->battlefieldFlags);
        brackets = BattlefieldBracketsOf(state->battlefieldEntries);
        level = state->ownStatus.level;
        map = state->serverMapId;
    }
    // Remembered so that the log line below appears just when a result closed the window, not in
    // each frame where it is closed.
    const bool wasOpen = battlefieldWindow->open;
    // Comes before the view is built, so the new message or the closing shows in this frame.
    // Results are applied even when the window is already closed.
    ApplyBattlefieldMoveResults(*battlefieldWindow, results);
    for (std::uint8_t result : results)
        SessionLogPrintf("character: battlefield move result %u", static_cast<unsigned>(result));
    if (wasOpen && !battlefieldWindow->open)
        SessionLogPrintf("character: battlefield window closed");
    // Built for a closed window too, and ahead of the stat window's early return, so the one
    // window does not depend on the other being open.
    snapshot.battlefieldWindow = BuildBattlefieldWindowView(
        *battlefieldWindow, true, level, map, brackets, pointer[0], pointer[1], viewportWidth, viewportHeight,
        [this](std::uint16_t id) -> std::u16string
        {
            const std::uint32_t message = MapTitleMessageId(id);
            // Message id 0 means the map has no title; the empty text makes the view write the
            // map's number.
            return message == 0 ? std::u16string() : context_.message(message);
        });
    if (!statWindow->open)
        return;
    // This locks the world mutex a second time, which is possible because the block above has
    // released it.
    if (const std::optional<StatCharacterRecord> record = ownStatRecord())
        snapshot.statWindow =
            FillStatWindowFrame(*statWindow, *record, pointer[0], pointer[1], viewportWidth,
                                [this](std::uint32_t id) { return context_.message(id); }, {});
}

// Rebuilds the view at the press's own position and lets it decide what was hit. It returns true
// for a press on the window even when nothing came of it, such as one on the entry button while
// entry is not possible.
bool CharacterWindowsWiring::battlefieldMouseDown(std::int32_t x, std::int32_t y)
{
    WorldState* state = context_.worldState();
    BattlefieldWindowState* battlefieldWindow = link_.battlefieldWindow();
    if (state == nullptr || battlefieldWindow == nullptr)
        return false;
    const auto [viewportWidth, viewportHeight] = context_.viewport();
    {
        std::vector<BattlefieldBracket> brackets;
        std::uint16_t level = 0, map = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            brackets = BattlefieldBracketsOf(state->battlefieldEntries);
            level = state->ownStatus.level;
            map = state->serverMapId;
        }
        // The name lookup is left empty because the hit test reads the position, size and entry
        // flag, not the row texts.
        const BattlefieldWindowView view = BuildBattlefieldWindowView(
            *battlefieldWindow, true, level, map, brackets, x, y, viewportWidth, viewportHeight, {});
        const BattlefieldPress press = BattlefieldWindowMouseDown(*battlefieldWindow, view);
        if (press.enter)
        {
            // The lock is taken anew just for the push. The entry request carries no payload.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->outgoingPackets.push_back(WorldPacket{kOpcodeBattlefieldEnter, {}});
        }
        if (press.enter)
            SessionLogPrintf("character: battlefield entry asked");
        return press.taken;
    }
}

// Shared path of presses and releases: it settles the battlefield drag first, then passes the
// input to the stat window and carries out what comes back.
bool CharacterWindowsWiring::statWindowInput(std::int32_t x, std::int32_t y, bool down)
{
    WorldState* state = context_.worldState();
    StatWindowState* statWindow = link_.statWindow();
    BattlefieldWindowState* battlefieldWindow = link_.battlefieldWindow();
    if (state == nullptr || statWindow == nullptr || battlefieldWindow == nullptr)
        return false;
    const std::int32_t viewportWidth = context_.viewport().first;
    // Read once and handed to press and release alike, so both work by the same protocol setting.
    const bool wide = ExtendedProtocolFlag() != 0;
    // The battlefield window's drag ends with any release.
    if (!down && battlefieldWindow->dragging)
    {
        // Stands before the stat window's checks, so the drag ends even when that window is
        // closed. The release is used up here and does not reach the stat window.
        battlefieldWindow->dragging = false;
        return true;
    }
    if (!statWindow->open)
        return false;
    const std::optional<StatCharacterRecord> record = ownStatRecord();
    if (!record)
        return false;
    const std::uint64_t nowMs = static_cast<std::uint64_t>(context_.nowNanoseconds() / 1'000'000);
    StatWindowOutcome outcome;
    if (down)
    {
        const bool shift = link_.shiftHeld();
        outcome = PressStatWindow(*statWindow, *record, x, y, shift, viewportWidth, nowMs, wide);
    }
    else
    {
        outcome = ReleaseStatWindow(*statWindow, *record, x, y, viewportWidth, wide);
    }
    // The outcome's parts are tested one by one rather than as alternatives, so several can be
    // acted on for a single input.
    if (outcome.askPointReport)
    {
        // The breakdown opens in the popup menu at the click when the server answers.
        link_.requestStatBreakdown({x, y});
    }
    if (outcome.request)
    {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Copied rather than moved, since the log line below still reads the payload's size.
            state->outgoingPackets.push_back(*outcome.request);
        }
        SessionLogPrintf("character: stat points sent (%zu bytes)", outcome.request->payload.size());
    }
    // An empty text for this message id shows nothing.
    if (outcome.presetTooSmall)
        if (const std::u16string text = context_.message(902); !text.empty())
            link_.showClientMessage(text);
    if (outcome.closed)
        SessionLogPrintf("character: stat window closed");
    return outcome.taken;
}

} // namespace native
