#pragma once
// Records of two small world files: the environment timeline (day periods with sky names,
// colours and lighting) and the water description. The parsers of the original files and the
// cooked readers fill the same records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kEnvironmentMaxPeriods = 64;
inline constexpr std::uint16_t kMinutesPerDay = 1440;
inline constexpr std::size_t kEnvironmentSkyNameMax = 4096;
// Water texture names fill a 256-byte name field.
inline constexpr std::size_t kWaterTextureNameSize = 256;

// One period of the day.
struct EnvironmentPeriod
{
    std::uint16_t start = 0;               // minute of the day, 0 to 1439
    std::uint16_t end = 0;                 // minute of the day, 0 to 1439
    std::array<std::uint8_t, 3> colourA{}; // red, green, blue
    std::array<std::uint8_t, 3> colourB{};
    std::array<std::uint8_t, 3> colourC{};
    std::array<std::string, 4> skyNames; // sky layer textures, at most 4096 bytes each
    std::array<float, 6> lighting{};     // each 0 to 100
    bool selector = false;
    float transition = 0.0f; // milliseconds of the cross-fade, 0 or more

    bool operator==(const EnvironmentPeriod&) const = default;
};

using EnvironmentTimeline = std::vector<EnvironmentPeriod>;

// The animated water sheet of a world: one texture per animation frame.
struct WaterFile
{
    float tileSize = 256.0f;           // world units per texture repeat
    std::uint32_t colour = 0x50FFFFFF; // vertex colour, alpha in the highest byte
    std::uint32_t frameDuration = 100; // in 1/2000 second
    std::vector<std::string> textureNames;

    bool operator==(const WaterFile&) const = default;
};

} // namespace native
