/*
 * Turns emitter groups into the weather's particle lists and drives them frame by frame. Two
 * parallel sets are kept: effects_ holds the table's fields, placement and hidden flag of each
 * list, while lists_ and extraRain_ hold the particles built from them. After build, show switches
 * the hidden flags, step copies placements across and spawns, and emit moves the particles and
 * gathers their quads. A row counts only when both sets have it.
 */
#include "client/render/weather_particles.h"

#include "client/foundation/game_text.h"

#include <algorithm>

namespace native
{

namespace
{

// The emitter definitions of one template, as the weather table reads them.
WeatherEffectTemplate WeatherTemplateOf(const EntityEmitterGroup& group)
{
    WeatherEffectTemplate out;
    // A group that is set but has no emitters counts as missing.
    out.present = group.set && !group.emitters.empty();
    for (const EntityEmitterDefinition& definition : group.emitters)
        out.emitters.push_back(WeatherFieldsOf(definition));
    return out;
}

// The template's emitters with the weather list's fields written over them.
std::optional<EntityVisualList> WeatherListOf(const EntityEmitterGroup& group, const WeatherEffectList& list)
{
    // The builder takes a table and an index, so the group's emitters are copied into a table of
    // one; the shared template stays unchanged for the other rows that use it.
    EntityEmitterGroupTable one(1);
    one[0].set = true;
    one[0].emitters = group.emitters;
    // Stops at the shorter of the two, so surplus emitters keep their template values.
    for (std::size_t i = 0; i < one[0].emitters.size() && i < list.emitters.size(); ++i)
        ApplyWeatherFields(one[0].emitters[i], list.emitters[i]);
    return BuildEntityVisualList(one, 0);
}

EftMatrix PlacedAt(const std::array<float, 3>& at)
{
    // Identity with the translation in the last row, elements 12 to 14.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
}

std::size_t LiveIn(const std::optional<EntityVisualList>& list)
{
    if (!list)
        return 0;
    std::size_t live = 0;
    for (const EntityEmitter& emitter : list->emitters)
        live += static_cast<std::size_t>(
            std::count_if(emitter.particles.begin(), emitter.particles.end(), [](const Particle& p) { return !p.free; }));
    return live;
}

} // namespace

WeatherEmitterDefinition WeatherFieldsOf(const EntityEmitterDefinition& definition)
{
    WeatherEmitterDefinition fields;
    // The weather's fields are unsigned: a rate of -1 becomes 0 here instead of wrapping to
    // 4294967295.
    fields.rate = static_cast<std::uint32_t>(std::max(definition.rate, 0));
    fields.secondInteger = static_cast<std::uint32_t>(std::max(definition.duration, 0));
    fields.colour = definition.colour;
    fields.firstFloat = definition.spread;
    fields.secondFloat = definition.gravity;
    fields.furtherFloat = definition.speedRange;
    fields.secondField = definition.useTransform;
    fields.texture = WideToGameText(definition.texture);
    return fields;
}

void ApplyWeatherFields(EntityEmitterDefinition& definition, const WeatherEmitterDefinition& fields)
{
    // The same guard the other way: 0x80000000 is held at 0x7FFFFFFF rather than turning negative.
    definition.rate = static_cast<std::int32_t>(std::min<std::uint32_t>(fields.rate, 0x7FFFFFFF));
    definition.duration = static_cast<std::int32_t>(std::min<std::uint32_t>(fields.secondInteger, 0x7FFFFFFF));
    definition.colour = fields.colour;
    definition.spread = fields.firstFloat;
    definition.gravity = fields.secondFloat;
    definition.speedRange = fields.furtherFloat;
    definition.useTransform = fields.secondField;
    definition.texture = GameTextToWide(fields.texture);
}

void WeatherParticles::build(const EntityEmitterGroupTable& groups)
{
    std::vector<WeatherEffectTemplate> templates;
    // Positions are kept, absent groups included, because the weather table refers to templates by
    // group number.
    for (std::size_t i = 0; i < std::min<std::size_t>(groups.size(), 4); ++i)
        templates.push_back(WeatherTemplateOf(groups[i]));
    effects_ = BuildWeatherEffects(templates);
    for (std::size_t row = 0; row < lists_.size(); ++row)
    {
        lists_[row].reset();
        // The group is indexed only for a row that has an effect list, which matters when fewer
        // than four groups came in.
        if (effects_.lists[row])
            lists_[row] = WeatherListOf(groups[kWeatherTable[row].templateIndex], *effects_.lists[row]);
    }
    extraRain_.reset();
    if (effects_.extraRain)
        extraRain_ = WeatherListOf(groups[3], *effects_.extraRain);
    // shown_ is emptied first; otherwise show would find the same kind and level, return early and
    // leave the new lists without their weather.
    if (const std::optional<WeatherFrame> last = std::exchange(shown_, std::nullopt))
        show(*last);
}

bool WeatherParticles::show(const WeatherFrame& frame)
{
    if (shown_ && shown_->kind == frame.kind && shown_->level == frame.level)
        return false;
    // A refused frame is not remembered, so shown_ stays at the last one applied.
    if (!effects_.apply(frame))
        return false;
    shown_ = frame;
    return true;
}

void WeatherParticles::step(float dt, std::uint32_t nowMs, const std::array<float, 3>& eye,
                            const std::array<float, 3>& direction, const EftRandomSource& random)
{
    // Has to come first: the placements read below follow from this eye and direction.
    effects_.step(eye, direction);
    if (effects_.raining && extraRain_ && effects_.extraRain)
    {
        extraRain_->setTransforms(PlacedAt(effects_.extraRain->placement));
        if (!effects_.extraRain->hidden)
            extraRain_->stepMotions(dt, nowMs, random);
    }
    for (std::size_t row = 0; row < lists_.size(); ++row)
    {
        if (!lists_[row] || !effects_.lists[row])
            continue;
        // Hidden lists are placed too, but spawn nothing.
        lists_[row]->setTransforms(PlacedAt(effects_.lists[row]->placement));
        if (!effects_.lists[row]->hidden)
            lists_[row]->stepMotions(dt, nowMs, random);
    }
}

void WeatherParticles::emit(float dt, std::uint32_t nowMs, const ParticleCameraAxes& camera, std::vector<EftBatch>& out)
{
    // One count runs through all the lists and starts at zero each call; batches_ is not cleared,
    // so the count tells how much of it belongs to this frame.
    std::size_t count = 0;
    // Advanced even when it is not raining, unlike in step, so drops already in the air can
    // finish.
    if (extraRain_)
        extraRain_->advance(dt, nowMs, camera, batches_, count);
    for (std::optional<EntityVisualList>& list : lists_)
        if (list)
            list->advance(dt, nowMs, camera, batches_, count);
    AppendParticleEftBatches(batches_, count, out);
}

std::size_t WeatherParticles::listCount() const
{
    return static_cast<std::size_t>(std::count_if(lists_.begin(), lists_.end(), [](const auto& l) { return l.has_value(); })) +
           (extraRain_ ? 1 : 0);
}

std::size_t WeatherParticles::shownCount() const
{
    std::size_t shown = 0;
    // Rain at level 2 gives 2: its own row and the extra rain.
    for (std::size_t row = 0; row < lists_.size(); ++row)
        shown += lists_[row] && effects_.lists[row] && !effects_.lists[row]->hidden ? 1 : 0;
    if (extraRain_ && effects_.extraRain && !effects_.extraRain->hidden)
        ++shown;
    return shown;
}

std::size_t WeatherParticles::liveParticles() const
{
    std::size_t live = LiveIn(extraRain_);
    for (const std::optional<EntityVisualList>& list : lists_)
        live += LiveIn(list);
    return live;
}

} // namespace native
