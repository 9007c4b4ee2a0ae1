#pragma once
// The community window in the running game: opened by the HUD menu's "Social" button, its rows
// made once a frame from the guild and community lists, its mouse and typing, and the guild and
// community requests its controls ask for.

#include "client/features/skills_party/social_window.h"
#include "client/features/world_feature.h"
#include "client/ui/window_manager.h"

#include <cstdint>
#include <string>

namespace native
{

struct GuildModel;
struct CommunityLists;

// The community footer's key cap that closes the window as Escape does: a control on its body,
// relative to the window (its press closes the window and never grips it).
inline constexpr WindowBox kCommunityEscCap{724, 503, 38, 19};

// What the window reads and asks of the world session; the application implements it over its
// world flow, which keeps the window's state beside the confirm prompts that answer it.
class CommunityLink
{
  public:
    virtual ~CommunityLink() = default;
    // The window's state (null off the world).
    virtual SocialWindowState* window() = 0;
    virtual std::uint16_t installedMap() = 0;
    virtual GuildModel& guild() = 0;
    virtual CommunityLists& community() = 0;
    virtual void chatNamedMessage(int channel, std::uint32_t number, const std::string& name) = 0;
    virtual void addChatLine(std::uint32_t channel, std::uint32_t messageId) = 0;
    virtual void openWhisperTo(const std::string& name) = 0;
    virtual bool chatInputOpen() = 0;
    virtual void closeChatInput() = 0;
    // Asks the confirm prompt of a kind about a row; false when it could not be asked.
    virtual bool askConfirm(std::int32_t kind, std::uint32_t id, const std::u16string& text) = 0;
};

class CommunityFeature final : public WorldFeature
{
  public:
    CommunityFeature(FeatureContext& context, CommunityLink& link) : context_(context), link_(link) {}

    // The window's rows and the menu bar's open flag.
    void fill(UiFrameSnapshot& snapshot) override;

    void toggle();
    // Mouse down, up, move and wheel; typing (character) and keys (key, with its message).
    bool input(const FeatureInput& input);
    bool key(std::uint32_t virtualKey, bool keyDown);
    // The window as the window manager keeps it (its close goes through the manager's id).
    ManagedWindow managedWindow(WindowId id);

  private:
    void submitEdit();
    void runOutcome(const SocialOutcome& outcome);
    SocialWindowState* openWindow();

    FeatureContext& context_;
    CommunityLink& link_;
    WindowId id_ = 0;
};

} // namespace native
