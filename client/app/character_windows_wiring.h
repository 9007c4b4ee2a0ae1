#pragma once
// The character's own windows inside the running game: the stat window (the menu's button 1, its
// points and presets) and the battlefield window (button 9, its brackets and entry), with their
// part of the frame's interface snapshot and their presses.

#include "client/app/input_host.h"
#include "client/features/character/stat_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class FrontEnd;
class WorldEntryFlow;
struct UiFrameSnapshot;
struct WindowRouting;

// What the two windows reach of the client; each part held by a pointer may still be empty.
struct CharacterWindowsLinks
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<FrontEnd>& frontEnd;              // the roster's faction
    const std::unique_ptr<platform::WindowSystem>& windows; // the held Shift
    std::function<const WindowRouting&()> routing;
    std::function<std::u16string(std::uint32_t)> message;
    std::function<void(std::u16string_view)> showClientMessage;
};

class CharacterWindowsWiring
{
  public:
    explicit CharacterWindowsWiring(CharacterWindowsLinks links) : links_(std::move(links)) {}
    CharacterWindowsWiring(const CharacterWindowsWiring&) = delete;
    CharacterWindowsWiring& operator=(const CharacterWindowsWiring&) = delete;

    void toggleStatWindow();
    void closeStatWindow();
    // The held plus or minus, the battlefield's drag and results, and both windows' views.
    void fill(UiFrameSnapshot& snapshot);
    // The battlefield window's press and the stat window's presses and releases.
    bool input(InputCall which, const InputArgs& args);

  private:
    std::optional<StatCharacterRecord> ownStatRecord() const;

    CharacterWindowsLinks links_;
};

} // namespace native
