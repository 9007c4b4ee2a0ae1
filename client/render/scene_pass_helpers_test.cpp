/*
 * Tests the login field text, the moving of LoginFieldState and the placing of the status HUD
 * corner. The drawing test records into a QuadCaptureList and reads back its calls and quads, so
 * it checks the values handed to the quad drawing rather than pixels.
 */
#include "client/render/quad_capture.h"
#include "client/render/scene_pass_helpers.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(ScenePassHelpers, LoginFieldsShowTheAccountAndMaskThePasswordUnlessAskedToShowIt)
{
    struct Case
    {
        std::u16string password;
        bool show;
        std::u16string shown;
    };
    // The last password has three UTF-16 units but would take five bytes in UTF-8, so it fails if
    // the mask ever counts bytes.
    for (const Case& c : {Case{u"", false, u""}, Case{u"", true, u""}, Case{u"secret12", false, u"********"},
                          Case{u"secret12", true, u"secret12"}, Case{u"\u00e9t\u00e9", false, u"***"}})
    {
        LoginFieldState fields;
        fields.accountName = u"rowan";
        fields.password = c.password;
        fields.showPassword = c.show;
        EXPECT_EQ(c.shown, LoginFieldDisplayText(fields, true));
        EXPECT_EQ(u"rowan", LoginFieldDisplayText(fields, false));
    }
}

TEST(ScenePassHelpers, LoginFieldCopiesLeaveNoPasswordBehindWhenMovedOrReplaced)
{
    LoginFieldState typed;
    typed.password = u"hunter22";
    LoginFieldState moved(std::move(typed));
    // The standard leaves a moved-from string valid but unspecified, so the empty source has to
    // come from LoginFieldState itself. Move construction and move assignment are separate code
    // paths, hence both are checked.
    EXPECT_TRUE(typed.password.empty());
    EXPECT_EQ(u"hunter22", moved.password);
    LoginFieldState replaced;
    replaced = std::move(moved);
    EXPECT_TRUE(moved.password.empty());
    EXPECT_EQ(u"hunter22", replaced.password);
}

TEST(ScenePassHelpers, StatusHudCornerSitsBottomRightAndIsClippedNotMoved)
{
    TestQuadRenderer renderer;
    QuadCaptureList list;
    UiFrameSnapshot snapshot;
    list.viewportWidth = 300;
    list.viewportHeight = 200;

    DrawStatusHudCorner(snapshot, renderer.quad, 9u, list, 300, 200); // not asked for
    snapshot.statusHudShown = true;
    DrawStatusHudCorner(snapshot, renderer.quad, std::nullopt, list, 300, 200); // no corner image
    // Checked after both refused draws, so the quad read below can only come from the third call.
    EXPECT_TRUE(list.calls.empty());

    DrawStatusHudCorner(snapshot, renderer.quad, 9u, list, 300, 200);
    ASSERT_EQ(1u, list.quads.size());
    const DrawnQuad& corner = list.quads[0];
    EXPECT_EQ(9u, corner.slot);
    // 300 - 512 = -212 and 200 - 128 = 72: the left part falls outside the viewport while the quad
    // keeps its full size.
    EXPECT_FLOAT_EQ(-212, corner.x);
    EXPECT_FLOAT_EQ(72, corner.y);
    EXPECT_FLOAT_EQ(512, corner.width);
    EXPECT_FLOAT_EQ(128, corner.height);
    EXPECT_EQ((std::array<float, 4>{1, 1, 0, 0}), corner.uv);
    EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), corner.colour);
}

} // namespace
} // namespace native
