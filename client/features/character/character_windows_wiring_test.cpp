#include "client/features/character/character_windows_wiring.h"

#include "client/features/character/battlefield_window.h"
#include "client/features/state_only_context.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

class WindowStates final : public CharacterWindowsLink
{
  public:
    StatWindowState stat;
    BattlefieldWindowState battlefield;

    StatWindowState* statWindow() override { return &stat; }
    BattlefieldWindowState* battlefieldWindow() override { return &battlefield; }
    std::uint8_t rosterFaction() override { return 0; }
    bool shiftHeld() override { return false; }
    void requestStatBreakdown(std::array<std::int32_t, 2>) override {}
    void showClientMessage(std::u16string_view) override {}
};

// The stat window opens only in the world; any release ends the battlefield window's drag, also
// with the stat window closed, and a release with neither is not the windows'.
TEST(CharacterWindows, TheStatWindowOpensInTheWorldAndAnyReleaseEndsTheBattlefieldsDrag)
{
    StateOnlyContext context;
    WindowStates link;
    CharacterWindowsWiring windows(context, link);
    windows.toggleStatWindow();
    EXPECT_FALSE(link.stat.open);

    const std::shared_ptr<WorldState> state = MakeWorldState(7, PlayerStatus{}, AuthoritativeInventory{});
    context.state = state.get();
    windows.toggleStatWindow();
    EXPECT_TRUE(link.stat.open);
    windows.closeStatWindow();
    EXPECT_FALSE(link.stat.open);

    link.battlefield.dragging = true;
    EXPECT_TRUE(windows.statWindowMouseUp(900, 700));
    EXPECT_FALSE(link.battlefield.dragging);
    EXPECT_FALSE(windows.statWindowMouseUp(900, 700));
}

} // namespace
} // namespace native
