/*
 * Turns the server's weather frame into which prepared effect is visible and where it stands.
 * BuildWeatherEffects runs once the templates are known and makes one hidden list for each table
 * row whose template is present; apply then unhides at most one of them for a frame, and step
 * moves them with the viewer. The extra rain has its own rules for showing and moving. The row
 * order of the table and the row arithmetic in apply depend on each other.
 */
#include "client/world/weather.h"

#include "client/world/world_payloads.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// The emitter's further float as the original data carries it.
const float kWeatherFurtherFloat = std::bit_cast<float>(0x3FC8C8C9u);

// A list's instances: the first carries the list's hidden flag and its byte.
WeatherEffectList MakeList(std::vector<WeatherEmitterDefinition> emitters, std::uint8_t instanceByte)
{
    WeatherEffectList list;
    list.emitters = std::move(emitters);
    // Stays hidden until apply selects it.
    list.hidden = true;
    list.instanceByte = instanceByte;
    return list;
}

} // namespace

// apply computes the row from the level, so the order matters: snow levels 1-3 are rows 0-2, rain
// levels 1-3 are rows 3-5. The rain rows differ only in rate; the snow rows also differ in
// texture.
const std::array<WeatherRow, 6> kWeatherTable = {{
    {1, 2, 50, 7000, 255, 4000 / 10.0f, -250 * 0.1f, "snow2008_1.bmp"},
    {1, 2, 80, 7000, 255, 4000 / 10.0f, -250 * 0.1f, "snow2008_2.bmp"},
    {1, 2, 120, 7000, 255, 4000 / 10.0f, -250 * 0.1f, "snow2008_3.bmp"},
    {2, 3, 120, 1500, 128, 2500 / 10.0f, -5000 * 0.1f, "rain.tga"},
    {2, 3, 240, 1500, 128, 2500 / 10.0f, -5000 * 0.1f, "rain.tga"},
    {2, 3, 480, 1500, 128, 2500 / 10.0f, -5000 * 0.1f, "rain.tga"},
}};

WeatherFrame ParseWeatherFrame(const WorldPacket& packet)
{
    if (packet.opcode != kOpcodeWeather)
    {
        throw std::runtime_error("Not an original weather frame");
    }
    return {PayloadByteAt(packet.payload, 0), PayloadByteAt(packet.payload, 1),
            PayloadByteAt(packet.payload, 2)};
}

// Lets a caller test the opcode first and so avoid the throw in ParseWeatherFrame.
bool IsWeatherFrame(const WorldPacket& packet)
{
    return packet.opcode == kOpcodeWeather;
}

WeatherEffects BuildWeatherEffects(const std::vector<WeatherEffectTemplate>& templates)
{
    WeatherEffects effects;
    for (std::size_t row = 0; row < kWeatherTable.size(); ++row)
    {
        const WeatherRow& r = kWeatherTable[row];
        // A missing template leaves the row's list empty; apply and step skip such rows.
        if (r.templateIndex >= templates.size() || !templates[r.templateIndex].present)
        {
            continue;
        }
        // A copy, because several rows share one template and each changes its first emitter
        // differently.
        std::vector<WeatherEmitterDefinition> emitters = templates[r.templateIndex].emitters;
        if (!emitters.empty())
        {
            WeatherEmitterDefinition& first = emitters.front();
            first.rate = r.rate;
            first.secondInteger = r.secondInteger;
            first.colour = {r.grey, r.grey, r.grey};
            first.firstFloat = r.firstFloat;
            first.secondFloat = r.secondFloat;
            first.texture = r.texture;
            first.furtherFloat = kWeatherFurtherFloat;
        }
        effects.lists[row] = MakeList(std::move(emitters), r.instanceByte);
    }
    if (templates.size() > 3 && templates[3].present)
    {
        std::vector<WeatherEmitterDefinition> emitters = templates[3].emitters;
        if (!emitters.empty())
        {
            emitters.front().firstFloat = 100.0f;
            emitters.front().secondField = 0;
        }
        effects.extraRain = MakeList(std::move(emitters), 4);
    }
    return effects;
}

bool WeatherEffects::apply(const WeatherFrame& frame)
{
    if (frame.kind > 2)
    {
        return false;
    }
    raining = frame.kind == 1;
    snowing = frame.kind == 2;
    std::optional<std::size_t> selected;
    if (frame.level != 0 && (raining || snowing))
    {
        // Rain level 1 gives row 3, snow level 1 gives row 0. Level 0 was ruled out above, so the
        // subtraction cannot go below zero.
        const std::size_t row = raining ? frame.level + 2u : frame.level - 1u;
        if (row < lists.size())
        {
            selected = row;
        }
    }
    for (std::size_t row = 0; row < lists.size(); ++row)
    {
        if (lists[row])
        {
            // With nothing selected the comparison is true for every row, which hides them all.
            lists[row]->hidden = selected != row;
        }
    }
    // Kind 0 skips this, so the extra rain keeps its flag; step stops moving it because raining is
    // already false.
    if (frame.kind != 0 && extraRain)
    {
        extraRain->hidden = !(raining && frame.level != 0);
    }
    return true;
}

void WeatherEffects::step(const std::array<float, 3>& position, const std::array<float, 3>& direction)
{
    float dx = direction[0], dz = direction[2];
    const float length = std::hypot(dx, dz);
    // Looking straight up or down has no horizontal part; dividing by zero would put NaN into the
    // placements.
    if (length == 0.0f)
    {
        dx = dz = 0.0f;
    }
    else
    {
        dx /= length;
        dz /= length;
    }
    if (raining && extraRain)
    {
        extraRain->placement = {position[0] + 5.0f * dx, position[1] + 15.0f, position[2] + 5.0f * dz};
    }
    // Hidden lists move too, so a list is already in place when apply shows it.
    for (std::optional<WeatherEffectList>& list : lists)
    {
        if (list)
        {
            list->placement = {position[0] + 20.0f * dx, position[1] + 15.0f, position[2] + 20.0f * dz};
        }
    }
}

} // namespace native
