/*
 * Turns the selected target of the frame's snapshot into a bar with names, colours and health, and
 * draws it as a small window with a row of effect icons. DrawTargetBar is the way in: it lets
 * ResolveTargetBar choose the content by target kind and step the health trail, then passes the
 * result to DrawTargetWindow. Only the trail has memory; it lives in the caller's TargetBarState,
 * which must be the same object from frame to frame for the drain to run. The window goes through
 * a ModernCanvas, while the effect icons are recorded as textured quads straight into the command
 * list.
 */
#include "client/ui/dialogs/target_bar.h"

#include "client/data/tables/skill_tables.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/textured_quad.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{

namespace
{

// The health one target feeds into the trail step. Callers create it only with a maximum other
// than 0, since StepTargetHealth divides by it and throws on 0.
struct TargetHealth
{
    std::int64_t current = 0;
    std::int64_t maximum = 0;
    // The bar's length in the pixels the trail is counted in, not the width drawn:
    // DrawTargetWindow stretches the resulting fractions over 246. A trail losing 60 of 140 a
    // second therefore crosses about 105 drawn units a second.
    float width = 139;
    // When false the back fraction simply follows the front, so no loss is shown.
    bool trailing = true;
};

// std::to_string yields only ASCII digits and a minus sign, so widening char by char gives valid
// UTF-16.
std::u16string TargetDecimal(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Measured on the ground plane: the height, index 1, is left out, so a monster straight above or
// below counts as near.
double TargetDistance(const UiFrameSnapshot& snapshot)
{
    const double dx = static_cast<double>(snapshot.targetPosition[0]) - snapshot.localPlayer.position[0];
    const double dz = static_cast<double>(snapshot.targetPosition[2]) - snapshot.localPlayer.position[2];
    return std::sqrt(dx * dx + dz * dz);
}

// The bar's fractions with the trail stepped (or jumped on a new target).
TargetBarRecord StepTargetHealth(const TargetHealth& health, bool changed, TargetBarState& state, float frameTime)
{
    // Checked before the state is touched, so a throw leaves the trail as it was. The finite tests
    // are needed because NaN would pass both range comparisons. A stored trail must be finite even
    // when a new target is about to overwrite it.
    if (health.maximum == 0 || !std::isfinite(state.trailing) || !std::isfinite(frameTime) || frameTime < 0.0f ||
        frameTime > 0.1f)
        throw std::runtime_error("Invalid original target bar state/frame");
    // Health above the maximum counts as full, which keeps the front within the width.
    const double shownValue = static_cast<double>(std::min(health.current, health.maximum));
    // Cut to whole pixels: 50 of 100 on a width of 140 gives 70, and one third gives 46.
    const float front = std::trunc(static_cast<float>(shownValue / static_cast<double>(health.maximum)) * health.width);
    // Healing or a new target moves the trail up at once; only a loss drains. The step may end
    // below the front, for example 74 - 6 = 68 against a front of 70, and the next call then puts
    // it back on 70.
    if (changed || state.trailing <= front)
        state.trailing = front;
    else
        state.trailing -= frameTime * 60.0f;
    TargetBarRecord record;
    record.front = front / health.width;
    // The state keeps the fractional pixels so that short frames add up, while the record gets
    // whole ones.
    record.back = health.trailing ? std::trunc(state.trailing) / health.width : record.front;
    record.shown = true;
    return record;
}

} // namespace

std::u16string FormatHpFraction(std::int64_t current, std::int64_t maximum)
{
    // The inner max keeps the upper bound from falling below 0, as std::clamp needs low <= high.
    // The maximum itself is printed unchanged.
    return TargetDecimal(std::clamp<std::int64_t>(current, 0, std::max<std::int64_t>(maximum, 0))) + u" / " +
           TargetDecimal(maximum);
}

std::optional<TargetBarDraw> ResolveTargetBar(const UiFrameSnapshot& snapshot, TargetBarState& state, float frameTime)
{
    // Clearing shownLastFrame is enough to make the next bar count as new, even for the same
    // target, so lastKind and lastId can stay.
    const auto none = [&]() -> std::optional<TargetBarDraw> {
        state.shownLastFrame = false;
        return std::nullopt;
    };
    if (!snapshot.targetSelected)
        return none();
    TargetBarDraw draw;
    std::optional<TargetHealth> health;
    const std::uint32_t kind = snapshot.targetKind;
    const std::uint32_t id = snapshot.targetId;
    if (kind == 1)
    {
        // A distance of exactly 100 still shows the bar.
        if (TargetDistance(snapshot) > kTargetBarMonsterRange)
            return none();
        draw.kindLabel = u"Monster";
        if (snapshot.targetLevelKnown)
        {
            draw.name = u"Lv." + TargetDecimal(snapshot.targetLevel) + u" " + snapshot.targetName;
            // Without the colour function or the own level the name stays white, the default of
            // TargetBarDraw. The own level is capped at the largest int32 so that the cast cannot
            // turn it negative.
            if (snapshot.monsterLevelColour != nullptr && snapshot.statusLevelKnown)
                draw.nameColour =
                    snapshot.monsterLevelColour(snapshot.targetLevel, static_cast<std::int32_t>(std::min<std::uint32_t>(
                        snapshot.statusLevel, std::numeric_limits<std::int32_t>::max())));
        }
        else
            draw.name = snapshot.targetName;
        // A monster whose health is not known, or whose maximum is 0, keeps its name but gets
        // neither bar nor health text.
        if (snapshot.targetHpKnown && snapshot.targetMaxHpKnown && snapshot.targetMaxHp != 0)
        {
            health = TargetHealth{snapshot.targetHp, snapshot.targetMaxHp, 140, true};
        }
    }
    else if (kind == 0)
    {
        draw.kindLabel = u"Player";
        // The character id comes first and the entity id stands in while it is 0. If both are 0
        // the own character is unknown, and the test for 0 below keeps a target id of 0 from
        // matching it.
        const std::uint32_t own = snapshot.localPlayer.characterId != 0
                                      ? snapshot.localPlayer.characterId
                                      : static_cast<std::uint32_t>(snapshot.ownEntityId);
        if (own != 0 && own == id)
        {
            draw.name = snapshot.ownName;
            draw.nameColour = snapshot.ownNameColour;
            if (snapshot.ownMaxHp != 0)
                health = TargetHealth{snapshot.ownHp, snapshot.ownMaxHp, 139, true};
        }
        else
        {
            // A player is named only from the nearby list; one who has left it gets no window at
            // all.
            const auto player = snapshot.nearbyPlayers.find(id);
            if (player == snapshot.nearbyPlayers.end())
                return none();
            draw.name = player->second.name;
            // Of the other side (or a duel's opponent) red, else white.
            draw.nameColour = player->second.hostile ? 0xFFFF0000u : 0xFFFFFFFFu;
            if (player->second.maxHp != 0)
                health = TargetHealth{player->second.hp, player->second.maxHp, 139, true};
            // The GM tags over the players' heads name a GM among them on the bar too.
            const auto tag = std::find_if(snapshot.entityTextRowsB.begin(), snapshot.entityTextRowsB.end(),
                                          [id](const UiEntityTextRow& row) { return row.entityId == id; });
            if (tag != snapshot.entityTextRowsB.end() && !tag->text.empty())
            {
                draw.tag = tag->text;
                draw.tagColour = tag->colour;
            }
        }
    }
    else
    {
        draw.name = snapshot.targetName;
        draw.kindLabel = u"NPC";
        // A constant full bar: 100 of 100 without a trail gives 1 for both fractions.
        health = TargetHealth{100, 100, 139, false};
    }

    if (health)
    {
        // Must be worked out before lastKind and lastId are overwritten below. The kind is
        // compared too, because a monster and a player may carry the same id.
        const bool changed = !state.shownLastFrame || state.lastKind != kind || state.lastId != id;
        draw.bar = StepTargetHealth(*health, changed, state, frameTime);
        // Only monsters show their health as text. A text supplied by the snapshot wins over the
        // formatted fraction.
        if (kind == 1)
            draw.healthText = snapshot.targetHpText.empty() ? FormatHpFraction(health->current, health->maximum)
                                                            : snapshot.targetHpText;
    }
    state.lastKind = kind;
    state.lastId = id;
    state.shownLastFrame = true;
    return draw;
}

void DrawTargetWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, const TargetBarDraw& draw, std::uint32_t uiWidth,
                      std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, snapshot.targetBarPosition[0], snapshot.targetBarPosition[1],
                        snapshot.mousePosition[0], snapshot.mousePosition[1], uiWidth, uiHeight, 3);
    canvas.drawWindowFrame(320, 58, 220);
    canvas.fillDiamond(30, 29, 20, palette::InkRaised, palette::RoseLine);
    canvas.fillDiamond(30, 29, 3.5f, palette::Ember, palette::Transparent);
    // A tag line under the name lifts the kind label and the name.
    const bool tagged = !draw.tag.empty();
    if (tagged)
        canvas.drawText(4, canvas.elideText(4, draw.tag, 248), 60, 30, ArgbColour(draw.tagColour));
    canvas.drawText(4, draw.kindLabel, 60, tagged ? 6 : 11, palette::Ember);
    const UiColour nameColour = WithAlphaOf(ArgbColour(draw.nameColour), 1.0f);
    // The subtitle's width is taken off the room first, so a long name is shortened and the
    // subtitle stays whole.
    const float suffix = static_cast<float>(canvas.measureText(5, draw.subtitle));
    canvas.drawText(5, canvas.elideText(5, draw.name, 248 - suffix) + draw.subtitle, 60, tagged ? 15 : 22,
                    nameColour);

    UiQuad trough;
    trough.x = 60;
    trough.y = 40;
    trough.width = 248;
    trough.height = 13;
    trough.fillTop = trough.fillBottom = palette::Abyss;
    trough.strokeColor = palette::RoseFaint;
    canvas.addQuad(trough);
    if (draw.bar.shown)
    {
        const float front = std::clamp(draw.bar.front, 0.0f, 1.0f);
        // Added before the fill, so that only the part beyond the front shows. Taking the larger
        // fraction covers the frame in which the trail has stepped below the front.
        UiQuad trail;
        trail.x = 61;
        trail.y = 41;
        trail.width = std::max(front, draw.bar.back) * 246;
        trail.height = 11;
        trail.fillTop = trail.fillBottom = WithAlphaOf(palette::Ember, 0.3f);
        canvas.addQuad(trail);
        UiQuad fill;
        fill.x = 61;
        fill.y = 41;
        // The fill keeps the full inner width and is cut by its progress value, unlike the trail,
        // whose quad itself gets narrower.
        fill.width = 246;
        fill.height = 11;
        fill.kind = UiQuadKind::Progress;
        fill.progress = front;
        fill.fillTop = palette::Ember;
        fill.fillBottom = ArgbColour(0xFF8F0D1D);
        canvas.addQuad(fill);
    }
    if (!draw.healthText.empty())
        canvas.drawText(4, draw.healthText, 184, 42, palette::Ivory, 'c');
    if (!snapshot.skillRangeText.empty())
        canvas.drawText(4, snapshot.skillRangeText, 308, 11, snapshot.skillOutOfRange ? palette::Coral : palette::Bone,
                        'r');

    // At most eight cells fit the row: at 18 apart the last starts at 130 and ends at 146, below
    // the 58 high frame.
    const std::size_t effects = std::min<std::size_t>(snapshot.targetEffects.size(), 8);
    for (std::size_t i = 0; i < effects; ++i)
    {
        const TargetEffectIcon& effect = snapshot.targetEffects[i];
        const float x = 4 + 18 * static_cast<float>(i);
        const float f = std::clamp(effect.fade, 0.0f, 1.0f);
        // Added before its cell, so the glow lies behind it.
        if (effect.hovered)
        {
            UiQuad glow;
            glow.x = x;
            glow.y = 62;
            glow.width = glow.height = 16;
            glow.glowColor = WithAlphaOf(palette::Ember, 0.6f);
            glow.glowRadius = 5;
            canvas.addQuad(glow);
        }
        UiQuad cell;
        cell.x = x;
        cell.y = 62;
        cell.width = cell.height = 16;
        cell.fillTop = cell.fillBottom = WithAlphaOf(palette::InkDeep, 0.85f * f);
        const UiColour stroke = effect.burst ? palette::Coral : effect.hovered ? palette::Ember : palette::RoseLine;
        // Multiplying by the stroke's own alpha fades the edge together with the cell.
        cell.strokeColor = WithAlphaOf(stroke, stroke[3] * f);
        canvas.addQuad(cell);
    }
    // These quads bypass the canvas, so its origin is added by hand. The 14 wide icon sits one
    // unit inside its 16 wide cell.
    if (renderer != nullptr && effects != 0)
    {
        SceneDeviceResources& gpu = renderer->gpu();
        for (std::size_t i = 0; i < effects; ++i)
        {
            const TargetEffectIcon& effect = snapshot.targetEffects[i];
            const float x = canvas.originX() + 4 + 18 * static_cast<float>(i);
            DrawEffectIcon(*renderer, list, EffectIconView{effect.icon, effect.fade, effect.scale, effect.harmful}, x + 1,
                           canvas.originY() + 63, 14, toolkit.interfaceOpacity(), gpu.quad.overlayPipeline, uiWidth,
                           uiHeight);
        }
        // Binds the scene's descriptors again once the icons are recorded, for whatever the list
        // draws next.
        if (gpu.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    }
}

