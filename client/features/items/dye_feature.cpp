/*
 * Connects the dye window's rules to the running client: it gathers facts from the world state and
 * the drawn model, passes them with mouse input and server replies to the window's free functions,
 * and puts the packets they return on the outgoing queue. One DyeWindowState is kept across calls
 * and emptied on entering the world. worldFacts takes no lock itself, so callers hold the world
 * state's mutex while they build the facts and while they use them, because the facts point into
 * the live inventory. Replies are drained in takePackets; fill turns the state into a view for the
 * frame.
 */
#include "client/features/items/dye_feature.h"

#include "client/audio/game_audio.h"
#include "client/data/cooked/definition_records.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/codepage.h"

#include <mutex>

namespace native
{
namespace
{

std::string DyeLogText(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Moves the packets to the outgoing queue in order and leaves the vector empty. The size is logged
// before the move, since a moved-from payload no longer has it. The caller holds the state's
// mutex.
void QueueDyeRequests(WorldState& state, std::vector<WorldPacket>& requests)
{
    for (WorldPacket& request : requests)
    {
        SessionLogPrintf("dye: request 0x%04X (%zu bytes)", request.opcode, request.payload.size());
        state.outgoingPackets.push_back(std::move(request));
    }
    requests.clear();
}

} // namespace

DyeWorldFacts DyeFeature::worldFacts(WorldState& state)
{
    DyeWorldFacts facts;
    facts.inventory = &state.inventory;
    facts.features = state.serverFeatureMask;
    facts.nowMs = static_cast<std::uint64_t>(context_.nowNanoseconds() / 1'000'000);
    const auto [width, height] = context_.interfaceExtent();
    facts.width = width;
    facts.height = height;
    // Until the server names the own colours, the character record's (on the entered model).
    facts.ownColours = state.ownEquipmentLooks;
    if (!state.ownEquipmentLooksKnown)
        model_.modelColours(facts.ownColours);
    if (model_.renderer() != nullptr)
    {
        const std::uint32_t ownId = state.ownCharacterId;
        facts.regionMask = [this, ownId](std::uint8_t slot) { return model_.regionMask(ownId, slot); };
        // Only the returned flag matters here. The colours go into a scratch table so that
        // facts.ownColours keeps the values set above.
        DyeColourTable probe{};
        facts.previewAvailable = model_.modelColours(probe);
    }
    // The lambda holds its own shared_ptr, which keeps the definitions alive as long as the facts.
    // Without definitions itemName stays unset, and the view tests for that before calling it.
    if (const std::shared_ptr<const ItemDefinitionMap> items = context_.itemDefinitions())
        facts.itemName = [items](std::uint16_t key)
        {
            const auto found = items->find(key);
            return found == items->end() ? std::u16string() : GameTextToWide(found->second.nameText);
        };
    return facts;
}

void DyeFeature::enterWorld() { ResetDyeWindow(window_); }

void DyeFeature::toggle()
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    ToggleDyeWindow(window_, worldFacts(*state));
    SessionLogPrintf("dye: window %s", window_.open ? "opened" : "closed");
}

void DyeFeature::openOn(std::uint8_t slot)
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    const DyeWorldFacts facts = worldFacts(*state);
    // Toggling an open window would close it, so only a closed one is toggled. SelectDyePart may
    // settle on another slot than the one asked for, which is why the log prints window_.part.
    if (!window_.open)
        ToggleDyeWindow(window_, facts);
    SelectDyePart(window_, facts, slot);
    SessionLogPrintf("dye: window opened on place %u", static_cast<unsigned>(window_.part));
}

void DyeFeature::useDyeItem(InventoryAddress address)
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<WorldPacket> requests = UseDyeItem(window_, worldFacts(*state), address);
    SessionLogPrintf("dye: dye item %u %u in use", static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
    QueueDyeRequests(*state, requests);
}

