#pragma once
// Delta compression stand-in (GetDeltaInfoB, ApplyDeltaB, CreateDeltaB). The delta format is
// ours: one zstd frame compressed with the source as its prefix ("patch-from"), the target's
// size recorded in the frame header and a checksum of the target in the frame, so a patch
// applied to another source fails instead of producing other bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform
{

// The largest target or source the layer handles (256 MiB), which bounds the window.
inline constexpr std::uint64_t kMaxDeltaTarget = 268435456;

// GetDeltaInfoB: the target size a patch records; none when the header cannot be read, the
// patch is not exactly one frame or the size is not recorded.
std::optional<std::uint64_t> DeltaTargetSizeOf(std::span<const std::uint8_t> patch);

// ApplyDeltaB: the target built from the source (empty for a delta against nothing) and the
// patch; none when the patch is damaged, belongs to another source or records no size.
std::optional<std::vector<std::uint8_t>> ApplyDelta(std::span<const std::uint8_t> source,
                                                    std::span<const std::uint8_t> patch);

// CreateDeltaB: a patch that turns source into target (for publishing tools and tests).
// Empty on failure (sizes above kMaxDeltaTarget included).
std::vector<std::uint8_t> CreateDelta(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);

} // namespace platform
