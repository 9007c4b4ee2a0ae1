#pragma once
// Scene textures are written when they are made (ahead of any later queue work) and wait in
// the copy-destination state; the
// frame records their move to a shader resource before the first use (and the copies from a
// staging buffer where one is given). The login text slots are refreshed in place when their
// pixels change.

#include "client/world/texture_image.h"
#include "platform/gpu/gpu.h"

#include <map>
#include <memory>
#include <vector>

namespace native
{

inline constexpr std::uint64_t kSceneTextureUploadBudget = 33554432; // 32 MiB

struct PendingTextureUpload
{
    std::unique_ptr<platform::gpu::Resource> texture; // in the copy-destination state
    // Where set, the texels still to copy, one footprint per mip; moved out once recorded.
    std::unique_ptr<platform::gpu::Resource> staging;
    std::vector<platform::gpu::PlacedSubresourceFootprint> footprints;
};

platform::gpu::ResourceDesc SceneTextureDesc(const TextureImage& image);

// Creates the texture holding the image's texels (no staging buffer) and writes the shader
// resource view into the descriptor; a clear image (TextureImage::clear) gets one cleared texel.
// Records no commands.
PendingTextureUpload CreateSceneTexture(platform::gpu::Device& device, const TextureImage& image,
                                        platform::gpu::CpuDescriptorHandle srv);

// Creates a single-mip texture of zero texels (the device clears it; no CPU picture) and
// writes its shader resource view. Records no commands.
PendingTextureUpload CreateZeroedSceneTexture(platform::gpu::Device& device, platform::gpu::Format format,
                                              std::uint32_t width, std::uint32_t height,
                                              platform::gpu::CpuDescriptorHandle srv);

// One copy per mip from the staging footprints when there is a staging buffer, then the
// texture to pixel-shader resource.
void RecordTextureCopies(platform::gpu::CommandList& list, const PendingTextureUpload& upload);

// The eight alphas a BC3 block's two end points define, entry i in byte i (lowest first), so a
// block's 3-bit alpha index picks its byte.
std::uint64_t Bc3AlphaPalette(std::uint8_t a0, std::uint8_t a1);

bool TextureHasCutoutAlpha(platform::gpu::Format format, const std::uint8_t* bytes, std::size_t length);

// The fixed square R8G8B8A8 text textures of the login and loading screens, each with its own
// staging buffer; a text layer owns three consecutive slots, one per frame slot.
class LoginTextSlots
{
  public:
    void create(platform::gpu::Device& device, std::uint32_t count, std::uint32_t size);
    std::size_t size() const { return slots_.size(); }
    platform::gpu::Resource& texture(std::uint32_t slot) { return *slots_.at(slot).texture; }

    // Refreshes the slot when its pixels differ from the ones last uploaded; returns whether
    // anything was recorded. uploaded: the texture is in the pixel-shader-resource state.
    bool upload(platform::gpu::CommandList& list, std::uint32_t slot, const std::uint32_t* pixels,
                std::uint32_t size, bool& uploaded);

  private:
    struct Slot
    {
        std::unique_ptr<platform::gpu::Resource> texture;
        std::unique_ptr<platform::gpu::Resource> staging;
        platform::gpu::PlacedSubresourceFootprint footprint;
    };
    std::vector<Slot> slots_;
    std::uint32_t size_ = 0;
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastPixels_;
};

} // namespace native
