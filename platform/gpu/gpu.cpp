/*
 * Computes texture copy layouts and packs root signatures into a flat run of 32-bit words that can
 * be read back. The layout code takes its sizes from the two format tables, which must agree on
 * which formats are stored in blocks. SerializeRootSignature checks the description before it
 * writes a word, and ParseRootSignature reads the words in exactly the order they were written, so
 * a field added, moved or removed on one side needs the same change on the other. The functions
 * share no mutable state; results go to the return value or to the caller's outputs.
 */
#include "platform/gpu/gpu.h"

#include "platform/gpu/bindings.h"
#include "platform/gpu/root_signature_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::gpu
{

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a newly added format. Until it has a case, such a format yields 0, and GetCopyableFootprints
// then reports any texture using it as invalid.
std::uint32_t FormatUnitBytes(Format format)
{
    switch (format)
    {
    case Format::R32G32B32A32Float:
        return 16;
    case Format::R32G32B32Float:
        return 12;
    case Format::R16G16B16A16Float:
    case Format::R32G32Float:
        return 8;
    case Format::R8G8B8A8Unorm:
    case Format::R8G8B8A8UnormSrgb:
    case Format::B8G8R8A8Unorm:
    case Format::B8G8R8A8UnormSrgb:
    case Format::D32Float:
    case Format::R32Float:
    case Format::R32Uint:
    case Format::D24UnormS8Uint:
    case Format::R10G10B10A2Unorm:
    case Format::R11G11B10Float:
        return 4;
    case Format::R16Uint:
    case Format::D16Unorm:
    case Format::R8G8Snorm:
    case Format::B5G5R5A1Unorm:
    case Format::B4G4R4A4Unorm:
        return 2;
    // These formats pack a 4x4 block into 8 bytes, half a byte per texel; the block formats
    // further down take 16 bytes, one per texel.
    case Format::BC1Unorm:
    case Format::BC1UnormSrgb:
    case Format::BC4Unorm:
        return 8;
    case Format::BC2Unorm:
    case Format::BC2UnormSrgb:
    case Format::BC3Unorm:
    case Format::BC3UnormSrgb:
    case Format::BC5Unorm:
    case Format::BC7Unorm:
    case Format::BC7UnormSrgb:
        return 16;
    case Format::Unknown:
        break;
    }
    return 0;
}

// Must name every block format that FormatUnitBytes sizes per block. One left out here would have
// its block size applied to each texel: a BC1 row 256 texels wide would come out as 256 * 8 = 2048
// bytes instead of 64 * 8 = 512.
bool FormatIsBlockCompressed(Format format)
{
    switch (format)
    {
    case Format::BC1Unorm:
    case Format::BC1UnormSrgb:
    case Format::BC2Unorm:
    case Format::BC2UnormSrgb:
    case Format::BC3Unorm:
    case Format::BC3UnormSrgb:
    case Format::BC4Unorm:
    case Format::BC5Unorm:
    case Format::BC7Unorm:
    case Format::BC7UnormSrgb:
        return true;
    default:
        return false;
    }
}

// Height, array size and mip count keep their default of 1, which GetCopyableFootprints relies on,
// since it rejects a height of 0 even for a buffer. The format stays Unknown, as a buffer has no
// texels.
ResourceDesc ResourceDesc::Buffer(std::uint64_t size)
{
    ResourceDesc d;
    d.dimension = ResourceDimension::Buffer;
    d.width = size;
    d.layout = TextureLayout::RowMajor;
    return d;
}

// Describes a single slice: depthOrArraySize keeps its default of 1, so a caller that wants an
// array sets that field afterwards.
ResourceDesc ResourceDesc::Texture2D(Format format, std::uint64_t width, std::uint32_t height,
                                     std::uint16_t mipLevels, std::uint32_t flags, std::uint32_t sampleCount)
{
    ResourceDesc d;
    d.dimension = ResourceDimension::Texture2D;
    d.width = width;
    d.height = height;
    d.mipLevels = mipLevels;
    d.format = format;
    d.flags = flags;
    d.sampleCount = sampleCount;
    return d;
}

namespace
{

// Works for any non-zero a, not just powers of two, as it divides instead of masking. For example,
// 300 aligned to 256 gives 555 / 256 = 2, then 512.
std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a)
{
    return (v + a - 1) / a * a;
}

} // namespace

