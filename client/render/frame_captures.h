#pragma once
// Frame verification: copies of chosen rectangles and of the whole last frame into readback
// buffers, the numbers made from them (hashes, visible pixels, depth-covered pixels) and the
// uncompressed bitmap written for --capture.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct UiFrameSnapshot;

inline constexpr std::uint32_t kUiSnapshotRegionCount = 19;
inline constexpr std::uint64_t kUiSnapshotBudgetBytes = 2097152;
inline constexpr std::uint64_t kPreviewReadbackCeilingBytes = 67108864;

struct ReadbackCopy
{
    std::unique_ptr<platform::gpu::Resource> buffer; // READBACK heap, created in COPY_DEST
    platform::gpu::PlacedSubresourceFootprint footprint;
    std::uint64_t totalBytes = 0;
};

struct RegionRect
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const RegionRect&) const = default;
};

// Clamps in place to a width x height render size: the origin to the last column or row, the
// size to what remains.
void ClampRegion(RegionRect& rect, std::uint32_t width, std::uint32_t height);

struct FrameCaptureFlags
{
    bool characterBackground = false;
    bool noCharacterModelExpected = false;
    bool ostrelLoginWithoutBackground = false;
    bool worldFrame = false;
};

struct FrameCaptureResults
{
    std::array<std::uint64_t, kUiSnapshotRegionCount> uiSnapshotHashes{};
    std::array<std::uint64_t, kUiSnapshotRegionCount> uiSnapshotVisiblePixels{};
    std::uint64_t previewNonbackgroundPixels = 0;
    bool previewRasterVerified = false;
    std::uint64_t loginDepthVerifiedGeometryPixels = 0;
    std::uint64_t characterDepthVerifiedGeometryPixels = 0;
    std::uint64_t worldDepthVerifiedGeometryPixels = 0;
};

// Maps the screenshot's readback (the back buffer the frame presented), hands its rows to `read`
// (first row, width, height, row pitch in bytes; R8G8B8A8 pixels) and releases the buffer.
// Throws "No screenshot readback" when no frame copied one, and the map failure.
struct FrameCaptures;
void ReadScreenshotReadback(
    FrameCaptures& captures,
    const std::function<void(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height, std::uint32_t pitch)>&
        read);

struct FrameCaptures
{
    std::array<ReadbackCopy, kUiSnapshotRegionCount> regions;
    ReadbackCopy previewColour;
    ReadbackCopy previewDepth;
    FrameCaptureFlags previewFlags;
    ReadbackCopy screenshot;
    // The colour-correction ramp the preview frame went through (null: none), so that the
    // background it makes is still counted as background.
    std::optional<std::array<std::uint16_t, 256>> previewRamp;
    FrameCaptureResults results;
};

// Clamps the rectangle of a UI-only region and gives the copy layout of that part of the back
// buffer; throws "UI snapshot exceeds crop budget" outside 1..2 MiB.
platform::gpu::PlacedSubresourceFootprint UiRegionFootprint(const platform::gpu::ResourceDesc& backBuffer,
                                                            RegionRect& rect, std::uint32_t renderWidth,
                                                            std::uint32_t renderHeight,
                                                            std::uint64_t& totalBytes);

// Records the copy of one UI-only region of the back buffer (in the render-target state, and
// returned to it) into the region's readback, once per run: a region that has a readback is left
// as it is. The rectangle is clamped to the render size first; throws "UI snapshot exceeds crop
// budget" outside 1..2 MiB.
void CaptureUiRegion(platform::gpu::Device& device, platform::gpu::CommandList& list,
                     platform::gpu::Resource& backBuffer, FrameCaptures& captures, std::uint32_t regionId,
                     RegionRect rect, std::uint32_t renderWidth, std::uint32_t renderHeight);

// What the region choice needs beyond the frame's snapshot: the layout flags and the front-end
// screens' button rules and Ostrel button rectangles. Without their own rectangles the Ostrel
// login and server buttons are taken where the front-end overlays draw them; the Ostrel
// character button comes from the character screen, and without it that button is not taken.
struct UiRegionLayout
{
    bool ostrelLogin = false;     // the renderer's Ostrel layout flag
    bool ostrelCharacter = false; // the character screen uses the Ostrel artwork
    std::function<bool(std::int32_t button)> actionAvailable;
    std::function<RegionRect(std::int32_t button, std::uint32_t width, std::uint32_t height)>
        ostrelLoginButton;
    std::function<RegionRect(std::int32_t button, std::uint32_t width, std::uint32_t height)>
        ostrelServerButton;
    std::function<RegionRect(std::int32_t button, std::uint32_t width, std::uint32_t height)>
        ostrelCharacterButton;
};

struct UiRegionChoice
{
    std::uint32_t id = 0;
    RegionRect rect;

    bool operator==(const UiRegionChoice&) const = default;
};

// The UI-only regions a --verify-preview frame of the given render size shows, in id order,
// with their unclamped rectangles.
std::vector<UiRegionChoice> ChooseUiSnapshotRegions(const UiFrameSnapshot& snapshot,
                                                    const UiRegionLayout& layout, std::uint32_t width,
                                                    std::uint32_t height);

// Chooses the frame's regions and records the copy of each one not yet captured.
void CaptureUiSnapshotRegions(platform::gpu::Device& device, platform::gpu::CommandList& list,
                              platform::gpu::Resource& backBuffer, FrameCaptures& captures,
                              const UiFrameSnapshot& snapshot, const UiRegionLayout& layout,
                              std::uint32_t width, std::uint32_t height);

// Records a copy of subresource 0 of source (already in a copy-source state) into destination.
void CopyToReadback(platform::gpu::Device& device, platform::gpu::CommandList& list,
                    platform::gpu::Resource& source, ReadbackCopy& destination);

// FNV-1a over R, G, B of every pixel, and the pixels whose brightest channel is above 20.
// Only after the frames that wrote the regions have completed.
void ReadUiSnapshotRegions(FrameCaptures& captures);

// 54-byte header and top-down B, G, R, 255 pixels of an R8G8B8A8 image.
std::vector<std::uint8_t> BuildCaptureBitmap(const std::uint8_t* pixels, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t rowPitch);

// Counts the preview's visible pixels, checks the depth coverage with loginScene, and with
// writeCapture and a capture path writes the bitmap to a new file. Throws with the fixed texts.
void VerifyPreviewReadback(FrameCaptures& captures, bool writeCapture,
                           const std::filesystem::path& capturePath, bool loginScene);

} // namespace native