std::optional<TargetBarDraw> DrawTargetBar(ModernToolkit& toolkit, SceneRenderer* renderer,
                                           platform::gpu::CommandList& list, const OriginalInterfaceTextures& textures,
                                           const UiFrameSnapshot& snapshot, TargetBarState& state,
                                           std::uint32_t uiWidth, std::uint32_t uiHeight, float frameTime)
{
    if (!textures.loaded || !snapshot.targetSelected)
        return std::nullopt;
    std::optional<TargetBarDraw> draw = ResolveTargetBar(snapshot, state, frameTime);
    if (draw)
        DrawTargetWindow(toolkit, renderer, list, snapshot, *draw, uiWidth, uiHeight);
    return draw;
}

std::optional<EffectIconQuad> EffectIconPlacement(const EffectIconView& effect, float x, float y, float size,
                                                  float alpha)
{
    const IconCell cell = IconAtlasCell(effect.icon);
    // Only three icon pages exist, and DrawEffectIcon indexes skillPages with this number
    // unchecked.
    if (cell.page >= 3)
        return std::nullopt;
    EffectIconQuad quad;
    quad.page = cell.page;
    const float a = alpha * std::clamp(effect.fade, 0.0f, 1.0f);
    quad.colour = effect.harmful ? std::array<float, 4>{1, 0.35f, 0.3f, a} : std::array<float, 4>{1, 1, 1, a};
    quad.side = size * effect.scale;
    // Scales about the icon's centre: size 14 at scale 1.5 gives side 21 and inset -3.5, so x = 10
    // becomes 6.5 and rounds to 7.
    const float inset = (size - quad.side) / 2;
    quad.x = std::round(x + inset);
    quad.y = std::round(y + inset);
    // Scale first, then offset, on a sheet of 16 by 16 cells: column 1, row 1 starts at 1/16,
    // 1/16.
    quad.uv = {1.0f / 16, 1.0f / 16, static_cast<float>(cell.column) / 16, static_cast<float>(cell.row) / 16};
    return quad;
}

void DrawEffectIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, const EffectIconView& effect, float x,
                    float y, float size, float alpha, platform::gpu::PipelineState* pipeline, std::uint32_t uiWidth,
                    std::uint32_t uiHeight)
{
    // The three icon pages of the skill window's set, as the world's interface artwork
    // installed them with the toolkit.
    const auto* toolkit = dynamic_cast<const ModernToolkit*>(renderer.gpu().modernInterface);
    // The cast also gives null when no interface is installed, so one test covers both cases.
    if (toolkit == nullptr || !toolkit->iconTextures().skillArtworkLoaded)
        return;
    const std::optional<EffectIconQuad> quad = EffectIconPlacement(effect, x, y, size, alpha);
    if (!quad)
        return;
    const std::uint32_t slot = toolkit->iconTextures().skillPages[quad->page];
    DrawTexturedQuad(renderer.gpu().quad, list, slot, quad->x, quad->y, quad->side, quad->side, uiWidth, uiHeight,
                     quad->uv, quad->colour, pipeline, nullptr, 0.0f, false);
}

} // namespace native
