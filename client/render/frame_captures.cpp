/*
 * Copies parts of a rendered frame, or whole textures, into CPU-readable buffers and later checks
 * or saves what they hold. Work falls into two phases that share the FrameCaptures object:
 * recording functions create a readback buffer, store its footprint and put a copy on the command
 * list; reading functions map that buffer and use the same footprint to find each row. The GPU
 * must have finished the recorded copies before a reading function runs, because nothing here
 * waits for it. Interface regions are first chosen from the UI state as rectangles, then clamped,
 * copied and finally reduced to a hash and a pixel count. Previews and screenshots go through
 * whole-texture copies instead.
 */
#include "client/render/frame_captures.h"

#include "client/render/front_end_overlays.h"
#include "client/render/gpu_failure.h"
#include "client/render/scene_utilities.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/errors.h"
#include "platform/fs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

namespace
{

// The buffer starts in the copy-destination state because a readback heap resource has to stay in
// it. The size is stored only once creation has succeeded, and MappedReadback later uses it as the
// range to map. The caller sets the footprint, without which rows cannot be located.
void CreateReadback(Device& device, ReadbackCopy& copy, std::uint64_t bytes, const char* step)
{
    ThrowIfDeviceFailed(device.createCommittedResource(HeapType::Readback, ResourceDesc::Buffer(bytes),
                                                       kStateCopyDest, nullptr, copy.buffer),
                        step, &device);
    copy.totalBytes = bytes;
}

// Maps the whole buffer for reading; unmaps when it goes.
class MappedReadback
{
  public:
    // Keeps a reference to the copy, so the copy and its buffer must outlive this object. If
    // mapping fails the constructor throws, and the destructor, with its unmap, does not run.
    MappedReadback(ReadbackCopy& copy, const char* step) : copy_(copy)
    {
        const Range range{0, static_cast<std::size_t>(copy.totalBytes)};
        void* data = nullptr;
        ThrowIfFailed(copy.buffer->map(0, &range, &data), step);
        data_ = static_cast<const std::uint8_t*>(data);
    }
    ~MappedReadback()
    {
        // The empty range tells the driver that the CPU wrote nothing, so there is nothing to
        // carry back to the buffer.
        const Range none{0, 0};
        copy_.buffer->unmap(0, &none);
    }
    MappedReadback(const MappedReadback&) = delete;
    MappedReadback& operator=(const MappedReadback&) = delete;
    // Rows lie rowPitch bytes apart, which can be more than width times 4 because the copy pads
    // them for alignment. Step to a row through this method rather than by running on from the end
    // of the previous one. The row number is not checked against the height.
    const std::uint8_t* pixelRow(std::uint32_t row) const
    {
        return data_ + copy_.footprint.offset +
               static_cast<std::uint64_t>(row) * copy_.footprint.footprint.rowPitch;
    }

  private:
    ReadbackCopy& copy_;
    const std::uint8_t* data_ = nullptr;
};

// Low byte first, the order the bitmap header needs whatever the host's own byte order is; PutU32
// does the same, so 54 becomes the bytes 54, 0, 0, 0.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Its brightest channel, 19, is below the threshold of 20 in ReadUiSnapshotRegions, so this colour
// is not counted as visible there either. Changing one value means looking at the other.
constexpr std::uint8_t kBackground[3] = {6, 10, 19};

} // namespace

// Moves the corner into the target first, then cuts the size to what is left from that corner.
// With a width of 1024, x 1000 and width 65 become x 1000 and width 24. A negative x moves to 0
// without shortening the width, and a zero or negative size stays as it is for the caller to
// reject. Both target dimensions must be at least 1, or the clamp's bounds would be reversed.
void ClampRegion(RegionRect& rect, std::uint32_t width, std::uint32_t height)
{
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    rect.x = static_cast<std::int32_t>(std::clamp<std::int64_t>(rect.x, 0, w - 1));
    rect.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(rect.y, 0, h - 1));
    rect.width = static_cast<std::int32_t>(std::min<std::int64_t>(rect.width, w - rect.x));
    rect.height = static_cast<std::int32_t>(std::min<std::int64_t>(rect.height, h - rect.y));
}

