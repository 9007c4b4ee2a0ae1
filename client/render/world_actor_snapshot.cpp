/*
 * Copies the world actors' floating numbers and combat texts into rows the UI snapshot can draw.
 * Numbers become rows of textured quads, while combat texts first go through a draw list that
 * carries position, offset, scale and colour. Rows are appended and the snapshot is not cleared
 * here, so a caller reusing one must empty both lists itself.
 */
#include "client/render/world_actor_snapshot.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_actors.h"

namespace native
{

void FillActorSnapshot(const WorldActors& actors, UiFrameSnapshot& snapshot)
{
    for (const FloatingNumber& number : actors.numbers().numbers)
    {
        UiDamageNumberRow row;
        row.kind = 0; // a hit point loss
        row.style = number.style;
        for (const NumberQuad& q : FloatingNumberQuads(number))
        {
            UiDamageNumberQuad quad;
            quad.point = {q.centre[0], q.centre[1], q.centre[2]};
            quad.left = q.left;
            quad.right = q.right;
            quad.bottom = q.bottom;
            quad.top = q.height;
            quad.u0 = q.u0;
            quad.u1 = q.u1;
            quad.colour = q.colour;
            row.quads.push_back(quad);
        }
        // A number that yields no quads adds no row.
        if (!row.quads.empty())
        {
            snapshot.damageNumbers.push_back(std::move(row));
        }
    }
    // Combat text goes to the world nameplate drawing: a miss is the banner sprite, an
    // emphasised hit the heavy face.
    std::vector<CombatTextDrawItem> items;
    BuildCombatTextDrawList(actors.combatTexts(), items, actors.combatTextSettings());
    for (const CombatTextDrawItem& item : items)
    {
        UiFloatingTextRow row;
        row.position = {item.x, item.y, item.z};
        row.offsetX = item.offsetX;
        row.offsetY = item.offsetY;
        row.scale = item.scale;
        row.colour = item.colour;
        row.sprite = item.isMiss != 0;
        row.heavy = item.emphasised != 0;
        // The length is passed along, so the copy does not depend on a terminator in the item's
        // text.
        row.text.assign(item.text.data(), item.textLength);
        snapshot.floatingTexts.push_back(std::move(row));
    }
}

} // namespace native
