// The application's reward windows: the Reward Center (HUD menu button 10) with the loot wheel,
// the reveal popup and the Weapon Skins window, the RaraViv hub (button 13) and the rotation gift.

#include "client/app/client_application.h"

#include "client/app/reward_wiring.h"
#include "client/app/world_entry_flow.h"
#include "client/features/chat/chat_log.h"
#include "client/settings/original_config.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

namespace native
{

// Builds the link on the first call and hands out the same one afterwards. The services capture
// this and look up world_, audio_ and the rest each time they run, so a world that starts or ends
// later is noticed without rebuilding the link. The application must therefore outlive it.
RewardWindowsLink& ClientApplication::rewardLink()
{
    if (rewards_)
        return *rewards_;
    RewardLinkServices services;
    // Null until the player is in the world, even if world_ already exists; the item definitions
    // and bank store below need only world_.
    services.world = [this]() -> WorldState*
    { return world_ && world_->inWorld() ? world_->worldState() : nullptr; };
    services.extent = [this] { return interfaceExtent(); };
    services.cursor = [this]
    {
        const WindowRouting& pointer = routing();
        return std::pair<std::int32_t, std::int32_t>{pointer.pointer[0], pointer.pointer[1]};
    };
    // A raw pointer out of the shared one: it gives the link no share in the map's ownership.
    services.items = [this]() -> const ItemDefinitionMap*
    { return world_ ? world_->sharedItemDefinitions().get() : nullptr; };
    services.cursorHoldsItem = [this] { return world_ && world_->inWorld() && world_->items().holding(); };
    services.bankStore = [this]() -> const BankStoredItems*
    { return world_ ? &world_->trade().bankStore() : nullptr; };
    services.uiSound = [this](std::int32_t sound)
    {
        if (audio_)
            audio_->playUiSound(sound, 1.0f);
    };
    services.messageText = [this](std::uint32_t id)
    {
        // The front end's message table wins; the application's own is the fallback while the
        // front end has none.
        const MessageTable* messages = frontEnd_->messages() ? frontEnd_->messages() : &messages_;
        return std::string(FindMessageText(messages, id));
    };
    services.chatLine = [this](const std::string& text)
    {
        if (world_)
            world_->postChatLine(18, text);
    };
    services.openNotice = [this](const std::u16string& text)
    {
        // One box at a time: if any is showing, the notice is refused and false tells the caller
        // that its text was not shown.
        if (frontEnd_->characterBox != kBoxNone)
            return false;
        frontEnd_->ReleaseMouseCapture();
        frontEnd_->characterBox = kBoxClientMessage;
        frontEnd_->boxText = text;
        return true;
    };
    services.closeNotice = [this](const std::u16string& text)
    {
        // Both kind and text must match, so a notice closes only while it is still the one
        // showing. If another message has taken the box since, that one stays.
        if (frontEnd_->characterBox == kBoxClientMessage && frontEnd_->boxText == text)
        {
            frontEnd_->characterBox = kBoxNone;
            frontEnd_->boxText.clear();
        }
    };
    // With no configuration path each key reads as absent, and the writer below does nothing.
    services.readSetting = [this](std::u16string_view section, std::u16string_view key)
    { return configPath_.empty() ? std::nullopt : ReadOriginalConfigValue(configPath_, section, key); };
    services.writeSetting = [this](std::u16string_view section, std::u16string_view key, const std::u16string& value)
    {
        if (!configPath_.empty())
            WriteOriginalConfigValues(configPath_, {OriginalConfigEdit{std::u16string(section), std::u16string(key), value}});
    };
    rewards_ = std::make_unique<RewardWindowsLink>(std::move(services));
    return *rewards_;
}

void ClientApplication::fillRewardWindows(UiFrameSnapshot& snapshot)
{
    // Out of the world, an existing link is told to leave on every such frame, but none is created
    // just for that. world_ itself must be set before this call, as it is not tested here.
    if (!world_->inWorld() || world_->worldState() == nullptr)
    {
        if (rewards_)
            rewards_->leaveWorld();
        return;
    }
    rewardLink().frame(snapshot);
}

bool ClientApplication::rewardWindowInput(InputCall which, const InputArgs& args)
{
    // Applies the same in-world condition as the frame, plus a test of world_. False means the
    // input was not taken. Past this check, input arriving before the first frame creates the link
    // itself.
    if (!world_ || !world_->inWorld() || world_->worldState() == nullptr)
        return false;
    RewardWindowsLink& link = rewardLink();
    switch (which)
    {
    case InputCall::rewardCenterMouseDown:
        return link.rewardWindowsMouseDown(args.x, args.y);
    case InputCall::lootWheelMouseDown:
        return link.lootWheelMouseDown(args.x, args.y);
    case InputCall::raraVivMouseDown:
        return link.raraVivMouseDown(args.x, args.y);
    case InputCall::raraVivMouseUp:
        return link.raraVivMouseUp(args.x, args.y);
    case InputCall::raraVivMouseMove:
        return link.raraVivMouseMove(args.x, args.y);
    case InputCall::raraVivWheel:
        return link.raraVivWheel(args.x, args.y, args.delta);
    case InputCall::rotationGiveMouseDown:
        return link.rotationGiveMouseDown(args.x, args.y);
    // Dragging names no particular window: the link gets just the pointer position, or the end of
    // the drag, and its result is returned as it is.
    case InputCall::dragMovableWindow:
        return link.dragWindows(args.x, args.y);
    case InputCall::endMovableWindowDrag:
        return link.endDrags();
    // Input calls not listed above are left to others, and the link is not asked about them.
    default:
        return false;
    }
}

} // namespace native