// Changes the caller's rectangle to the clamped one, which the caller then needs for its copy box.
// The footprint describes a texture of just the region's size in the back buffer's format, so the
// buffer holds only the crop.
PlacedSubresourceFootprint UiRegionFootprint(const ResourceDesc& backBuffer, RegionRect& rect,
                                             std::uint32_t renderWidth, std::uint32_t renderHeight,
                                             std::uint64_t& totalBytes)
{
    ClampRegion(rect, renderWidth, renderHeight);
    // Starts at the largest value so that an empty rectangle, which skips the footprint query,
    // still fails the budget test below and throws.
    totalBytes = ~0ull;
    PlacedSubresourceFootprint footprint;
    if (rect.width > 0 && rect.height > 0)
    {
        ResourceDesc desc = backBuffer;
        desc.width = static_cast<std::uint64_t>(rect.width);
        desc.height = static_cast<std::uint32_t>(rect.height);
        GetCopyableFootprints(desc, 0, 1, 0, &footprint, nullptr, nullptr, &totalBytes);
    }
    if (totalBytes == 0 || totalBytes > kUiSnapshotBudgetBytes)
        throw std::runtime_error("UI snapshot exceeds crop budget");
    return footprint;
}

// Records one region's copy. The back buffer must be in the render-target state on entry and is
// returned to it, so drawing can go on afterwards. Both the budget check and the buffer creation
// come before the first transition, so a throw from either leaves the back buffer's state alone.
void CaptureUiRegion(Device& device, CommandList& list, Resource& backBuffer, FrameCaptures& captures,
                     std::uint32_t regionId, RegionRect rect, std::uint32_t renderWidth,
                     std::uint32_t renderHeight)
{
    if (regionId >= kUiSnapshotRegionCount)
        throw std::runtime_error("UI snapshot region out of range");
    ReadbackCopy& region = captures.regions[regionId];
    // The first capture of a region is kept: while its buffer exists, later frames that choose the
    // same id record nothing.
    if (region.buffer)
        return;
    std::uint64_t total = 0;
    const PlacedSubresourceFootprint footprint =
        UiRegionFootprint(backBuffer.desc(), rect, renderWidth, renderHeight, total);
    CreateReadback(device, region, total, "Create UI-only snapshot");
    region.footprint = footprint;
    // The clamp has made both coordinates non-negative, so the unsigned casts keep their values.
    const auto x = static_cast<std::uint32_t>(rect.x);
    const auto y = static_cast<std::uint32_t>(rect.y);
    const Box box{
        x, y, 0, x + static_cast<std::uint32_t>(rect.width), y + static_cast<std::uint32_t>(rect.height), 1};
    list.transition(backBuffer, kStateRenderTarget, kStateCopySource);
    list.copyTextureRegion(TextureCopyLocation::Placed(region.buffer.get(), footprint), 0, 0, 0,
                           TextureCopyLocation::Subresource(&backBuffer, 0), &box);
    list.transition(backBuffer, kStateCopySource, kStateRenderTarget);
}

