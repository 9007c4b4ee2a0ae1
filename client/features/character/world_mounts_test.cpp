// The world's mounts in the running game: a transformation state change sounds its cue on the
// audio engine (here the null sink, which records the voices it starts), once per change that
// mounts or leaves a mount.

#include "client/features/character/world_mounts.h"

#include "client/audio/audio_engine.h"
#include "client/audio/audio_test_support.h"
#include "client/audio/effect_sounds.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

class NoMounts final : public MountInstanceSink
{
  public:
    std::vector<MountInstance> mountInstances() override { return {}; }
    void removeMount(std::uint32_t) override {}
    void createMount(std::uint32_t, std::shared_ptr<const EntityModel>, const MountSpec&, std::uint8_t,
                     const std::optional<MountModelChoice>&) override
    {
    }
};

TEST(WorldMounts, TransformationCueSoundsOnTheEngineOncePerChange)
{
    std::unique_ptr<AudioEngine> engine;
    AudioEngine::create(engine, platform::AudioSink::Null);
    ASSERT_NE(engine, nullptr);
    const DecodedSound tone = testing::TestToneSound();
    std::vector<std::string> played;
    WorldEffectSounds sounds;
    sounds.loadSound = [&](const std::string& name) -> const DecodedSound*
    { return name == kTransformationCueSound ? &tone : nullptr; };

    const std::shared_ptr<WorldState> world = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    WorldState& state = *world;
    UiFrameSnapshot snapshot;
    NoMounts renderer;
    WorldMounts mounts(nullptr);
    const std::array<float, 3> rider{10.0f, 0.0f, 5.0f};
    std::vector<std::uint32_t> cued;
    const auto playCue = [&](const TransformationCue& cue)
    {
        cued.push_back(cue.characterId);
        EXPECT_TRUE(PlayTransformationCueSound(sounds, engine.get(), rider, {10.0f, 3.0f, 1.0f}));
    };
    const auto frame = [&](std::uint8_t code)
    {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.mountChanges.push_back({77, code, 0, 0});
        }
        mounts.update(state, renderer, nullptr, true, snapshot, playCue);
    };

    frame(14); // mounts the stag: cue
    EXPECT_TRUE(mounts.roster().ownMounted());
    frame(5);  // a state that changes nothing here: no cue
    frame(0);  // leaves it: cue
    frame(0);  // on foot already: no cue
    EXPECT_EQ(cued, (std::vector<std::uint32_t>{77, 77}));
    EXPECT_EQ(engine->voicesStarted(), 2u);
    EXPECT_FALSE(mounts.roster().ownMounted());

    // Without an engine (sound off) the cue is silent, never a failure.
    EXPECT_FALSE(PlayTransformationCueSound(sounds, nullptr, rider, rider));
}

} // namespace
} // namespace native
