// The dye window (the atelier) in the running game: opening it from the identity window, the
// item menu and dye items, its mouse, Escape, the per-frame update over the server's answers,
// the own character's colours handed to the renderer, and the frame's view.

#include "client/app/client_application.h"

#include "client/app/world_entry_flow.h"
#include "client/audio/game_audio.h"
#include "client/app/frame_clock.h"
#include "client/data/cooked/definition_records.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_renderer.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/codepage.h"
#include "platform/window.h"

#include <mutex>

namespace native
{
namespace
{

// Whole milliseconds of the monotonic clock. The integer division drops the rest, so 1,999,999 ns
// gives 1. It suits intervals, not the time of day.
std::uint64_t DyeNowMs() { return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000); }

std::string DyeLogText(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Appends the requests to the outgoing queue in their given order and leaves the caller's vector
// empty. The queue belongs to the world state, so the caller must hold its mutex.
void QueueDyeRequests(WorldState& state, std::vector<WorldPacket>& requests)
{
    for (WorldPacket& request : requests)
    {
        // Logged before the move, because a moved-from packet no longer has a dependable payload
        // size.
        SessionLogPrintf("dye: request 0x%04X (%zu bytes)", request.opcode, request.payload.size());
        state.outgoingPackets.push_back(std::move(request));
    }
    // The vector still holds moved-from packets here; without the clear, a second call with it
    // would queue them again.
    requests.clear();
}

} // namespace

// Read under the world state's lock: the returned facts point into it.
DyeWorldFacts ClientApplication::dyeWorldFacts(WorldState& state)
{
    DyeWorldFacts facts;
    facts.inventory = &state.inventory;
    facts.features = state.serverFeatureMask;
    facts.nowMs = DyeNowMs();
    const auto [width, height] = interfaceExtent();
    facts.width = width;
    facts.height = height;
    // Without a renderer, regionMask and previewAvailable keep their defaults.
    SceneRenderer* renderer = scenes_ ? scenes_->sceneRenderer.get() : nullptr;
    // Until the server names the own colours, the character record's (on the entered model).
    facts.ownColours = state.ownEquipmentLooks;
    // A slot the model lacks keeps the value copied from the state: with 5 model dyes, slots from
    // 5 up stay untouched. The loop checks both lengths, since the two arrays need not match.
    if (!state.ownEquipmentLooksKnown && renderer != nullptr)
        if (const std::shared_ptr<UploadedCharacterModel>& local = renderer->localCharacterPass().characterModels[0])
            for (std::size_t slot = 0; slot < facts.ownColours.size() && slot < local->model.dyes.size(); ++slot)
                facts.ownColours[slot] = local->model.dyes[slot].words;
    if (renderer != nullptr)
    {
        const std::uint32_t ownId = state.ownCharacterId;
        // Holds the bare renderer pointer, so the facts must not outlive the renderer. The own id
        // is copied, so the callback does not read it from the state again.
        facts.regionMask = [renderer, ownId](std::uint8_t slot) { return DyeChannelMask(*renderer, ownId, slot); };
        facts.previewAvailable = renderer->localCharacterPass().characterModels[0] != nullptr;
    }
    if (world_)
        if (const std::shared_ptr<const ItemDefinitionMap> items = world_->sharedItemDefinitions())
            facts.itemName = [items](std::uint16_t key)
            {
                // The captured shared pointer keeps this item table alive as long as the callback
                // exists. An unknown key gives an empty name.
                const auto found = items->find(key);
                return found == items->end() ? std::u16string() : GameTextToWide(found->second.nameText);
            };
    return facts;
}

// The mutex is taken before the facts are gathered, because dyeWorldFacts reads the state without
// locking. Outside the world the window stays as it is.
void ClientApplication::toggleDyeWindow()
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    ToggleDyeWindow(dyeWindow_, dyeWorldFacts(*state));
    SessionLogPrintf("dye: window %s", dyeWindow_.open ? "opened" : "closed");
}

void ClientApplication::openDyeWindowOn(std::uint8_t slot)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    const DyeWorldFacts facts = dyeWorldFacts(*state);
    // Toggling an open window would close it, so an open one goes straight to the part selection.
    if (!dyeWindow_.open)
        ToggleDyeWindow(dyeWindow_, facts);
    SelectDyePart(dyeWindow_, facts, slot);
    SessionLogPrintf("dye: window opened on place %u", static_cast<unsigned>(dyeWindow_.part));
}

// The requests are built and queued under one lock, so the inventory the window looked at is still
// the current one when they enter the queue.
void ClientApplication::useDyeItem(InventoryAddress address)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<WorldPacket> requests = UseDyeItem(dyeWindow_, dyeWorldFacts(*state), address);
    SessionLogPrintf("dye: dye item %u %u in use", static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
    QueueDyeRequests(*state, requests);
}