// Subresources are numbered with the mips of one slice together, then those of the next slice.
// Each non-null array must have room for numSubresources entries, even for a request that turns
// out invalid, because the failure path fills them all. The total is counted from baseOffset and
// does not include it.
void GetCopyableFootprints(const ResourceDesc& desc, std::uint32_t firstSubresource,
                           std::uint32_t numSubresources, std::uint64_t baseOffset,
                           PlacedSubresourceFootprint* layouts, std::uint32_t* numRows,
                           std::uint64_t* rowSizeInBytes, std::uint64_t* totalBytes)
{
    const std::uint32_t mips =
        desc.dimension == ResourceDimension::Buffer ? 1u : std::max<std::uint32_t>(1, desc.mipLevels);
    const std::uint32_t slices =
        desc.dimension == ResourceDimension::Buffer ? 1u : std::max<std::uint32_t>(1, desc.depthOrArraySize);
    const std::uint32_t unit = FormatUnitBytes(desc.format);
    // The sum is taken in 64 bits so that a large first index plus a count cannot wrap round and
    // pass. Buffers are exempt from the format test because their format is normally Unknown,
    // whose unit size is 0.
    const bool invalid = std::uint64_t(firstSubresource) + numSubresources > std::uint64_t(mips) * slices ||
                         (desc.dimension != ResourceDimension::Buffer && unit == 0) || desc.width == 0 ||
                         desc.height == 0;
    if (invalid)
    {
        for (std::uint32_t i = 0; i < numSubresources; ++i)
        {
            if (layouts)
                layouts[i] = {~0ull, {Format::Unknown, ~0u, ~0u, ~0u, ~0u}};
            if (numRows)
                numRows[i] = ~0u;
            if (rowSizeInBytes)
                rowSizeInBytes[i] = ~0ull;
        }
        if (totalBytes)
            *totalBytes = ~0ull;
        return;
    }
    // Past the check above a buffer has at most one subresource, so only entry 0 is written. Just
    // the pitch is padded: a 300-byte buffer reports a pitch of 512, but a row size and total of
    // 300.
    if (desc.dimension == ResourceDimension::Buffer)
    {
        if (numSubresources > 0)
        {
            if (layouts)
                layouts[0] = {baseOffset,
                              {Format::Unknown, static_cast<std::uint32_t>(desc.width), 1, 1,
                               static_cast<std::uint32_t>(AlignUp(desc.width, kTextureDataPitchAlignment))}};
            if (numRows)
                numRows[0] = 1;
            if (rowSizeInBytes)
                rowSizeInBytes[0] = desc.width;
        }
        if (totalBytes)
            *totalBytes = numSubresources > 0 ? desc.width : 0;
        return;
    }
    const bool bc = FormatIsBlockCompressed(desc.format);
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < numSubresources; ++i)
    {
        // The remainder drops the slice: with 4 mips, subresource 5 is mip 1 of slice 1. All
        // slices have the same dimensions, so the slice number itself is not needed.
        const std::uint32_t mip = (firstSubresource + i) % mips;
        std::uint32_t w = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, desc.width >> mip));
        std::uint32_t h = std::max<std::uint32_t>(1, desc.height >> mip);
        std::uint32_t rows = h;
        std::uint64_t rowSize = std::uint64_t(w) * unit;
        // Small mips still occupy whole blocks, so the size is rounded up before dividing. A 10x10
        // BC1 mip becomes 12x12, which is 3 block rows of 3 * 8 = 24 bytes, and the reported
        // footprint is 12x12 too.
        if (bc)
        {
            w = static_cast<std::uint32_t>(AlignUp(w, 4));
            h = static_cast<std::uint32_t>(AlignUp(h, 4));
            rows = h / 4;
            rowSize = std::uint64_t(w / 4) * unit;
        }
        const std::uint64_t pitch = AlignUp(rowSize, kTextureDataPitchAlignment);
        // Alignment is applied to the offset relative to baseOffset, so the final placement is
        // aligned only if the caller's baseOffset is.
        offset = AlignUp(offset, kTextureDataPlacementAlignment);
        if (layouts)
            layouts[i] = {baseOffset + offset, {desc.format, w, h, 1, static_cast<std::uint32_t>(pitch)}};
        if (numRows)
            numRows[i] = rows;
        if (rowSizeInBytes)
            rowSizeInBytes[i] = rowSize;
        // The last row counts without its padding, while the running offset moves on by full
        // pitches. For the 10x10 BC1 mip the total is 2 * 256 + 24 = 536, and the offset becomes
        // 768, so the next mip starts at 1024.
        total = offset + pitch * (rows - 1) + rowSize;
        offset += pitch * rows;
    }
    if (totalBytes)
        *totalBytes = total;
}

