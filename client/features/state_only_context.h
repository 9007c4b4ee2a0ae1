/*
 * Gives a feature under test a context whose only real content is a WorldState pointer set by the
 * test. That pointer also decides inWorld(), and the faction can be set too. The other services
 * answer with fixed neutral values such as null, false, zero or a 1024 by 768 area.
 */
#pragma once
// For tests of the world features: a context over a world state alone.

#include "client/features/world_feature.h"

#include <cstdlib>
#include <filesystem>

namespace native
{

// A context over a world state alone; a feature under test reaches nothing else.
class StateOnlyContext final : public FeatureContext
{
  public:
    // Not owned: the test must keep the state alive as long as the context is used. Null means
    // outside the world.
    WorldState* state = nullptr;

    WorldState* worldState() override { return state; }
    bool inWorld() const override { return state != nullptr; }
    std::uint8_t ownRace() const override { return 0; }
    std::uint8_t faction = 2; // off the world
    std::uint8_t ownFaction() const override { return faction; }
    std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> itemDefinitions() const override
    {
        return nullptr;
    }
    ItemWindows* itemWindows() override { return nullptr; }
    void addChatText(int, std::string_view) override {}
    std::pair<std::int32_t, std::int32_t> interfaceExtent() override { return {1024, 768}; }
    std::array<std::int32_t, 2> pointer() const override { return {0, 0}; }
    std::pair<std::int32_t, std::int32_t> viewport() const override { return {1024, 768}; }
    std::int64_t nowNanoseconds() const override { return 0; }
    std::int64_t serverClockOffset() const override { return 0; }
    std::u16string message(std::uint32_t) const override { return {}; }
    // Getters that must return a reference to a service have no object to give, so a call ends the
    // test process at once instead of going on with a made-up one.
    const LaunchOptions& options() const override { std::abort(); }
    const std::filesystem::path& configPath() const override { return path_; }
    RunReport& report() override { std::abort(); }
    const GameData* gameData() const override { return nullptr; }
    GameAudio* audio() override { return nullptr; }
    FrontEnd& frontEnd() override { std::abort(); }
    WindowManager& windows() override { std::abort(); }
    bool attachOwnEffect(std::int32_t, std::int32_t) override { return false; }
    std::optional<std::size_t> spawnOwnEffect(std::int32_t, std::int32_t) override { return std::nullopt; }
    bool previewSkillSkin(std::uint16_t) override { return false; }

  private:
    // Stays default constructed, and exists so that configPath() has something to refer to.
    std::filesystem::path path_;
};

} // namespace native