// Returns false for a closed window, which tells the caller that there was nothing to cancel.
bool ClientApplication::cancelDyeWindow()
{
    if (!dyeWindow_.open)
        return false;
    if (audio_)
        audio_->playUiSound(1, 1.0f);
    // toggleDyeWindow locks the state's mutex itself, and one thread must not lock a std::mutex
    // twice, so no lock may be held here.
    toggleDyeWindow();
    return true;
}

bool ClientApplication::dyeWindowInput(InputCall which, const InputArgs& args)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    // A closed window still answers consumeDyeClicks; for the other calls it returns false and
    // leaves the input untaken.
    if (state == nullptr || (!dyeWindow_.open && which != InputCall::consumeDyeClicks))
        return false;
    switch (which)
    {
    case InputCall::modernWindowsMouseMove:
    {
        // Moves are taken only while a drag or a rotation runs; otherwise the pointer stays free
        // for whatever else wants it.
        if (!dyeWindow_.dragging && !dyeWindow_.rotating)
            return false;
        DragDyeWindow(dyeWindow_, args.x, args.y);
        return true;
    }
    case InputCall::modernWindowsMouseUp:
    case InputCall::consumeDyeClicks: return ConsumeDyeClicks(dyeWindow_);
    case InputCall::modernWindowsWheel:
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        return WheelDyeWindow(dyeWindow_, dyeWorldFacts(*state), args.x, args.y, args.delta);
    }
    case InputCall::dyeRightDown:
    {
        // The window takes right presses over it, so nothing under it acts.
        std::lock_guard<std::mutex> lock(state->mutex);
        return IsPointInDyeWindow(dyeWindow_, dyeWorldFacts(*state), args.x, args.y);
    }
    // A press leaves the switch because it has work to do after the lock is released.
    case InputCall::modernWindowsMouseDown: break;
    default: return false;
    }
    // Declared outside the locked block so that the clipboard write and the logging below run
    // without holding up other users of the world state.
    DyeClickResult click;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        click = DyeWindowMouseDown(dyeWindow_, dyeWorldFacts(*state), args.x, args.y, [this]
        {
            // A missing window and a clipboard without text both give an empty string, so the dye
            // code has one case to handle.
            return windows_ ? windows_->clipboardText().value_or(std::u16string()) : std::u16string();
        });
        QueueDyeRequests(*state, click.requests);
    }
    if (click.copyText && windows_)
    {
        if (!windows_->setClipboardText(*click.copyText))
            SessionLogPrintf("dye: the clipboard took no colour");
        else
            SessionLogPrintf("dye: colour %s copied", DyeLogText(*click.copyText).c_str());
    }
    if (click.closed)
        SessionLogPrintf("dye: window closed");
    return click.taken;
}

void ClientApplication::updateDyeWindow()
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    SceneRenderer* renderer = scenes_ ? scenes_->sceneRenderer.get() : nullptr;
    // Returning before the lists are read leaves the server's answers in the state, where they
    // wait for a frame that has a renderer.
    if (state == nullptr || renderer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<std::uint8_t> results;
    // Entries without the present flag add no result, yet the clear below removes them too.
    for (const DyeReplyFlags& flags : state->dyeReplyFlags)
        if (flags.present)
            results.push_back(flags.b);
    state->dyeReplyFlags.clear();
    std::vector<DyeItemReply> replies;
    // A packet that does not parse is dropped for good, since the whole list is cleared
    // afterwards.
    for (const WorldPacket& packet : state->dyeReplies)
        if (std::optional<DyeItemReply> reply = ParseDyeItemReply(packet))
            replies.push_back(std::move(*reply));
    state->dyeReplies.clear();
    // Copied before the update so that a status is logged once when it changes, not on every frame
    // it stays up.
    const std::u16string before = dyeWindow_.status;
    DyeUpdateResult update =
        UpdateDyeWindow(dyeWindow_, dyeWorldFacts(*state), results, replies, state->ownLooksRevision, renderer);
    QueueDyeRequests(*state, update.requests);
    if (dyeWindow_.status != before && !dyeWindow_.status.empty())
        SessionLogPrintf("dye: %s", DyeLogText(dyeWindow_.status).c_str());
    // The own character wears the server's colours.
    if (update.dyeTableChanged && state->ownEquipmentLooksKnown)
        if (const std::shared_ptr<UploadedCharacterModel>& local = renderer->localCharacterPass().characterModels[0])
            for (std::size_t slot = 0; slot < local->model.dyes.size() && slot < state->ownEquipmentLooks.size(); ++slot)
                local->model.dyes[slot].words = state->ownEquipmentLooks[slot];
}

void ClientApplication::fillDyeWindow(UiFrameSnapshot& snapshot)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr || !dyeWindow_.open)
        return;
    // Pointer position for the view; with the window closed, the snapshot's dyeWindow is left
    // untouched.
    const WindowRouting& pointer = routing();
    std::lock_guard<std::mutex> lock(state->mutex);
    snapshot.dyeWindow = BuildDyeWindowView(dyeWindow_, dyeWorldFacts(*state), pointer.pointer[0], pointer.pointer[1]);
}

} // namespace native
