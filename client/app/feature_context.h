#pragma once
// The world features as the application holds them: the context it gives them over its world
// session, sound, windows and message table, the features themselves, and their ordered list.

#include "client/app/input_host.h"
#include "client/features/items/dye_feature.h"
#include "client/features/shop/shop_feature.h"
#include "client/features/world_feature.h"

namespace native
{

class ClientApplication;
class ApplicationScenes;
class WorldEntryFlow;
struct EffectAnchorSources;

// Where the world's owners stand now, for an effect started outside the world tick.
EffectAnchorSources WorldEffectAnchors(WorldEntryFlow& world, const ApplicationScenes* scenes, WorldState& state);

// A routed pointer or typing call as the feature windows take it.
FeatureInput ToFeatureInput(InputCall which, const InputArgs& args);

class ApplicationFeatureContext final : public FeatureContext
{
  public:
    explicit ApplicationFeatureContext(ClientApplication& app) : app_(app) {}

    WorldState* worldState() override;
    bool inWorld() const override;
    std::uint8_t ownRace() const override;
    std::uint8_t ownFaction() const override;
    std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> itemDefinitions() const override;
    ItemWindows* itemWindows() override;
    void addChatText(int channel, std::string_view text) override;
    std::pair<std::int32_t, std::int32_t> interfaceExtent() override;
    std::array<std::int32_t, 2> pointer() const override;
    std::int64_t nowNanoseconds() const override;
    std::u16string message(std::uint32_t id) const override;
    const LaunchOptions& options() const override;
    RunReport& report() override;
    const GameData* gameData() const override;
    GameAudio* audio() override;
    FrontEnd& frontEnd() override;
    WindowManager& windows() override;
    bool attachOwnEffect(std::int32_t effect, std::int32_t group) override;
    std::optional<std::size_t> spawnOwnEffect(std::int32_t effect, std::int32_t sequence) override;
    bool previewSkillSkin(std::uint16_t skin) override;

  private:
    ClientApplication& app_;
};

// The atelier's reach into the world's renderer (the own character's drawn model) and the
// window system's clipboard.
class ApplicationDyeModel final : public DyeModelLink
{
  public:
    explicit ApplicationDyeModel(ClientApplication& app) : app_(app) {}

    const void* renderer() override;
    bool modelColours(DyeColourTable& colours) override;
    std::uint8_t regionMask(std::uint32_t characterId, std::uint8_t slot) override;
    void wearColours(const DyeColourTable& colours) override;
    std::optional<std::u16string> clipboardText() override;
    bool setClipboardText(std::u16string_view text) override;

  private:
    ClientApplication& app_;
};

// Every world feature of the running game, in the order the frame calls them.
struct ApplicationFeatures
{
    explicit ApplicationFeatures(ClientApplication& app);

    ApplicationFeatureContext context;
    ApplicationDyeModel dyeModel;
    ShopFeature shop;
    DyeFeature dye;
    WorldFeatures list;
};

} // namespace native