// Maps the UI state to region ids and rectangles without touching the GPU. The ids index the
// captures' regions and results, so each must stay below kUiSnapshotRegionCount. A button owns
// three consecutive ids, one per state: 2 to 4 for button 2, 5 to 7 for button 5 and 8 to 10 for
// button 6. Rectangles may reach past the target here, as they are clamped when captured.
std::vector<UiRegionChoice> ChooseUiSnapshotRegions(const UiFrameSnapshot& snapshot,
                                                    const UiRegionLayout& layout, std::uint32_t width,
                                                    std::uint32_t height)
{
    // Rectangles are computed in 64 bits and stored as the signed 32-bit values the clamp takes.
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    std::vector<UiRegionChoice> chosen;
    auto add = [&](std::uint32_t id, std::int64_t x, std::int64_t y, std::int64_t rw, std::int64_t rh)
    {
        // Saturates instead of wrapping, so a coordinate far outside the range stays on its own
        // side of the screen and the later clamp puts it at the right edge.
        const auto narrow = [](std::int64_t v)
        {
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(
                v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        };
        chosen.push_back({id, {narrow(x), narrow(y), narrow(rw), narrow(rh)}});
    };
    // The state offset of a button: 0 normal, 1 hovered, 2 pressed; none while its action is
    // not available.
    auto buttonState = [&](std::int32_t button) -> std::optional<std::uint32_t>
    {
        if (!layout.actionAvailable || !layout.actionAvailable(button))
            return std::nullopt;
        // Pressed is tested before hovered, so a button that is both counts as pressed.
        if (snapshot.pressedButton == button)
            return 2u;
        return snapshot.hoveredButton == button ? 1u : 0u;
    };
    auto addRect = [&](std::uint32_t id, const RegionRect& r) { add(id, r.x, r.y, r.width, r.height); };
    // The Ostrel login and server buttons lie where those screens draw them unless the layout
    // says otherwise.
    auto ostrelButton = [&](const auto& given,
                            ScreenRect (*drawn)(std::int32_t, std::uint32_t, std::uint32_t),
                            std::int32_t button)
    {
        if (given)
            return given(button, width, height);
        const ScreenRect r = drawn(button, width, height);
        return RegionRect{r.x, r.y, r.width, r.height};
    };

    // Once character selection is shown, the login and server regions use the ordinary positions
    // even if the layout asks for the Ostrel ones.
    const bool ostrelLogin = layout.ostrelLogin && !snapshot.characterSelectionShown;
    // The Ostrel rectangles are in signed 32-bit coordinates, so a larger target is refused here
    // before any of them is computed.
    if (layout.ostrelCharacter && snapshot.characterSelectionShown && !snapshot.splashShown &&
        (w > std::numeric_limits<std::int32_t>::max() || h > std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("Ostrel character viewport exceeds signed coordinate range");

    if (snapshot.splashShown)
    {
        // A splash still fading yields no region, since its pixels would differ from frame to
        // frame and so would the hash.
        if (snapshot.splashFade > 0.95f)
            add(0, w / 2 - 256, h / 2 - 128, 512, 256);
    }
    else if (snapshot.worldLoadingFrame)
        add(1, w / 2 - 256, h - 160, 512, 144);
    else if (snapshot.loginScreenShown)
    {
        // On a 1024 by 768 target the ordinary rectangle starts at x 512 + 11 = 523 and y 768 - 24
        // - 117 = 627. A hovered button gives id 3.
        if (const auto state = buttonState(2))
        {
            if (ostrelLogin)
                addRect(2 + *state, ostrelButton(layout.ostrelLoginButton, OstrelLoginButtonRect, 2));
            else
                add(2 + *state, w / 2 + 11, h - h / 32 - 117, 65, 25);
        }
    }
    if (!snapshot.splashShown && snapshot.serverSelectionShown)
    {
        if (const auto state = buttonState(5))
        {
            if (ostrelLogin)
                addRect(5 + *state, ostrelButton(layout.ostrelServerButton, OstrelServerButtonRect, 5));
            else
                add(5 + *state, w / 2 + 24, h - h / 20 - 53, 65, 25);
        }
    }
    if (!snapshot.splashShown && snapshot.characterSelectionShown)
    {
        if (const auto state = buttonState(6))
        {
            if (layout.ostrelCharacter)
            {
                // There is no built-in position to fall back on here, unlike the login and server
                // buttons: without the layout's function the button yields no region.
                if (layout.ostrelCharacterButton)
                    addRect(8 + *state, layout.ostrelCharacterButton(6, width, height));
            }
            else
                add(8 + *state, w / 16 + 62, h / 2 + 232, 131, 43);
        }
    }
    if (!snapshot.splashShown && snapshot.serverSelectionShown && !snapshot.serverList.rows.empty())
    {
        const UiServerList& list = snapshot.serverList;
        // The id tells whether the first row on show is the selected one (12) or not (11), because
        // the highlight changes the pixels and the two looks need separate hashes.
        const std::uint32_t id = list.selected == list.firstShown ? 12 : 11;
        if (ostrelLogin)
            add(id, w / 2 - 130, h - 434, 197, 20);
        else
            add(id, w / 2 - 125, h - h / 20 - 372, 240, 19);
    }
    if (!snapshot.splashShown && snapshot.characterSelectionShown)
    {
        if (layout.ostrelCharacter)
            add(13, w / 4 - 215, h / 2 - 352, 302, 105);
        else
        {
            const ScreenRect list = ModernCharacterListRect(width, height);
            add(13, list.x, list.y, list.width, list.height);
        }
    }
    // The minimum of 512 each way lets the fixed inventory rectangle fit whole: it ends at 8 + 496
    // = 504 across and 252 + 256 = 508 down.
    if (snapshot.worldFrame && w >= 512 && h >= 512 && snapshot.playerStatusPanelShown)
    {
        // The world's windows stand on the interface's canvas, which the interface scale
        // stretches over the back buffer: their corners in back-buffer pixels.
        const double scale = snapshot.interfaceScale > 0.0f ? snapshot.interfaceScale : 1.0;
        // Only corners are scaled; the sizes passed to add are in back-buffer pixels. At scale 1.5
        // the corner (10, 21) becomes (15, 32), as 31.5 rounds away from zero.
        const auto corner = [scale](const std::array<std::int32_t, 2>& at) {
            return std::array<std::int64_t, 2>{std::llround(at[0] * scale), std::llround(at[1] * scale)};
        };
        const auto panel = corner(snapshot.playerStatusPanelPosition);
        add(14, panel[0], panel[1], 256, 128);
        if (snapshot.characterSheetShown)
        {
            const auto sheet = corner(snapshot.characterSheetPosition);
            add(15, sheet[0], sheet[1], 580, 539);
        }
        if (snapshot.inventoryShown && snapshot.inventoryContentShown)
            add(snapshot.inventoryContentPage != 0 ? 17 : 16, 8, 252, 496, 256);
        const auto target = corner(snapshot.targetPanelPosition);
        // The target panel is taken only when it lies wholly inside the target. The clamp would
        // otherwise crop or shift it, and its hash would depend on where the panel stood.
        if (snapshot.targetPanelShown && target[0] >= 0 && target[1] >= 0 && target[0] + 256 <= w &&
            target[1] + 64 <= h)
            add(18, target[0], target[1], 256, 64);
    }
    return chosen;
}

// Choosing and copying use the same width and height, so rectangles are clamped to the target they
// were computed for. A region that throws stops the loop, with the copies before it already
// recorded.
void CaptureUiSnapshotRegions(Device& device, CommandList& list, Resource& backBuffer,
                              FrameCaptures& captures, const UiFrameSnapshot& snapshot,
                              const UiRegionLayout& layout, std::uint32_t width, std::uint32_t height)
{
    for (const UiRegionChoice& choice : ChooseUiSnapshotRegions(snapshot, layout, width, height))
        CaptureUiRegion(device, list, backBuffer, captures, choice.id, choice.rect, width, height);
}

// Copies the whole of subresource 0. No transition is recorded, so the caller must already have
// the source in the copy-source state, unlike CaptureUiRegion, which handles its own.
void CopyToReadback(Device& device, CommandList& list, Resource& source, ReadbackCopy& destination)
{
    PlacedSubresourceFootprint footprint;
    // If the footprint query cannot describe the texture, the total stays at or becomes the
    // largest value, and the ceiling test rejects it.
    std::uint64_t total = ~0ull;
    GetCopyableFootprints(source.desc(), 0, 1, 0, &footprint, nullptr, nullptr, &total);
    if (total == 0 || total > kPreviewReadbackCeilingBytes)
        throw std::runtime_error("Preview verification exceeds 64 MiB readback ceiling");
    CreateReadback(device, destination, total, "Create preview verification readback");
    destination.footprint = footprint;
    list.copyTextureRegion(TextureCopyLocation::Placed(destination.buffer.get(), footprint), 0, 0, 0,
                           TextureCopyLocation::Subresource(&source, 0));
}

// Reduces each captured region to a hash and a visible-pixel count. Regions without a buffer leave
// their results untouched, and the buffers are not released, so CaptureUiRegion goes on skipping
// those ids. Pixels are read as four bytes each.
void ReadUiSnapshotRegions(FrameCaptures& captures)
{
    for (std::uint32_t id = 0; id < kUiSnapshotRegionCount; ++id)
    {
        ReadbackCopy& region = captures.regions[id];
        if (!region.buffer)
            continue;
        MappedReadback mapped(region, "Read UI-only GPU snapshot");
        // This is 64-bit FNV-1a: each byte is mixed in by exclusive or, then multiplied by the
        // prime. Pixel order matters, and row padding stays out because the loop stops at the
        // region's width.
        std::uint64_t hash = 0xCBF29CE484222325ull;
        std::uint64_t visible = 0;
        for (std::uint32_t row = 0; row < region.footprint.footprint.height; ++row)
        {
            const std::uint8_t* p = mapped.pixelRow(row);
            for (std::uint32_t column = 0; column < region.footprint.footprint.width; ++column, p += 4)
            {
                // The fourth byte is left out, so a difference in alpha alone does not change the
                // hash.
                for (int c = 0; c < 3; ++c)
                {
                    hash ^= p[c];
                    hash *= 0x100000001B3ull;
                }
                if (std::max({p[0], p[1], p[2]}) > 20)
                    ++visible;
            }
        }
        captures.results.uiSnapshotHashes[id] = hash;
        captures.results.uiSnapshotVisiblePixels[id] = visible;
    }
}

// Builds an uncompressed 32-bit bitmap in memory: a 14-byte file header, a 40-byte info header,
// then the pixels. At 32 bits a row is always a multiple of four bytes, so the output needs no
// padding even when the source rows have some. A 2 by 1 image takes 54 + 8 = 62 bytes.
std::vector<std::uint8_t> BuildCaptureBitmap(const std::uint8_t* pixels, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t rowPitch)
{
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(width) * height * 4;
    // The header stores the file size in 32 bits, so a larger image is refused before anything is
    // allocated.
    if (54 + imageBytes > 0xFFFFFFFFull)
        throw std::runtime_error("Writing GPU capture failed");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(54 + imageBytes));
    out.push_back('B');
    out.push_back('M');
    PutU32(out, static_cast<std::uint32_t>(54 + imageBytes));
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, width);
    // A negative height marks the rows as running from top to bottom, which matches the readback's
    // order; with a positive one the picture would appear upside down. A height of 768 is stored
    // as 0xFFFFFD00.
    PutU32(out, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(imageBytes));
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    for (std::uint32_t row = 0; row < height; ++row)
    {
        const std::uint8_t* p = pixels + static_cast<std::uint64_t>(row) * rowPitch;
        for (std::uint32_t column = 0; column < width; ++column, p += 4)
        {
            // Bitmaps store blue first, so the first and third source bytes change places. Alpha
            // is written as opaque whatever the frame held.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(255);
        }
    }
    return out;
}

// Lends the mapped rows to the callback, which must copy what it wants to keep: the pointer is
// valid only during the call. If the callback throws, the buffer is unmapped but stays in place.
void ReadScreenshotReadback(
    FrameCaptures& captures,
    const std::function<void(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height, std::uint32_t pitch)>&
        read)
{
    ReadbackCopy& copy = captures.screenshot;
    if (!copy.buffer)
        throw std::runtime_error("No screenshot readback");
    {
        MappedReadback mapped(copy, "Map screenshot readback");
        read(mapped.pixelRow(0), copy.footprint.footprint.width, copy.footprint.footprint.height,
             copy.footprint.footprint.rowPitch);
    }
    // Releases the buffer, so a second read without a new capture throws. The inner scope has
    // ended by now, so the unmap comes before the release.
    copy = ReadbackCopy{};
}

// Checks that the frame shows something besides background and, for a scene with geometry, that
// enough of it was drawn. The bitmap is built while the colour buffer is mapped but written only
// after the depth check, so a failure there leaves no file. The final check for visible pixels
// comes after the write, so a frame that fails it can still be looked at on disk.
void VerifyPreviewReadback(FrameCaptures& captures, bool writeCapture,
                           const std::filesystem::path& capturePath, bool loginScene)
{
    ReadbackCopy& colour = captures.previewColour;
    if (!colour.buffer)
        throw std::runtime_error("No rendered frame available for preview verification");
    const std::uint32_t width = colour.footprint.footprint.width;
    const std::uint32_t height = colour.footprint.footprint.height;

    // What the frame's clear colour (black) and the background colour look like on screen: a
    // colour-correction ramp lifts both, and a lifted black frame is still an empty frame.
    std::uint8_t backgrounds[2][3] = {{0, 0, 0}, {kBackground[0], kBackground[1], kBackground[2]}};
    if (captures.previewRamp)
        for (auto& background : backgrounds)
            for (auto& channel : background)
                channel = static_cast<std::uint8_t>(((*captures.previewRamp)[channel] * 255u + 32767u) /
                                                    65535u); // as the pass stores it

    std::vector<std::uint8_t> bitmap;
    {
        MappedReadback mapped(colour, "Map preview verification readback");
        if (writeCapture && !capturePath.empty())
            bitmap =
                BuildCaptureBitmap(mapped.pixelRow(0), width, height, colour.footprint.footprint.rowPitch);
        std::uint64_t visible = 0;
        for (std::uint32_t row = 0; row < height; ++row)
        {
            const std::uint8_t* p = mapped.pixelRow(row);
            for (std::uint32_t column = 0; column < width; ++column, p += 4)
            {
                // A pixel is background when all three channels are within 2 of the same
                // background colour, which absorbs small rounding differences. Near-matches spread
                // over both colours do not count.
                bool isBackground = false;
                for (const auto& background : backgrounds)
                    isBackground = isBackground || (std::abs(p[0] - background[0]) <= 2 &&
                                                    std::abs(p[1] - background[1]) <= 2 &&
                                                    std::abs(p[2] - background[2]) <= 2);
                if (!isBackground)
                    ++visible;
            }
        }
        // Adds to the count already in the results, and the last check of this function reads that
        // sum.
        captures.results.previewNonbackgroundPixels += visible;
    }

    if (loginScene)
    {
        ReadbackCopy& depth = captures.previewDepth;
        if (!depth.buffer)
            throw std::runtime_error("Login geometry depth readback is missing");
        std::uint64_t covered = 0;
        {
            MappedReadback mapped(depth, "Map login geometry verification depth");
            for (std::uint32_t row = 0; row < depth.footprint.footprint.height; ++row)
            {
                const std::uint8_t* p = mapped.pixelRow(row);
                for (std::uint32_t column = 0; column < depth.footprint.footprint.width; ++column, p += 4)
                {
                    float d = 0;
                    std::memcpy(&d, p, sizeof d);
                    // Depth 1 is the far plane, where nothing nearer was drawn, so only values
                    // below it count as geometry. Values that are not finite are ignored.
                    if (std::isfinite(d) && d >= 0.0f && d < 1.0f)
                        ++covered;
                }
            }
        }
        // The count is stored under the kind of scene before the threshold is tested, so it can be
        // read even when the test throws. A world frame takes precedence over a character
        // background.
        const FrameCaptureFlags& flags = captures.previewFlags;
        (flags.worldFrame            ? captures.results.worldDepthVerifiedGeometryPixels
         : flags.characterBackground ? captures.results.characterDepthVerifiedGeometryPixels
                                     : captures.results.loginDepthVerifiedGeometryPixels) = covered;
        // One pixel in a hundred, but at least 100: a 1280 by 720 frame needs 9216. Two flags
        // excuse scenes in which little or no geometry is expected.
        const std::uint64_t needed =
            std::max<std::uint64_t>(100, static_cast<std::uint64_t>(width) * height / 100);
        if (covered < needed && !flags.noCharacterModelExpected && !flags.ostrelLoginWithoutBackground)
            throw std::runtime_error("Source scene geometry covers less than 1% of the render target");
    }

    if (!bitmap.empty())
    {
        // CreateNew fails if the file exists, so an earlier capture is not overwritten.
        platform::File file = platform::File::open(capturePath, platform::File::Access::Write,
                                                   platform::File::Disposition::CreateNew);
        if (!file.valid())
            throw std::runtime_error("Cannot create GPU capture; destination must not exist; Win32=" +
                                     std::to_string(platform::GetLastError()));
        if (!file.write(bitmap.data(), bitmap.size()) || !file.flush())
            throw std::runtime_error("Writing GPU capture failed");
    }

    if (captures.results.previewNonbackgroundPixels == 0)
        throw std::runtime_error("Preview GPU readback contains no visible model pixels");
    captures.results.previewRasterVerified = true;
}

} // namespace native