// ---- root signature bytes ---------------------------------------------------------------

namespace
{

constexpr std::uint32_t kRootSignatureMagic = 0x4B525331; // "KRS1"
constexpr std::uint32_t kMaxRootCostWords = 64;

// Collects the output one word at a time; floats are stored by bit pattern, so they come back
// exactly as they went in.
struct Words
{
    std::vector<std::uint32_t> w;
    void put(std::uint32_t v) { w.push_back(v); }
    void putFloat(float f) { w.push_back(std::bit_cast<std::uint32_t>(f)); }
};

bool ValidVisibility(ShaderVisibility v)
{
    return v == ShaderVisibility::All || v == ShaderVisibility::Vertex || v == ShaderVisibility::Pixel;
}

} // namespace

// Clearing the blob first means that every rejected description leaves it empty. Visibility,
// register ranges and the root cost are all checked before writing begins.
HRESULT SerializeRootSignature(const RootSignatureDesc& desc, Blob& serialized)
{
    serialized.bytes.clear();
    std::uint32_t cost = 0;
    for (const RootParameter& p : desc.parameters)
    {
        if (!ValidVisibility(p.visibility))
            return kInvalidArg;
        switch (p.type)
        {
        case RootParameterType::DescriptorTable:
        {
            if (p.ranges.empty())
                return kInvalidArg;
            const bool samplers = p.ranges.front().type == DescriptorRangeType::Sampler;
            for (const DescriptorRange& r : p.ranges)
            {
                // A range must stay within its class's 32 registers, or its bindings would run
                // into the next class: t32 would get binding 32 + 32 = 64, which is s0. Samplers
                // may not share a table with other descriptors, so the first range decides for the
                // whole table.
                if (r.numDescriptors == 0 || !RegisterInRange(r.baseShaderRegister, r.numDescriptors) ||
                    (r.type == DescriptorRangeType::Sampler) != samplers ||
                    r.type == DescriptorRangeType::Uav)
                    return kInvalidArg;
            }
            cost += 1;
            break;
        }
        case RootParameterType::Constants32Bit:
            if (p.num32BitValues == 0 || !RegisterInRange(p.shaderRegister))
                return kInvalidArg;
            cost += p.num32BitValues;
            break;
        case RootParameterType::Cbv:
        case RootParameterType::Srv:
            if (!RegisterInRange(p.shaderRegister))
                return kInvalidArg;
            cost += 2;
            break;
        default:
            return kInvalidArg;
        }
    }
    // A table costs 1 word, a root view 2, and constants 1 per value. So 60 constants, one Cbv and
    // two tables make exactly 64 and pass; a third table is refused. Static samplers cost nothing.
    if (cost > kMaxRootCostWords)
        return kInvalidArg;
    for (const StaticSamplerDesc& s : desc.staticSamplers)
        if (!RegisterInRange(s.shaderRegister) || !ValidVisibility(s.visibility))
            return kInvalidArg;

    // The layout is three header words, then 6 words per parameter followed by 5 per range, then
    // the sampler count and 12 words per sampler. One parameter of constants without samplers
    // takes 3 + 6 + 1 = 10 words, or 40 bytes.
    Words out;
    out.put(kRootSignatureMagic);
    out.put(desc.flags);
    out.put(static_cast<std::uint32_t>(desc.parameters.size()));
    for (const RootParameter& p : desc.parameters)
    {
        out.put(static_cast<std::uint32_t>(p.type));
        out.put(static_cast<std::uint32_t>(p.visibility));
        out.put(p.shaderRegister);
        out.put(p.registerSpace);
        out.put(p.num32BitValues);
        out.put(static_cast<std::uint32_t>(p.ranges.size()));
        for (const DescriptorRange& r : p.ranges)
        {
            out.put(static_cast<std::uint32_t>(r.type));
            out.put(r.numDescriptors);
            out.put(r.baseShaderRegister);
            out.put(r.registerSpace);
            out.put(r.offsetInDescriptorsFromTableStart);
        }
    }
    out.put(static_cast<std::uint32_t>(desc.staticSamplers.size()));
    for (const StaticSamplerDesc& s : desc.staticSamplers)
    {
        out.put(static_cast<std::uint32_t>(s.filter));
        out.put(static_cast<std::uint32_t>(s.addressU));
        out.put(static_cast<std::uint32_t>(s.addressV));
        out.put(static_cast<std::uint32_t>(s.addressW));
        out.putFloat(s.mipLodBias);
        out.put(s.maxAnisotropy);
        out.put(static_cast<std::uint32_t>(s.comparisonFunc));
        out.putFloat(s.minLod);
        out.putFloat(s.maxLod);
        out.put(s.shaderRegister);
        out.put(s.registerSpace);
        out.put(static_cast<std::uint32_t>(s.visibility));
    }
    serialized.bytes.resize(out.w.size() * 4);
    std::memcpy(serialized.bytes.data(), out.w.data(), serialized.bytes.size());
    return kOk;
}

