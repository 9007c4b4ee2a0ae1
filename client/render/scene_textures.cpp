/*
 * Builds GPU textures from CPU pictures, searches texel data for see-through texels and refreshes
 * square text textures in place. A new texture gets its texels and its shader view at creation but
 * stays in the copy-destination state, so RecordTextureCopies must be recorded before a shader
 * samples it. The alpha search works on raw bytes format by format and shares the BC3 palette
 * function. LoginTextSlots keeps the last pixels per slot, which lets an unchanged text skip the
 * copy; its caller holds the flag that tells which state the slot's texture is in.
 */
#include "client/render/scene_textures.h"

#include "client/render/gpu_failure.h"

#include <cstring>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

ResourceDesc SceneTextureDesc(const TextureImage& image)
{
    // A full chain has one level per halving of the longer side down to 1, so 256 x 128 allows 9.
    // The loop also ends for a zero extent, which the test below then refuses.
    std::uint32_t full = 1;
    for (std::uint32_t extent = std::max(image.width, image.height); extent > 1; extent >>= 1)
        ++full;
    // The base level is stored apart from image.mips, hence the 1. The limit checked next is at
    // most 32, so the cast to 16 bits loses nothing.
    const std::size_t mips = 1 + image.mips.size();
    if (image.width == 0 || image.height == 0 || mips > full)
        throw std::runtime_error("Invalid scene texture mip-chain extent");
    return ResourceDesc::Texture2D(image.format, image.width, image.height, static_cast<std::uint16_t>(mips));
}

PendingTextureUpload CreateSceneTexture(Device& device, const TextureImage& image, CpuDescriptorHandle srv)
{
    // A picture known to be clear everywhere is one cleared texel: it samples the same at every
    // texture coordinate as the whole picture would, without its memory or its copy.
    if (image.clear)
    {
        // The one-texel path bypasses SceneTextureDesc, so the extents are checked here too. A
        // clear picture that carries mips is refused.
        if (image.width == 0 || image.height == 0 || !image.mips.empty())
            throw std::runtime_error("Invalid scene texture mip-chain extent");
        return CreateZeroedSceneTexture(device, image.format, 1, 1, srv);
    }
    const ResourceDesc desc = SceneTextureDesc(image);
    const std::uint32_t mips = desc.mipLevels;
    std::vector<PlacedSubresourceFootprint> footprints(mips);
    std::vector<std::uint32_t> rows(mips);
    std::vector<std::uint64_t> rowSizes(mips);
    std::uint64_t total = 0;
    // These footprints serve as a check: they give the total for the budget and the row layout the
    // picture's mips must have.
    GetCopyableFootprints(desc, 0, mips, 0, footprints.data(), rows.data(), rowSizes.data(), &total);
    // Tested before the texture is created, so a refused picture takes no GPU memory. A 4096 x
    // 4096 picture at 4 bytes a texel needs 64 MiB for its base alone and fails.
    if (total == 0 || total > kSceneTextureUploadBudget)
        throw std::runtime_error("Character/scene texture upload budget exceeded");
    auto mipAt = [&](std::uint32_t i) -> const TextureMip&
    { return i == 0 ? image.base : image.mips[i - 1]; };
    std::vector<SubresourceData> texels(mips);
    for (std::uint32_t i = 0; i < mips; ++i)
    {
        const TextureMip& mip = mipAt(i);
        // Rows are rows of blocks for compressed formats: an 8 x 8 BC1 mip has 2 rows of 16 bytes.
        // The byte count must match as well, or the write below could read past the end of the
        // vector.
        if (rowSizes[i] != mip.rowBytes || rows[i] != mip.rowCount ||
            mip.bytes.size() != std::size_t(mip.rowBytes) * mip.rowCount)
            throw std::runtime_error("Scene texture mip pixels do not match the GPU footprint");
        // Points into the image's own storage, with tightly packed rows, so the image must stay
        // alive and unchanged until writeTexture returns.
        texels[i] = {mip.bytes.data(), mip.rowBytes};
    }
    // The staging member stays null on this path, which makes RecordTextureCopies record just the
    // state change.
    PendingTextureUpload upload;
    ThrowIfFailed(
        device.createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, upload.texture),
        "Create character/scene texture");
    // The device's upload memory goes once the queue has copied the texels: an upload buffer
    // per texture kept until the first frame had copied it doubled every texture's memory
    // through start-up on devices whose memory is the CPU's.
    ThrowIfFailed(device.writeTexture(*upload.texture, 0, mips, texels.data()),
                  "Write character/scene texture");
    ShaderResourceViewDesc view;
    view.format = image.format;
    view.mostDetailedMip = 0;
    view.mipLevels = mips;
    device.createShaderResourceView(upload.texture.get(), &view, srv);
    return upload;
}