bool DyeFeature::cancel()
{
    if (!window_.open)
        return false;
    if (GameAudio* audio = context_.audio())
        audio->playUiSound(1, 1.0f);
    // toggle locks the world state's mutex itself and std::mutex is not recursive, so cancel must
    // not be called with that lock held.
    toggle();
    return true;
}

bool DyeFeature::rightPress(std::int32_t x, std::int32_t y)
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (state == nullptr || !window_.open)
        return false;
    std::lock_guard<std::mutex> lock(state->mutex);
    return IsPointInDyeWindow(window_, worldFacts(*state), x, y);
}

bool DyeFeature::consumeClicks()
{
    const WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    return state != nullptr && ConsumeDyeClicks(window_);
}

bool DyeFeature::input(const FeatureInput& input)
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (state == nullptr || !window_.open)
        return false;
    switch (input.kind)
    {
    case FeatureInput::Kind::mouseMove:
        if (!window_.dragging && !window_.rotating)
            return false;
        DragDyeWindow(window_, input.x, input.y);
        return true;
    case FeatureInput::Kind::mouseUp: return ConsumeDyeClicks(window_);
    case FeatureInput::Kind::wheel:
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        return WheelDyeWindow(window_, worldFacts(*state), input.x, input.y, input.delta);
    }
    case FeatureInput::Kind::mouseDown: break;
    default: return false;
    }
    DyeClickResult click;
    {
        // The click is resolved and its packets are queued under the lock, while the clipboard
        // write and the logging below run after it is released. The clipboard read is a callback
        // inside DyeWindowMouseDown and so still runs under it.
        std::lock_guard<std::mutex> lock(state->mutex);
        click = DyeWindowMouseDown(window_, worldFacts(*state), input.x, input.y,
                                   [this] { return model_.clipboardText().value_or(std::u16string()); });
        QueueDyeRequests(*state, click.requests);
    }
    if (click.copyText)
    {
        if (!model_.setClipboardText(*click.copyText))
            SessionLogPrintf("dye: the clipboard took no colour");
        else
            SessionLogPrintf("dye: colour %s copied", DyeLogText(*click.copyText).c_str());
    }
    if (click.closed)
        SessionLogPrintf("dye: window closed");
    return click.taken;
}

void DyeFeature::takePackets()
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    // Without a renderer the replies stay queued in the world state for a later call.
    const void* renderer = model_.renderer();
    if (state == nullptr || renderer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<std::uint8_t> results;
    for (const DyeReplyFlags& flags : state->dyeReplyFlags)
        if (flags.present)
            results.push_back(flags.b);
    state->dyeReplyFlags.clear();
    std::vector<DyeItemReply> replies;
    // Replies that ParseDyeItemReply rejects are dropped, because the clear below removes them
    // with the rest.
    for (const WorldPacket& packet : state->dyeReplies)
        if (std::optional<DyeItemReply> reply = ParseDyeItemReply(packet))
            replies.push_back(std::move(*reply));
    state->dyeReplies.clear();
    // Kept so that a status is logged once, when this update changes it, and not on each call.
    const std::u16string before = window_.status;
    DyeUpdateResult update =
        UpdateDyeWindow(window_, worldFacts(*state), results, replies, state->ownLooksRevision, renderer);
    QueueDyeRequests(*state, update.requests);
    if (window_.status != before && !window_.status.empty())
        SessionLogPrintf("dye: %s", DyeLogText(window_.status).c_str());
    // The own character wears the server's colours.
    if (update.dyeTableChanged && state->ownEquipmentLooksKnown)
        model_.wearColours(state->ownEquipmentLooks);
}

void DyeFeature::fill(UiFrameSnapshot& snapshot)
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (state == nullptr || !window_.open)
        return;
    const auto [x, y] = context_.pointer();
    std::lock_guard<std::mutex> lock(state->mutex);
    snapshot.dyeWindow = BuildDyeWindowView(window_, worldFacts(*state), x, y);
}

} // namespace native