namespace detail
{

// The contents of desc count only when this returns true: it is reset once the magic matches, and
// a later failure leaves it partly filled. The bytes are copied into words first, so data need not
// be aligned.
bool ParseRootSignature(const void* data, std::size_t size, RootSignatureDesc& desc)
{
    if (data == nullptr || size % 4 != 0)
        return false;
    std::vector<std::uint32_t> w(size / 4);
    std::memcpy(w.data(), data, size);
    std::size_t at = 0;
    bool ok = true;
    // Reading past the end returns 0 and clears ok, which stays cleared. Fields can therefore be
    // read in a run and checked once afterwards, before a count among them is used.
    auto get = [&]() -> std::uint32_t
    {
        if (at >= w.size())
        {
            ok = false;
            return 0;
        }
        return w[at++];
    };
    if (get() != kRootSignatureMagic)
        return false;
    desc = {};
    desc.flags = get();
    const std::uint32_t params = get();
    // Each parameter costs at least one word of the root budget, so the same limit of 64 also
    // bounds their number.
    if (!ok || params > kMaxRootCostWords)
        return false;
    for (std::uint32_t i = 0; i < params && ok; ++i)
    {
        RootParameter p;
        p.type = static_cast<RootParameterType>(get());
        p.visibility = static_cast<ShaderVisibility>(get());
        p.shaderRegister = get();
        p.registerSpace = get();
        p.num32BitValues = get();
        const std::uint32_t ranges = get();
        if (!ok || ranges > 64)
            return false;
        for (std::uint32_t r = 0; r < ranges && ok; ++r)
        {
            DescriptorRange range;
            range.type = static_cast<DescriptorRangeType>(get());
            range.numDescriptors = get();
            range.baseShaderRegister = get();
            range.registerSpace = get();
            range.offsetInDescriptorsFromTableStart = get();
            p.ranges.push_back(range);
        }
        desc.parameters.push_back(std::move(p));
    }
    const std::uint32_t samplers = get();
    if (!ok || samplers > 64)
        return false;
    for (std::uint32_t i = 0; i < samplers && ok; ++i)
    {
        StaticSamplerDesc s;
        s.filter = static_cast<Filter>(get());
        s.addressU = static_cast<AddressMode>(get());
        s.addressV = static_cast<AddressMode>(get());
        s.addressW = static_cast<AddressMode>(get());
        s.mipLodBias = std::bit_cast<float>(get());
        s.maxAnisotropy = get();
        s.comparisonFunc = static_cast<ComparisonFunc>(get());
        s.minLod = std::bit_cast<float>(get());
        s.maxLod = std::bit_cast<float>(get());
        s.shaderRegister = get();
        s.registerSpace = get();
        s.visibility = static_cast<ShaderVisibility>(get());
        desc.staticSamplers.push_back(s);
    }
    // The words must be used up exactly; leftover data after the last sampler is refused just like
    // a truncated blob.
    return ok && at == w.size();
}

} // namespace detail

} // namespace platform::gpu
