#pragma once
// The dye window (the atelier) in the running game: opening it from the identity window, the
// item menu and dye items, its mouse, Escape, the per-frame update over the server's answers,
// the own character's colours handed to the drawn model, and the frame's view.

#include "client/features/items/dye_window.h"
#include "client/features/world_feature.h"
#include "client/net/authoritative_inventory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

// What the atelier reads and writes of the own character's drawn model and of the system's
// clipboard; the application implements it over its renderer and window system.
class DyeModelLink
{
  public:
    virtual ~DyeModelLink() = default;
    // The renderer drawing the world now (null: none); a new one is asked for the colours again.
    virtual const void* renderer() = 0;
    // The drawn own model's colours over the slots it has; false without the model.
    virtual bool modelColours(DyeColourTable& colours) = 0;
    // The dye regions (bits 0..2) the character's model offers on a slot.
    virtual std::uint8_t regionMask(std::uint32_t characterId, std::uint8_t slot) = 0;
    // The own model wears these colours.
    virtual void wearColours(const DyeColourTable& colours) = 0;
    virtual std::optional<std::u16string> clipboardText() = 0;
    virtual bool setClipboardText(std::u16string_view text) = 0;
};

class DyeFeature final : public WorldFeature
{
  public:
    DyeFeature(FeatureContext& context, DyeModelLink& model) : context_(context), model_(model) {}

    // Each entry follows a stay on the character screen: the atelier starts afresh.
    void enterWorld() override;
    // The server's answers, and the own model's colours when they change.
    void takePackets() override;
    void fill(UiFrameSnapshot& snapshot) override;

    DyeWindowState& window() { return window_; }
    // Read under the world state's lock: the returned facts point into it.
    DyeWorldFacts worldFacts(WorldState& state);
    void toggle();
    // The item menu's Dye on an equipped slot.
    void openOn(std::uint8_t slot);
    void useDyeItem(InventoryAddress address);
    // Escape and the window's close: false when it is not open.
    bool cancel();
    // A right press over the window: taken so that nothing under it acts.
    bool rightPress(std::int32_t x, std::int32_t y);
    // Consumes the clicks the window keeps for itself (a release, or the router's own call).
    bool consumeClicks();
    // Mouse down, up, move and wheel (wheelRows holds the raw wheel delta).
    bool input(const FeatureInput& input);

  private:
    FeatureContext& context_;
    DyeModelLink& model_;
    DyeWindowState window_;
};

} // namespace native