PendingTextureUpload CreateZeroedSceneTexture(Device& device, Format format, std::uint32_t width,
                                              std::uint32_t height, CpuDescriptorHandle srv)
{
    if (width == 0 || height == 0)
        throw std::runtime_error("Invalid scene texture mip-chain extent");
    PendingTextureUpload upload;
    ThrowIfFailed(device.createCommittedResource(HeapType::Default, ResourceDesc::Texture2D(format, width, height),
                                                 kStateCopyDest, nullptr, upload.texture),
                  "Create character/scene texture");
    ThrowIfFailed(device.zeroTexture(*upload.texture), "Write character/scene texture");
    ShaderResourceViewDesc view;
    view.format = format;
    view.mostDetailedMip = 0;
    view.mipLevels = 1;
    device.createShaderResourceView(upload.texture.get(), &view, srv);
    return upload;
}

// Expects the texture in the copy-destination state. A texture that is already a shader resource
// has to be moved back first.
void RecordTextureCopies(CommandList& list, const PendingTextureUpload& upload)
{
    // Footprint i describes mip i, so the list must be in mip order.
    if (upload.staging)
        for (std::uint32_t i = 0; i < upload.footprints.size(); ++i)
            list.copyTextureRegion(TextureCopyLocation::Subresource(upload.texture.get(), i), 0, 0, 0,
                                   TextureCopyLocation::Placed(upload.staging.get(), upload.footprints[i]));
    list.transition(*upload.texture, kStateCopyDest, kStatePixelShaderResource);
}

namespace
{

// Reads the low byte first and needs no alignment, as the block data is addressed by byte.
std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Bytes 0 and 1 are the alpha end points and bytes 2 to 7 hold sixteen 3-bit indices, lowest bits
// first; the colour half is not read. A low palette entry counts only if a texel picks it: with
// end points 200 and 200, entry 6 is 0, yet a block whose indices are all 0 has no cutout.
bool Bc3BlockHasCutout(const std::uint8_t* block)
{
    const std::uint64_t palette = Bc3AlphaPalette(block[0], block[1]);
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t)
        if (((palette >> (8 * ((bits >> (3 * t)) & 7))) & 0xFF) < 128)
            return true;
    return false;
}

} // namespace

// Entries 0 and 1 are the end points themselves and step i lands in byte i + 1. For 255 and 0,
// step 1 is (6 * 255 + 0) / 7 = 218, rounded down.
std::uint64_t Bc3AlphaPalette(std::uint8_t a0, std::uint8_t a1)
{
    const unsigned first = a0, second = a1;
    std::uint64_t palette = first | std::uint64_t(second) << 8;
    // Six interpolated steps when the first end point is the larger; otherwise four, with the
    // last two entries fixed at fully transparent and fully opaque.
    if (first > second)
        for (unsigned i = 1; i < 7; ++i)
            palette |= std::uint64_t(((7 - i) * first + i * second) / 7) << (8 * (i + 1));
    else
    {
        // Fills bytes 2 to 5 and leaves byte 6 at zero, the transparent entry. For 0 and 255, step
        // 1 is 255 / 5 = 51. Equal end points come here too.
        for (unsigned i = 1; i < 5; ++i)
            palette |= std::uint64_t(((5 - i) * first + i * second) / 5) << (8 * (i + 1));
        palette |= std::uint64_t(255) << 56;
    }
    return palette;
}

