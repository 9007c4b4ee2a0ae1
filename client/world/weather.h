#pragma once
// The map's weather: the server's weather frame (rain or snow at one of three strengths, or
// none), the set of weather effects built from the renderer's effect templates (three snow
// strengths, three rain strengths and one extra rain effect), the rule that shows the one that
// matches the frame, and where the visible effects stand in front of the viewer.
//
// The effect lists here hold what the weather decides about them (their emitter definitions,
// the hidden flag and the byte of the first instance, their placement); the renderer turns them
// into particle emitters.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeWeather = 0x0451;

struct WeatherFrame
{
    std::uint8_t first = 0; // kept, not read
    std::uint8_t kind = 0;  // 0 none, 1 rain, 2 snow
    std::uint8_t level = 0; // 0 none, 1-3

    bool operator==(const WeatherFrame&) const = default;
};

// Throws "Not an original weather frame" for another opcode; missing bytes read as 0.
WeatherFrame ParseWeatherFrame(const WorldPacket& packet);
bool IsWeatherFrame(const WorldPacket& packet);

// The fields of an emitter definition the weather sets; the renderer keeps the rest.
struct WeatherEmitterDefinition
{
    std::uint32_t rate = 0; // particles per second
    std::uint32_t secondInteger = 0;
    std::array<std::uint8_t, 3> colour{};
    float firstFloat = 0.0f;
    float secondFloat = 0.0f;
    float furtherFloat = 0.0f;
    std::uint32_t secondField = 0;
    std::string texture;
};

struct WeatherEffectTemplate
{
    bool present = false;
    std::vector<WeatherEmitterDefinition> emitters;
};

struct WeatherEffectList
{
    std::vector<WeatherEmitterDefinition> emitters;
    bool hidden = true; // the first instance's flag; hidden instances emit nothing
    std::uint8_t instanceByte = 0;
    std::array<float, 3> placement{};
    bool hasInstance() const { return !emitters.empty(); }
};

struct WeatherRow
{
    std::size_t templateIndex;
    std::uint8_t instanceByte;
    std::uint32_t rate;
    std::uint32_t secondInteger;
    std::uint8_t grey;
    float firstFloat;
    float secondFloat;
    const char* texture;
};
// Snow levels 1-3, then rain levels 1-3.
extern const std::array<WeatherRow, 6> kWeatherTable;

struct WeatherEffects
{
    std::array<std::optional<WeatherEffectList>, 6> lists;
    std::optional<WeatherEffectList> extraRain;
    bool raining = false;
    bool snowing = false;

    // False for a kind above 2, which changes nothing.
    bool apply(const WeatherFrame& frame);
    // Places every present list in front of the viewer (the renderer steps and advances them).
    void step(const std::array<float, 3>& position, const std::array<float, 3>& direction);
};

WeatherEffects BuildWeatherEffects(const std::vector<WeatherEffectTemplate>& templates);

} // namespace native
