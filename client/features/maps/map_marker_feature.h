#pragma once
// The map markers of the target keys 7, 8 and 9 and their ground indicators in the running game:
// a ground point at the cursor, the selected target, or clearing both groups; placed for the
// group the player may mark in, kept locally alone or without the server's relay, sent with it,
// and turned each frame into the world's marker rings.

#include "client/features/world_feature.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace native
{

class Navigation;

// What the markers read of the world session, its drawn scene and the keyboard; the application
// implements it over its world flow, renderer and window system.
class MapMarkerLink
{
  public:
    virtual ~MapMarkerLink() = default;
    virtual const Navigation* navigation() = 0;
    virtual std::array<float, 3> ownPosition() = 0;
    // The selected target's kind (0 player, 1 monster, 2 NPC) and id.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> selectedTarget() = 0;
    // Whether a scene is drawn, and the ray under the pointer (origin, unit direction) in it.
    virtual bool sceneDrawn() = 0;
    virtual std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> pointerRay() = 0;
    // Shift held now (the second group's markers).
    virtual bool shiftHeld() = 0;
    // A visit to the gambling house runs: the markers rest, kept as they are, until it ends.
    virtual bool gamblingHouseRunning() = 0;
    // Where a monster's model is drawn (x, y, z) and its height; none for a monster not drawn.
    virtual std::optional<std::array<float, 4>> drawnMonster(std::uint32_t id) = 0;
};

class MapMarkerFeature final : public WorldFeature
{
  public:
    MapMarkerFeature(FeatureContext& context, MapMarkerLink& link) : context_(context), link_(link) {}

    // The rings of the shown markers (and of the hostile target).
    void fill(UiFrameSnapshot& snapshot) override;
    // The target keys' actions 7 (the ground at the cursor), 8 (the target) and 9 (clear).
    void place(std::uint32_t action);

  private:
    FeatureContext& context_;
    MapMarkerLink& link_;
    std::uint64_t lastSendMs_ = 0;  // relayed markers leave at most one per 600 ms
    bool noticeShown_ = false;      // the local-only notice, once
    std::size_t indicatorsLogged_ = 0;
};

} // namespace native
