#include "client/ui/hud/warning_window.h"

#include <gtest/gtest.h>

namespace
{

using native::WarningFigures;
using native::WarningWindowEffects;
using native::WarningWindowState;

constexpr std::uint16_t kMap = native::kWarningWindowMap;

TEST(WarningWindow, OpensOnItsMapUntilDismissed)
{
    WarningWindowState window;
    native::UpdateWarningWindow(window, true, 1, {3, 0, 0});
    EXPECT_FALSE(window.open); // another map: nothing shown
    native::UpdateWarningWindow(window, true, kMap, {0, 0, 0});
    EXPECT_FALSE(window.open); // no count yet
    native::UpdateWarningWindow(window, true, kMap, {3, 0, 0});
    ASSERT_TRUE(window.open);
    EXPECT_FALSE(native::PressWarningWindow(window, 1, 35, 165)); // the mouse passes elsewhere

    // Pressing the close box and letting go outside it keeps the window, but takes the release.
    EXPECT_TRUE(native::PressWarningWindow(window, kMap, 35, 165));
    WarningWindowEffects effects;
    EXPECT_TRUE(native::ReleaseWarningWindow(window, 200, 200, effects));
    EXPECT_TRUE(window.open);
    EXPECT_FALSE(effects.sound || effects.dismissedLine);

    // A close in the box: sound 0 and, the first time only, the chat line.
    EXPECT_TRUE(native::PressWarningWindow(window, kMap, 35, 165));
    EXPECT_TRUE(native::ReleaseWarningWindow(window, 40, 170, effects));
    EXPECT_FALSE(window.open);
    EXPECT_EQ(effects.sound, 0);
    EXPECT_TRUE(effects.dismissedLine);
    native::UpdateWarningWindow(window, true, kMap, {3, 0, 0});
    EXPECT_FALSE(window.open); // dismissed: it does not come back by itself
    const WarningWindowEffects toggled = native::ToggleWarningWindow(window, kMap);
    EXPECT_TRUE(window.open);
    EXPECT_EQ(toggled.sound, 1);
    EXPECT_FALSE(toggled.dismissedLine);
    EXPECT_FALSE(native::ToggleWarningWindow(window, 1).sound); // the key does nothing elsewhere

    // Leaving the world puts it back, closed and no longer dismissed.
    native::UpdateWarningWindow(window, false, kMap, {3, 0, 0});
    EXPECT_FALSE(window.open || window.dismissed);
    EXPECT_EQ(window.x, 30);
    EXPECT_EQ(window.y, 160);
}

TEST(WarningWindow, DragsInsideTheInterfaceAndShowsItsFigures)
{
    WarningWindowState window;
    native::UpdateWarningWindow(window, true, kMap, {0xFFFFFFFB, 7, 42});
    ASSERT_TRUE(native::PressWarningWindow(window, kMap, 130, 200));
    native::DragWarningWindow(window, 2000, -50, 1280, 720);
    EXPECT_EQ(window.x, 1280 - 244);
    EXPECT_EQ(window.y, 0);
    WarningWindowEffects effects;
    EXPECT_TRUE(native::ReleaseWarningWindow(window, 0, 0, effects));
    EXPECT_FALSE(window.dragging);

    native::WarningWindowTexts texts{u"Count", u"Leader", u"Points", std::nullopt};
    native::WarningWindowView view = native::BuildWarningWindowView(window, kMap, {0xFFFFFFFB, 7, 42}, texts);
    ASSERT_TRUE(view.open);
    ASSERT_EQ(view.texts.size(), 5u); // the unknown name leaves its label alone
    EXPECT_EQ(view.texts[1].text, u"-5");
    EXPECT_EQ(view.texts[1].x, window.x + 140);
    EXPECT_EQ(view.texts[4].text, u"7");
    EXPECT_EQ(view.texts[4].y, window.y + 100);
    texts.name = u"Brin";
    EXPECT_EQ(native::BuildWarningWindowView(window, kMap, {1, 7, 42}, texts).texts[3].text, u"Brin");
    EXPECT_FALSE(native::BuildWarningWindowView(window, 1, {1, 7, 42}, texts).open);
}

} // namespace
