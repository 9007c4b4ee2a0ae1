/*
 * Builds and applies binary patches, each a single zstd frame that uses the source bytes as its
 * prefix. CreateDelta sizes the window over source and target together, and writes the target size
 * and a checksum into the frame. ApplyDelta first asks DeltaTargetSizeOf for that size, then
 * decodes against the same source. No state outlives a call, and zstd errors come back as an empty
 * result.
 */
#include "platform/delta.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace platform
{
namespace
{

struct DCtxFree
{
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
struct CCtxFree
{
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// The window must reach back over the whole source from the end of the target.
int WindowLogFor(std::uint64_t sourceSize, std::uint64_t targetSize)
{
    // With a source of 200000 bytes and a target of 200013, the span is 400013. Since 2^18 is
    // 262144 and 2^19 is 524288, the result is 19.
    const std::uint64_t span = std::max<std::uint64_t>(sourceSize + targetSize, 1);
    int log = 10; // zstd's smallest window
    while (log < 31 && (std::uint64_t{1} << log) < span)
    {
        ++log;
    }
    return log;
}

} // namespace

std::optional<std::uint64_t> DeltaTargetSizeOf(std::span<const std::uint8_t> patch)
{
    const std::size_t frameSize = ZSTD_findFrameCompressedSize(patch.data(), patch.size());
    // The size found covers the first frame alone, so comparing it with the whole patch refuses
    // bytes that follow the frame.
    if (ZSTD_isError(frameSize) || frameSize != patch.size())
    {
        return std::nullopt;
    }
    const unsigned long long size = ZSTD_getFrameContentSize(patch.data(), patch.size());
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
    {
        return std::nullopt;
    }
    return size;
}

std::optional<std::vector<std::uint8_t>> ApplyDelta(std::span<const std::uint8_t> source,
                                                    std::span<const std::uint8_t> patch)
{
    const std::optional<std::uint64_t> size = DeltaTargetSizeOf(patch);
    // The recorded size comes from the patch itself, so it is bounded here before it decides how
    // much memory the target takes.
    if (!size || *size > kMaxDeltaTarget || source.size() > kMaxDeltaTarget)
    {
        return std::nullopt;
    }
    std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
    if (!context)
    {
        return std::nullopt;
    }
    // One-shot decoding into the target buffer needs no window of its own; the bound only has
    // to admit every frame the writer below can make.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, WindowLogFor(kMaxDeltaTarget, kMaxDeltaTarget));
    // zstd keeps a reference to the prefix rather than a copy, and for the next frame only, so
    // source must stay alive until decoding ends.
    if (!source.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), source.data(), source.size())))
    {
        return std::nullopt;
    }
    std::vector<std::uint8_t> target(static_cast<std::size_t>(*size));
    const std::size_t produced =
        ZSTD_decompressDCtx(context.get(), target.data(), target.size(), patch.data(), patch.size());
    // Decoding also verifies the frame's checksum, which is how a patch made for different source
    // bytes ends up here.
    if (ZSTD_isError(produced) || produced != target.size())
    {
        return std::nullopt;
    }
    return target;
}

std::vector<std::uint8_t> CreateDelta(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target)
{
    if (source.size() > kMaxDeltaTarget || target.size() > kMaxDeltaTarget)
    {
        return {};
    }
    std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
    if (!context)
    {
        return {};
    }
    ZSTD_CCtx* c = context.get();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 19);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, WindowLogFor(source.size(), target.size()));
    if (!source.empty())
    {
        // Long distance matching helps zstd find repeats far back in a large source.
        ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
        if (ZSTD_isError(ZSTD_CCtx_refPrefix(c, source.data(), source.size())))
        {
            return {};
        }
    }
    // This is zstd's worst-case size, so incompressible input still fits. An empty target also
    // yields a frame, which keeps an empty result free to mean failure.
    std::vector<std::uint8_t> patch(ZSTD_compressBound(target.size()));
    const std::size_t written = ZSTD_compress2(c, patch.data(), patch.size(), target.data(), target.size());
    if (ZSTD_isError(written))
    {
        return {};
    }
    patch.resize(written);
    return patch;
}

} // namespace platform
