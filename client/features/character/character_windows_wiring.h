#pragma once
// The character's own windows inside the running game: the stat window (the menu's button 1, its
// points and presets) and the battlefield window (button 9, its brackets and entry), with their
// part of the frame's interface snapshot and their presses.

#include "client/features/character/stat_window.h"
#include "client/features/world_feature.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace native
{

struct BattlefieldWindowState;
struct UiFrameSnapshot;

// What the two windows reach of the world session beyond the feature context; the application
// implements it over its world flow.
class CharacterWindowsLink
{
  public:
    virtual ~CharacterWindowsLink() = default;
    // The two windows' states, kept by the world's frame (null before the world exists).
    virtual StatWindowState* statWindow() = 0;
    virtual BattlefieldWindowState* battlefieldWindow() = 0;
    // The character screen's faction, which the stat window's presets show.
    virtual std::uint8_t rosterFaction() = 0;
    virtual bool shiftHeld() = 0;
    // The point breakdown is asked of the server; it opens in the popup menu at the click.
    virtual void requestStatBreakdown(std::array<std::int32_t, 2> at) = 0;
    virtual void showClientMessage(std::u16string_view text) = 0;
};

class CharacterWindowsWiring final : public WorldFeature
{
  public:
    CharacterWindowsWiring(FeatureContext& context, CharacterWindowsLink& link)
        : context_(context), link_(link)
    {
    }
    CharacterWindowsWiring(const CharacterWindowsWiring&) = delete;
    CharacterWindowsWiring& operator=(const CharacterWindowsWiring&) = delete;

    void toggleStatWindow();
    void closeStatWindow();
    // The held plus or minus, the battlefield's drag and results, and both windows' views.
    void fill(UiFrameSnapshot& snapshot) override;
    // The battlefield window's press and the stat window's presses and releases (interface
    // pixels); true when the press or release was the windows'.
    bool battlefieldMouseDown(std::int32_t x, std::int32_t y);
    bool statWindowMouseDown(std::int32_t x, std::int32_t y) { return statWindowInput(x, y, true); }
    bool statWindowMouseUp(std::int32_t x, std::int32_t y) { return statWindowInput(x, y, false); }

  private:
    std::optional<StatCharacterRecord> ownStatRecord() const;
    bool statWindowInput(std::int32_t x, std::int32_t y, bool down);

    FeatureContext& context_;
    CharacterWindowsLink& link_;
};

} // namespace native
