#pragma once
// The resolution part of the Character Options model: the standard resolution table and
// the resolution stored in the VIDEO section. The options window owns the rest of the
// model; the window layout needs only the resolution, and sits below the options code.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace native
{

struct OriginalResolution
{
    std::int32_t id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::u16string_view label;
};

inline constexpr std::int32_t kCustomResolutionId = 100;

struct CharacterOptionState
{
    // The fourteen standard resolutions in the window's order.
    static const std::vector<OriginalResolution>& standardResolutions();

    std::int32_t resolutionId = 1;
    std::int32_t customWidth = 0; // for kCustomResolutionId
    std::int32_t customHeight = 0;
};

// The resolution of the stored SIZE_X/SIZE_Y (defaults 1280 x 1024): a standard id, or
// kCustomResolutionId for a valid custom size; any other size falls back to id 1.
CharacterOptionState ReadCharacterOptionState(const std::filesystem::path& configPath);

// The standard entry whose size equals SIZE_X/SIZE_Y, else the entry with id 1.
OriginalResolution CurrentOriginalResolution(const std::filesystem::path& configPath);

} // namespace native
