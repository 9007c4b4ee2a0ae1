#pragma once
// The item mall, the identity window and the blessing gauge in the running game: their input,
// the per-tick drains of the world state's queues and the frame's views; and the gambling
// house's music, card sounds and card effects.

#include "client/features/shop/blessing.h"
#include "client/features/shop/cosmetic_loadout.h"
#include "client/features/shop/point_shop.h"
#include "client/features/world_feature.h"
#include "client/world/world_events.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace native
{

struct KillStatusTable;

// The turns of a gambling-house visit that change what is heard: the fade to black (the world's
// music fades, the queued ambient loop takes over), the loading screen (its music), black again
// before entry (the loading music and loops stop), the entry (the card sounds and the house's
// music), the game-over fade (the music fades) and its end (music and loops stop).
enum class GamblingAudioCue : std::uint8_t
{
    FadeToBlack,
    LoadingScreen,
    LoadingDone,
    Entered,
    GameOverFade,
    FadeDone,
};

class ShopFeature final : public WorldFeature
{
  public:
    explicit ShopFeature(FeatureContext& context) : context_(context) {}

    // Steps the mall's timers (the balance cooldown, the preview's turn).
    void frame() override;
    // The identity window starts closed at each entry.
    void enterWorld() override;
    // The mall's replies and the blessing's frames.
    void takePackets() override;
    // The blessing gauge's clock and glow.
    void update() override;
    // The mall, its gift box, the identity window, and the menu bar's gauge and open flags.
    void fill(UiFrameSnapshot& snapshot) override;

    PointShop& pointShop() { return pointShop_; }
    // An NPC store window opened: the item mall closes, whatever state it was in.
    void closePointShopForStore();
    CosmeticLoadoutWindow& cosmeticLoadout() { return cosmeticLoadout_; }

    PointShopContext pointShopContext();
    void applyPointShopEffects(const PointShopEffects& effects);
    // The HUD menu's mall button (only in the world).
    void toggleItemMallFromHud();
    void toggleCosmeticLoadout();
    // The purchase and gift questions' OK (true) and Cancel; false when no such question is up.
    bool answerPointShopDialog(bool accepted);
    // The mall's mouse and the gift prompt's typing.
    bool pointShopInput(const FeatureInput& input);
    // The identity window's mouse (down, up and move).
    bool identityWindowInput(const FeatureInput& input);
    // Asks for the balance unless the cooldown runs (activated: the window came to the front).
    void requestItemMallBalance(bool activated);

    // The gambling house's music and card sounds at the visit's turns, and its card effects.
    void playGamblingAudio(GamblingAudioCue cue);
    void spawnGamblingEffect(std::int32_t sequence);

    // The identity window's dye button: the atelier's toggle, which the application wires.
    std::function<void()> toggleDye;

  private:
    void drainItemMallReplies();
    void applyBlessingFrames();
    const KillStatusTable& killStatusTable();
    void openBillingPage();

    FeatureContext& context_;
    PointShop pointShop_;
    CosmeticLoadoutWindow cosmeticLoadout_;
    std::shared_ptr<const CashTable> cashTable_;
    std::shared_ptr<const KillStatusTable> killStatus_;
    BlessingGauge blessing_;
    BlessingClock blessingClock_;
    float blessingFill_ = 0.0f;
    float blessingPulseAlpha_ = 0.0f;
    float frameSeconds_ = 0.0f;     // since the previous frame (0 on the first)
    std::int64_t shopFrameNs_ = 0; // the previous frame's steady-clock time (0 before the first)
};

} // namespace native
