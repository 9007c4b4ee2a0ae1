#pragma once
// The world's interface windows of one world renderer. The interface pass asks for each element
// in its fixed order; one small function per element draws its window from the element's own
// record in the frame's snapshot. Elements without a routine here go to the original-layout
// windows behind it (the status HUD, the target bar, the effect and cast bars, the dialogs).
// What a window keeps between frames (the menu bar's trails) lives here.

#include "client/render/interface_window_hooks.h"
#include "client/ui/modern/windows/chat_box_drawing.h"
#include "client/ui/modern/windows/main_menu_bar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace native
{

class ModernToolkit;
class SceneRenderer;

class ModernHudWindows final : public InterfaceWindowHooks
{
  public:
    // fallback draws the elements without a routine here (may be none).
    ModernHudWindows(SceneRenderer& renderer, InterfaceWindowHooks* fallback);

    void drawElement(InterfaceElement element, std::uint8_t instance, platform::gpu::CommandList& list,
                     const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height) override;

    void setFallback(InterfaceWindowHooks* fallback) { fallback_ = fallback; }
    // The chat box's drawing services of this frame.
    void setChatDrawing(const ChatBoxDrawing& drawing) { chatDrawing_ = drawing; }
    // The message table's texts by number (the blessing effects' lines).
    void setMessageText(std::function<std::u16string(std::uint32_t)> text) { messageText_ = std::move(text); }
    const MainMenuBarTrails& menuTrails() const { return menuTrails_; }

  private:
    struct Frame
    {
        std::uint8_t instance;
        platform::gpu::CommandList& list;
        const UiFrameSnapshot& snapshot;
        std::uint32_t width;
        std::uint32_t height;
    };
    ModernToolkit* toolkit() const;
    void passOn(InterfaceElement element, const Frame& frame);

    void drawMainMenuBar(const Frame& frame);
    void drawQuickSlotBars(const Frame& frame);
    void drawLiveWindow(const Frame& frame);
    void drawChatWindow(const Frame& frame);
    void drawCommunityWindow(const Frame& frame);
    void drawRewardWindows(const Frame& frame);
    void drawRotationGive(const Frame& frame);
    void drawQuestTracker(const Frame& frame);
    void drawOnlineReward(const Frame& frame);
    void drawCompanionPanel(const Frame& frame);
    void drawSearchBox(const Frame& frame);

    SceneRenderer& renderer_;
    InterfaceWindowHooks* fallback_ = nullptr;
    std::function<std::u16string(std::uint32_t)> messageText_;
    MainMenuBarTrails menuTrails_;
    std::u16string menuTooltipTitle_; // the menu bar's tooltip last logged
    std::size_t menuTooltipLines_ = 0;
    bool menuShown_ = false;
    bool blessingBannerShown_ = false;
    bool quickSlotsShown_ = false;
    bool countdownShown_ = false; // a skill cell counts its cooldown down
    // Where the revolver was last drawn, told again whenever it moves, turns or changes page.
    std::array<std::int32_t, 5> revolverDrawn_{-1, -1, -1, -1, -1};
    std::array<std::size_t, 3> keyHintsDrawn_{}; // the key hints as last told
    bool livePanelShown_ = false;
    bool raraVivShown_ = false;
    std::uint8_t rewardWindowsShown_ = 0;
    bool rotationGiveShown_ = false;
    ChatBoxDrawing chatDrawing_;
    bool chatBoxDrawn_ = false;
    bool communityDrawn_ = false;
    bool questTrackerDrawn_ = false;
    // The companion panel's state as last told: ready, asking, resting, an answer (-1: not drawn).
    std::int32_t companionPanelState_ = -1;
    std::int32_t searchBoxRows_ = -1;
};

} // namespace native
