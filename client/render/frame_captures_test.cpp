/*
 * Checks which parts of a UI frame are picked for verification and what the copied pixels turn
 * into. The table test needs no GPU: it fills a snapshot, asks for the regions at a given render
 * size and compares ids and rectangles. The fixture tests then draw a known pattern into a small
 * back buffer, record region copies on a command list, run it and compare hashes and pixel counts
 * with values worked out by hand. Readback results are meaningful only after the list has run, so
 * recording, running and reading must stay in that order.
 */
#include "client/render/frame_captures.h"
#include "client/render/thrown_text_test_support.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace native
{
namespace
{

using namespace platform::gpu;

using test::ThrownText;

// Ostrel rectangles that name the routine and the button they came from.
UiRegionLayout FakeLayout(bool ostrelLogin, bool ostrelCharacter, bool available = true)
{
    UiRegionLayout layout;
    layout.ostrelLogin = ostrelLogin;
    layout.ostrelCharacter = ostrelCharacter;
    // Captured by value because the returned layout outlives this call's parameter. The answer is
    // the same for each button.
    layout.actionAvailable = [available](std::int32_t) { return available; };
    // The x coordinate carries the proof: 1002 means the login routine was asked for button 2,
    // while 2005 and 3006 below mean server button 5 and character button 6. The render size is
    // ignored.
    layout.ostrelLoginButton = [](std::int32_t b, std::uint32_t, std::uint32_t) {
        return RegionRect{1000 + b, 1, 2, 3};
    };
    layout.ostrelServerButton = [](std::int32_t b, std::uint32_t, std::uint32_t) {
        return RegionRect{2000 + b, 1, 2, 3};
    };
    layout.ostrelCharacterButton = [](std::int32_t b, std::uint32_t, std::uint32_t) {
        return RegionRect{3000 + b, 1, 2, 3};
    };
    return layout;
}

TEST(UiRegionChoice, RegionsOfEachScreenAtTheirLayoutsRectangles)
{
    // Each case starts from a default snapshot that its set function edits. Only the width varies;
    // the height is 800 for the whole table.
    struct Case
    {
        const char* name;
        std::function<void(UiFrameSnapshot&)> set;
        UiRegionLayout layout;
        std::uint32_t width;
        std::vector<UiRegionChoice> expected;
    };
    // Expected lists are compared whole, so a missing, extra or reordered region fails. In the
    // splash cases a fade of 0.96 gives the centred box, x = (1280 - 512) / 2 = 384 and y = (800 -
    // 256) / 2 = 272, while 0.95 gives nothing. The login screen is also set there to show that a
    // splash still fading in does not let the login button through.
    const Case cases[] = {
        {"splash fully shown",
         [](UiFrameSnapshot& s) { s.splashShown = true, s.splashFade = 0.96f, s.loginScreenShown = true; },
         FakeLayout(false, false),
         1280,
         {{0, {384, 272, 512, 256}}}},
        {"splash fading in",
         [](UiFrameSnapshot& s) { s.splashShown = true, s.splashFade = 0.95f, s.loginScreenShown = true; },
         FakeLayout(false, false),
         1280,
         {}},
        {"world loading",
         [](UiFrameSnapshot& s) { s.worldLoadingFrame = true, s.loginScreenShown = true; },
         FakeLayout(false, false),
         1280,
         {{1, {384, 640, 512, 144}}}},
        {"login button hovered",
         [](UiFrameSnapshot& s) { s.loginScreenShown = true, s.hoveredButton = 2; },
         FakeLayout(false, false),
         1280,
         {{3, {651, 658, 65, 25}}}},
        {"Ostrel login button pressed over hovered",
         [](UiFrameSnapshot& s) { s.loginScreenShown = true, s.hoveredButton = 2, s.pressedButton = 2; },
         FakeLayout(true, false),
         1280,
         {{4, {1002, 1, 2, 3}}}},
        {"Ostrel login button where the login screen draws it",
         [](UiFrameSnapshot& s) { s.loginScreenShown = true; },
         []
         {
             // The button rectangle functions stay empty here, which selects the built-in position
             // instead of a 1000-based one.
             UiRegionLayout drawn;
             drawn.ostrelLogin = true;
             drawn.actionAvailable = [](std::int32_t) { return true; };
             return drawn;
         }(),
         1280,
         {{2, {1101, 668, 123, 49}}}},
        {"login button without its action",
         [](UiFrameSnapshot& s) { s.loginScreenShown = true; },
         FakeLayout(false, false, false),
         1280,
         {}},
        {"server list scrolled to its selected row",
         [](UiFrameSnapshot& s)
         {
             // Row 2 is selected and is also the first one shown, so it lands on the top visible
             // line, y 388, the same y as the single-row list further down.
             s.serverSelectionShown = true, s.serverList.rows.resize(5), s.serverList.selected = 2,
             s.serverList.firstShown = 2;
         },
         FakeLayout(false, false),
         1280,
         {{5, {664, 707, 65, 25}}, {12, {515, 388, 240, 19}}}},
        {"Ostrel server list",
         [](UiFrameSnapshot& s)
         { s.serverSelectionShown = true, s.serverList.rows.resize(3), s.serverList.selected = 1; },
         FakeLayout(true, false),
         1280,
         {{5, {2005, 1, 2, 3}}, {11, {510, 366, 197, 20}}}},
        {"empty server list",
         [](UiFrameSnapshot& s) { s.serverSelectionShown = true; },
         FakeLayout(false, false, false),
         1280,
         {}},
        {"character screen",
         [](UiFrameSnapshot& s) { s.characterSelectionShown = true, s.hoveredButton = 6; },
         FakeLayout(false, false),
         1280,
         {{9, {142, 632, 131, 43}}, {13, {80, 105, 256, 600}}}},
        {"Ostrel character screen, login layout not applied",
         [](UiFrameSnapshot& s)
         {
             // A selection of -1 with one row still yields a row region, taken at the first line.
             // The layout has both Ostrel flags set, yet the server button and row keep the plain
             // rectangles; only the character button and viewport change.
             s.characterSelectionShown = true, s.serverSelectionShown = true, s.serverList.rows.resize(1),
             s.serverList.selected = -1;
         },
         FakeLayout(true, true),
         1280,
         {{5, {664, 707, 65, 25}},
          {8, {3006, 1, 2, 3}},
          {11, {515, 388, 240, 19}},
          {13, {105, 48, 302, 105}}}},
        {"world panels",
         [](UiFrameSnapshot& s)
         {
             s.worldFrame = true, s.playerStatusPanelShown = true, s.playerStatusPanelPosition = {10, 20};
             s.characterSheetShown = true, s.characterSheetPosition = {100, 50};
             s.inventoryShown = true, s.inventoryContentShown = true, s.inventoryContentPage = 1;
             // The panel fits exactly: 1024 + 256 = 1280 and 736 + 64 = 800. The next case moves
             // it one pixel further each way and the region is dropped rather than clamped.
             s.targetPanelShown = true, s.targetPanelPosition = {1024, 736};
         },
         FakeLayout(false, false),
         1280,
         {{14, {10, 20, 256, 128}},
          {15, {100, 50, 580, 539}},
          {17, {8, 252, 496, 256}},
          {18, {1024, 736, 256, 64}}}},
        {"target panel past the edge, inventory without content",
         [](UiFrameSnapshot& s)
         {
             // Without the content flag the open inventory adds no region, so the status panel at
             // its default position is all that remains.
             s.worldFrame = true, s.playerStatusPanelShown = true, s.inventoryShown = true;
             s.targetPanelShown = true, s.targetPanelPosition = {1025, 737};
         },
         FakeLayout(false, false),
         1280,
         {{14, {0, 0, 256, 128}}}},
        {"world panels on a canvas scaled by 1.5",
         [](UiFrameSnapshot& s)
         {
             // Scale applies to positions, not sizes: 21 * 1.5 = 31.5 rounds to 32, and the panel
             // is still 256 x 128.
             s.worldFrame = true, s.interfaceScale = 1.5f, s.playerStatusPanelShown = true;
             s.playerStatusPanelPosition = {10, 21};
             s.characterSheetShown = true, s.characterSheetPosition = {100, 50};
             // 682 * 1.5 = 1023 and 490 * 1.5 = 735, so the panel ends at 1279 and 799, just
             // inside the frame.
             s.targetPanelShown = true, s.targetPanelPosition = {682, 490};
         },
         FakeLayout(false, false),
         1280,
         {{14, {15, 32, 256, 128}}, {15, {150, 75, 580, 539}}, {18, {1023, 735, 256, 64}}}},
        {"a scaled target panel past the edge",
         [](UiFrameSnapshot& s)
         {
             s.worldFrame = true, s.interfaceScale = 1.5f, s.playerStatusPanelShown = true;
             // One unit further right, 683 * 1.5 = 1024.5, and the right edge passes 1280, so the
             // region is left out.
             s.targetPanelShown = true, s.targetPanelPosition = {683, 490};
         },
         FakeLayout(false, false),
         1280,
         {{14, {0, 0, 256, 128}}}},
        {"world panels need 512 pixels",
         [](UiFrameSnapshot& s) { s.worldFrame = true, s.playerStatusPanelShown = true; },
         FakeLayout(false, false),
         511,
         {}},
    };
    for (const Case& c : cases)
    {
        UiFrameSnapshot snapshot;
        c.set(snapshot);
        EXPECT_EQ(c.expected, ChooseUiSnapshotRegions(snapshot, c.layout, c.width, 800)) << c.name;
    }

    UiFrameSnapshot character;
    character.characterSelectionShown = true;
    // 0x80000000 is one more than the largest signed 32-bit value, so this width cannot be held in
    // a rectangle's coordinates and the choice throws.
    EXPECT_EQ(
        "Ostrel character viewport exceeds signed coordinate range",
        ThrownText([&] { ChooseUiSnapshotRegions(character, FakeLayout(false, true), 0x80000000u, 800); }));
}

// An 8 x 4 back buffer whose pixel (x, y) is (30 x, 60 y, 5), except (6, 2), which is dark.
class UiRegionCapture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const ResourceDesc desc =
            ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, 8, 4, 1, kResourceFlagAllowRenderTarget);
        ASSERT_EQ(kOk, gpu.device->createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr,
                                                           backBuffer));
        PlacedSubresourceFootprint fp;
        std::uint64_t total = 0;
        // The footprint gives the row pitch the copy needs, which may be larger than the 32 bytes
        // of eight pixels. The fill loop must therefore step rows by the pitch.
        GetCopyableFootprints(desc, 0, 1, 0, &fp, nullptr, nullptr, &total);
        staging = gpu.buffer(HeapType::Upload, total, kStateGenericRead);
        void* data = nullptr;
        ASSERT_EQ(kOk, staging->map(0, nullptr, &data));
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 8; ++x)
            {
                std::uint8_t* p = static_cast<std::uint8_t*>(data) + y * fp.footprint.rowPitch + x * 4;
                const bool dark = x == 6 && y == 2;
                // The largest values are 30 * 7 = 210 and 60 * 3 = 180, so neither channel wraps.
                p[0] = dark ? 10 : static_cast<std::uint8_t>(30 * x);
                p[1] = dark ? 10 : static_cast<std::uint8_t>(60 * y);
                p[2] = dark ? 10 : 5;
                p[3] = 255;
            }
        staging->unmap(0, nullptr);
        gpu.list->copyTextureRegion(TextureCopyLocation::Subresource(backBuffer.get(), 0), 0, 0, 0,
                                    TextureCopyLocation::Placed(staging.get(), fp));
        // CaptureUiRegion expects the back buffer in the render-target state and returns it to
        // that state, which lets a test record several captures in a row.
        gpu.list->transition(*backBuffer, kStateCopyDest, kStateRenderTarget);
    }

    void TearDown() override
    {
        // Waits first so that messages from submitted work are included and no resource is
        // destroyed while the GPU may still use it.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Declared first so that it is destroyed last, after the resources made from its device. The
    // staging buffer is a member because the copy recorded in SetUp reads it only when the list
    // runs.
    TestGpu gpu;
    std::unique_ptr<Resource> backBuffer, staging;
    FrameCaptures captures;
};

