/*
 * Stands in for the running game behind the reward windows, so a test can drive them without a
 * game loop. What a window asks for is answered from public fields that the test sets directly,
 * such as the clock, the viewport and the item table. What a window does is kept for the test to
 * read back: chat lines, the notice, the settings and the packets queued in the world state. Time
 * stands still until the test changes it.
 */
#pragma once
// A host for the reward windows' tests: a world state of its own, a clock the test moves, an item
// table with a few named items.

#include "client/features/shop/raraviv_window.h"
#include "client/features/shop/reward_windows.h"
#include "client/features/shop/rotation_give.h"
#include "client/world/world_state.h"

#include <map>
#include <memory>

namespace native::shop_test
{

class TestHost : public ShopRewardsHost, public RaraVivHost, public RotationGiveHost
{
  public:
    TestHost() : state(std::make_unique<WorldState>(1, PlayerStatus{}, AuthoritativeInventory{}))
    {
        ItemRecord sword;
        sword.displayName = u"Sword";
        // The keys hold the type in the high byte and the id in the low byte, so 0x0101 is 1-1.
        items[0x0101] = sword;
        ItemRecord skin;
        skin.displayName = u"Wheel Blade";
        items[0x97F5] = skin; // 151-245
        ItemRecord mall;
        mall.displayName = u"Mall Blade";
        items[0x97F6] = mall; // 151-246
        ItemRecord drop;
        drop.displayName = u"Drop Blade";
        items[0x9801] = drop; // 152-1
    }

    // Clearing inWorld hides the state without destroying it, so a test can leave the world and
    // come back to the same data.
    WorldState* world() override { return inWorld ? state.get() : nullptr; }
    std::uint64_t nowMs() override { return now; }
    // The low 32 bits of the same clock, so both times move together; the tick wraps at 2^32.
    std::uint32_t tick() override { return static_cast<std::uint32_t>(now); }
    std::int32_t viewportWidth() override { return width; }
    std::int32_t viewportHeight() override { return height; }
    std::int32_t cursorX() override { return 0; }
    std::int32_t cursorY() override { return 0; }
    bool instantAnimations() override { return instant; }
    const BankStoredItems* bankStore() override { return &bank; }
    const ItemDefinitionMap* itemDefinitions() override { return &items; }
    std::string messageText(std::uint32_t id) override { return "text " + std::to_string(id); }
    void chatLine(const std::string& text) override { chat.push_back(text); }
    bool openNotice(const std::u16string& text) override
    {
        // A busy box refuses the notice and leaves the stored text as it was.
        if (modalBusy)
            return false;
        notice = text;
        return true;
    }
    void closeNotice(const std::u16string& text) override
    {
        // Only the notice with this very text is closed; a different one stays.
        if (notice == text)
            notice.clear();
    }
    std::optional<std::int32_t> readSetting(const char* key) override
    {
        const auto found = settings.find(key);
        return found == settings.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
    }
    void writeSettings(std::int32_t x, std::int32_t y) override
    {
        // The keys are the ones readSetting() looks up, so a stored position can be read back.
        settings["RotationGiveSystemX"] = x;
        settings["RotationGiveSystemY"] = y;
    }

    // The requests queued so far, taken out.
    std::vector<WorldPacket> sent()
    {
        // Copied before the queue is cleared, so each call returns only what was queued since the
        // last one.
        std::vector<WorldPacket> out(state->outgoingPackets.begin(), state->outgoingPackets.end());
        state->outgoingPackets.clear();
        return out;
    }

    std::unique_ptr<WorldState> state;
    bool inWorld = true;
    std::uint64_t now = 100000;
    std::int32_t width = 1280, height = 720;
    BankStoredItems bank; // the bank's store, as the bank window keeps it
    bool instant = false;
    bool modalBusy = false;
    ItemDefinitionMap items;
    std::vector<std::string> chat;
    std::u16string notice;
    std::map<std::string, std::int32_t> settings;
};

} // namespace native::shop_test
