/*
 * Keeps one finished picture and copies it into the frame's target, redrawing it only when the key
 * changes. A miss retires the old image, makes a new one, records its draw and then falls through
 * to the same copy that a hit records. The key is set only together with a finished picture, so a
 * set key means the image can be copied.
 */
#include "client/render/scene_background_cache.h"

#include "client/render/retire_list.h"

namespace native
{

using namespace platform::gpu;

bool SceneBackgroundCache::copyInto(Device& device, CommandList& list, const BackgroundPictureKey& key,
                                    Resource& target, const std::function<void(CommandList&)>& drawPicture,
                                    const std::function<void(CommandList&)>& restore, RetireList& retired,
                                    std::uint64_t frameNumber)
{
    if (!key_ || *key_ != key)
    {
        // Comes before the creation calls, so a failure leaves no key behind and the next call
        // tries again.
        forget(retired, frameNumber);
        Picture picture;
        ClearValue clear;
        // Matches the clear recorded below in format and colour.
        clear.format = key.format;
        clear.color = kClearedTargetColour;
        if (Failed(device.createCommittedResource(HeapType::Default,
                                                  ResourceDesc::Texture2D(key.format, key.targetWidth,
                                                                          key.targetHeight, 1,
                                                                          kResourceFlagAllowRenderTarget),
                                                  kStateRenderTarget, &clear, picture.image)) ||
            Failed(device.createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, picture.targetView)))
            return false;
        const CpuDescriptorHandle view = picture.targetView->cpuStart();
        device.createRenderTargetView(picture.image.get(), view);

        list.clearRenderTargetView(view, kClearedTargetColour);
        list.omSetRenderTargets(1, &view, nullptr);
        const Viewport viewport{0, 0, static_cast<float>(key.targetWidth), static_cast<float>(key.targetHeight),
                                0, 1};
        const Rect scissor{0, 0, static_cast<std::int32_t>(key.targetWidth),
                           static_cast<std::int32_t>(key.targetHeight)};
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
        drawPicture(list);
        // Done once per image: it stays in the copy-source state, so a hit copies it without
        // another transition.
        list.transition(*picture.image, kStateRenderTarget, kStateCopySource);
        picture_ = std::move(picture);
        key_ = key;
    }
    list.transition(target, kStateRenderTarget, kStateCopyDest);
    list.copyTextureRegion(TextureCopyLocation::Subresource(&target, 0), 0, 0, 0,
                           TextureCopyLocation::Subresource(picture_.image.get(), 0), nullptr);
    list.transition(target, kStateCopyDest, kStateRenderTarget);
    // The draw above replaces the bound target, viewport and scissor, so restore runs on hits and
    // misses alike.
    restore(list);
    return true;
}

void SceneBackgroundCache::forget(RetireList& retired, std::uint64_t frameNumber)
{
    key_.reset();
    // Nothing is retired before the first picture. The view heap travels in the same record as its
    // image.
    if (picture_.image)
        retired.retire(frameNumber, std::move(picture_));
    picture_ = {};
}

void SceneBackgroundCache::reset()
{
    key_.reset();
    picture_ = {};
}

} // namespace native