// Returns at the first texel whose alpha is below half. Null data and formats without a case give
// false, and a trailing partial texel or block is ignored.
bool TextureHasCutoutAlpha(Format format, const std::uint8_t* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return false;
    switch (format)
    {
    case Format::R8G8B8A8Unorm:
    case Format::R8G8B8A8UnormSrgb:
    case Format::B8G8R8A8Unorm:
    case Format::B8G8R8A8UnormSrgb:
        // Red and blue swap places between these formats, but alpha is the fourth byte in both
        // orders.
        for (std::size_t i = 0; i + 4 <= length; i += 4)
            if (bytes[i + 3] < 128)
                return true;
        return false;
    case Format::B5G5R5A1Unorm:
        for (std::size_t i = 0; i + 2 <= length; i += 2)
            if ((U16(bytes + i) & 0x8000) == 0)
                return true;
        return false;
    case Format::B4G4R4A4Unorm:
        // Alpha is the top four bits. 7 widens to 119 and 8 to 136, so testing against 8 agrees
        // with the 128 used for 8-bit alpha.
        for (std::size_t i = 0; i + 2 <= length; i += 2)
            if ((U16(bytes + i) >> 12) < 8)
                return true;
        return false;
    case Format::BC1Unorm:
    case Format::BC1UnormSrgb:
        for (std::size_t i = 0; i + 8 <= length; i += 8)
        {
            if (U16(bytes + i) > U16(bytes + i + 2))
                continue; // four-colour mode: opaque
            // The last byte is widened to unsigned before its shift, since a value of 128 or more
            // would overflow a signed int.
            const std::uint32_t indices = bytes[i + 4] | (bytes[i + 5] << 8) | (bytes[i + 6] << 16) |
                                          (std::uint32_t(bytes[i + 7]) << 24);
            for (int t = 0; t < 16; ++t)
                if (((indices >> (2 * t)) & 3) == 3)
                    return true;
        }
        return false;
    case Format::BC2Unorm:
    case Format::BC2UnormSrgb:
        // The first 8 bytes hold sixteen 4-bit alphas, two to a byte, so both halves are tested.
        for (std::size_t i = 0; i + 16 <= length; i += 16)
            for (int b = 0; b < 8; ++b)
                if ((bytes[i + b] & 0xF) < 8 || (bytes[i + b] >> 4) < 8)
                    return true;
        return false;
    case Format::BC3Unorm:
    case Format::BC3UnormSrgb:
        for (std::size_t i = 0; i + 16 <= length; i += 16)
            if (Bc3BlockHasCutout(bytes + i))
                return true;
        return false;
    default:
        return false;
    }
}

void LoginTextSlots::create(Device& device, std::uint32_t count, std::uint32_t size)
{
    // Filled apart from slots_, so a failure partway leaves the previous slots in place. New
    // textures start in the copy-destination state, so the flags passed to upload must start false
    // again.
    std::vector<Slot> slots(count);
    const ResourceDesc desc = ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, size, size);
    for (Slot& slot : slots)
    {
        ThrowIfFailed(
            device.createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, slot.texture),
            "Create login text texture");
        std::uint64_t total = 0;
        GetCopyableFootprints(desc, 0, 1, 0, &slot.footprint, nullptr, nullptr, &total);
        ThrowIfFailed(device.createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(total),
                                                     kStateGenericRead, nullptr, slot.staging),
                      "Create login text staging");
    }
    slots_ = std::move(slots);
    size_ = size;
    lastPixels_.clear();
}

bool LoginTextSlots::upload(CommandList& list, std::uint32_t slotIndex, const std::uint32_t* pixels,
                            std::uint32_t size, bool& uploaded)
{
    Slot& slot = slots_.at(slotIndex);
    // The slot index and the size are both checked before the cache, the staging buffer or the
    // list is touched.
    if (size != size_ || pixels == nullptr)
        throw std::out_of_range("login text size");
    const std::size_t length = std::size_t(size) * size * 4;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
    auto& last = lastPixels_[slotIndex];
    // Equal pixels are not enough to skip: while the flag is false the texture has not yet become
    // a shader resource.
    if (uploaded && last.size() == length && std::memcmp(last.data(), bytes, length) == 0)
        return false;
    last.assign(bytes, bytes + length);
    // The CPU overwrites the staging buffer now, while the copy runs when the list executes. The
    // GPU must therefore have finished this slot's earlier copy, which is what one slot per frame
    // slot allows.
    void* mapped = nullptr;
    const Range nothingRead{};
    ThrowIfFailed(slot.staging->map(0, &nothingRead, &mapped), "Map login text staging");
    // Copied row by row because the footprint's row pitch can be wider than the packed source row.
    for (std::uint32_t row = 0; row < size; ++row)
        std::memcpy(static_cast<std::uint8_t*>(mapped) + slot.footprint.offset +
                        std::uint64_t(row) * slot.footprint.footprint.rowPitch,
                    bytes + std::size_t(row) * size * 4, std::size_t(size) * 4);
    slot.staging->unmap(0, nullptr);
    // On the first upload the texture is still in the copy-destination state from create, so this
    // transition would name a wrong starting state.
    if (uploaded)
        list.transition(*slot.texture, kStatePixelShaderResource, kStateCopyDest);
    list.copyTextureRegion(TextureCopyLocation::Subresource(slot.texture.get(), 0), 0, 0, 0,
                           TextureCopyLocation::Placed(slot.staging.get(), slot.footprint));
    list.transition(*slot.texture, kStateCopyDest, kStatePixelShaderResource);
    uploaded = true;
    return true;
}

} // namespace native
