#pragma once
// The preview models of the point shop and the cape window in the running game.

#include "client/net/character_slot_record.h"

#include <optional>

namespace native
{

class CapeWindow;
class SceneRenderer;
class ShopModelPreviews;
class PointShop;

// What the previews are built from this frame: the world renderer (null before it is made), the
// world session's state, the entered character and the two windows.
struct ShopPreviewSources
{
    SceneRenderer* renderer = nullptr;
    bool inWorld = false;
    // The game is on the screen: the window is not minimised and the session is connected.
    bool screenShown = false;
    // The entered character's slot record; none outside the world or for an empty slot.
    std::optional<CharacterSlotRecord> own;
    const PointShop* pointShop = nullptr;
    const CapeWindow* cape = nullptr; // null outside the world
};

// What each preview pipeline is asked for this frame, from the shop's preview state and the cape
// window's design.
void UpdateShopModelPreviews(ShopModelPreviews& previews, const ShopPreviewSources& sources);

} // namespace native