TEST_F(UiRegionCapture, CopiesTheClampedBoxOnceAndHashesIt)
{
    // Starts inside and runs past the right edge: (6, 1) to (8, 3).
    CaptureUiRegion(*gpu.device, *gpu.list, *backBuffer, captures, 5, {6, 1, 4, 2}, 8, 4);
    // An unchanged pointer after the second call shows that the readback was not recreated; the
    // hash below shows that its contents are still the first box.
    const Resource* first = captures.regions[5].buffer.get();
    // Taken once per run: a later frame leaves the region alone.
    CaptureUiRegion(*gpu.device, *gpu.list, *backBuffer, captures, 5, {0, 0, 8, 4}, 8, 4);
    EXPECT_EQ(first, captures.regions[5].buffer.get());
    // Starts beyond both edges: moved to the last column and row, one pixel.
    CaptureUiRegion(*gpu.device, *gpu.list, *backBuffer, captures, 18, {20, 9, 3, 3}, 8, 4);
    gpu.runAndWait();
    ReadUiSnapshotRegions(captures);

    // Independent FNV-1a: XOR first, then multiply, over R, G, B in row order. Alpha is left out,
    // and so is row padding.
    auto hashOf = [](std::initializer_list<std::array<std::uint8_t, 3>> pixels)
    {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (const auto& p : pixels)
            for (std::uint8_t byte : p)
                hash = (hash ^ byte) * 0x100000001B3ull;
        return hash;
    };
    // The box is clamped to 2 x 2 and read row by row: (6, 1), (7, 1), then the dark (6, 2) and
    // (7, 2). The dark pixel still counts towards the hash, although its brightest channel, 10,
    // keeps it out of the visible count.
    EXPECT_EQ(hashOf({{180, 60, 5}, {210, 60, 5}, {10, 10, 10}, {210, 120, 5}}),
              captures.results.uiSnapshotHashes[5]);
    EXPECT_EQ(3u, captures.results.uiSnapshotVisiblePixels[5]); // the dark pixel is not visible
    EXPECT_EQ(hashOf({{210, 180, 5}}), captures.results.uiSnapshotHashes[18]);
    // A region that was never captured keeps its initial zero.
    EXPECT_EQ(0u, captures.results.uiSnapshotHashes[0]);
}

TEST_F(UiRegionCapture, EmptyRectanglesAndUnknownRegionsAreRefused)
{
    EXPECT_EQ("UI snapshot exceeds crop budget",
              ThrownText(
                  [&] {
                      CaptureUiRegion(*gpu.device, *gpu.list, *backBuffer, captures, 3, {1, 1, 0, 2}, 8, 4);
                  }));
    // The budget check comes before the buffer is stored, so a refused region still counts as not
    // captured.
    EXPECT_FALSE(captures.regions[3].buffer);
    EXPECT_EQ("UI snapshot region out of range",
              ThrownText(
                  [&] {
                      // Valid ids run from 0 to 18, so 19 is the first one out of range.
                      CaptureUiRegion(*gpu.device, *gpu.list, *backBuffer, captures, 19, {0, 0, 1, 1}, 8, 4);
                  }));
}

} // namespace
} // namespace native
