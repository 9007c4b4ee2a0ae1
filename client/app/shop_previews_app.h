#pragma once
// The preview models of the point shop and the cape window in the running game.

namespace native
{

class ApplicationScenes;
class ShopModelPreviews;
class WorldEntryFlow;
class PointShop;

// What each preview pipeline is asked for this frame, from the shop's preview state and the cape
// window's design.
void UpdateShopModelPreviews(ShopModelPreviews& previews, const ApplicationScenes* scenes, WorldEntryFlow* world,
                             const PointShop& pointShop);

} // namespace native
