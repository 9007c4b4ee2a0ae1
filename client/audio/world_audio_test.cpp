/*
 * Drives the world sound through whole updates with sound files held in memory, a clock moved by
 * hand and an engine opened on the null sink, and checks the pure decisions directly. The rig
 * joins these parts; each test fills in a map, starts it and then steps frames while reading
 * emitter ids, the current zone, fades and diagnostics. Decoding still runs on a real worker
 * thread, so the zone test has to poll for it. The last test leaves WorldAudio aside and plays
 * model cues through GameAudio.
 */
#include "client/audio/world_audio.h"

#include "client/audio/audio_test_support.h"
#include "client/audio/game_audio.h"
#include "client/data/asset_source.h"
#include "tools/fixtures/sound_writers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>
#include <thread>

namespace native
{
namespace
{

// Sound files by name, as the game data finds them by their base name.
class SoundFilesSource final : public AssetSource
{
  public:
    std::map<std::u16string, std::vector<std::uint8_t>> files;

    std::vector<std::uint8_t> read(std::u16string_view name) const override
    {
        const auto found = files.find(std::u16string(name));
        if (found == files.end())
        {
            // The same exception type that updateZoneMusic catches around its file read.
            throw std::runtime_error("no such asset");
        }
        return found->second;
    }
    bool exists(std::u16string_view name) const override { return files.count(std::u16string(name)) != 0; }
    std::uint64_t size(std::u16string_view name) const override { return read(name).size(); }
    std::vector<std::u16string> findByBaseName(std::u16string_view name) const override
    {
        // Refuses a name with a path in it by throwing, which is different from finding nothing.
        // This is what leads loadWorldSound into its catch branch.
        if (name.find(u'\\') != std::u16string_view::npos)
        {
            throw std::runtime_error("Asset lookup key must be one file name");
        }
        return exists(name) ? std::vector<std::u16string>{std::u16string(name)} : std::vector<std::u16string>{};
    }
    std::uint64_t entryCount() const override { return files.size(); }
    std::vector<std::u16string> list() const override { return {}; }
};

// A global, because setClockForTesting takes a plain function pointer that cannot capture
// anything. It keeps its value from one test to the next, so a test that depends on time must set
// it first.
std::int64_t worldAudioTestNow = 0;

std::int64_t WorldAudioTestClock()
{
    return worldAudioTestNow;
}

std::vector<std::uint8_t> ShortWave(double pitch)
{
    return fixtures::WritePcmWave16(1, 22050, fixtures::ToneSamples(2205, 22050, 1, pitch));
}

TEST(WorldAudio, PureDecisions)
{
    EXPECT_STREQ(AmbientSoundName(2), "amb_ozur.wav");
    EXPECT_STREQ(AmbientSoundName(50), "amb_revav.wav");
    EXPECT_STREQ(AmbientSoundName(300), "amb_revav.wav");
    EXPECT_STREQ(AmbientSoundName(46), "amb_frontier.wav");
    // The remainders of 4, 5 and 6 by 3 are 1, 2 and 0, which covers each case of the switch, the
    // default included.
    EXPECT_STREQ(BattleTrackName(4), "bgm_battle02.wav");
    EXPECT_STREQ(BattleTrackName(5), "bgm_battle03.wav");
    EXPECT_STREQ(BattleTrackName(6), "bgm_battle01.wav");

    // The fields are id, present, excluded, faction and position. The player is id 1 of faction 0
    // at the origin, so this candidate passes every filter and only the distance decides.
    BattleCandidate enemy{9, true, {}, 1, {79.9f, 0.0f, 0.0f}};
    EXPECT_TRUE(IsEnemyNearby(7, 1, 0, {0, 0, 0}, {enemy}));
    enemy.position = {80.0f, 0.0f, 0.0f};
    EXPECT_FALSE(IsEnemyNearby(7, 1, 0, {0, 0, 0}, {enemy}));
    // Well within range, so the two results that follow can come only from the map number.
    enemy.position = {10.0f, 0.0f, 0.0f};
    EXPECT_FALSE(IsEnemyNearby(40, 1, 0, {0, 0, 0}, {enemy}));
    EXPECT_FALSE(IsEnemyNearby(42, 1, 0, {0, 0, 0}, {enemy}));
    BattleCandidate friendOrGone = enemy;
    friendOrGone.faction = 0;
    EXPECT_FALSE(IsEnemyNearby(7, 1, 0, {0, 0, 0}, {friendOrGone}));
    // Copied afresh from the enemy so that the excluded flag is the only difference; the faction
    // changed above would otherwise hide it.
    friendOrGone = enemy;
    friendOrGone.excluded[2] = true;
    EXPECT_FALSE(IsEnemyNearby(7, 1, 0, {0, 0, 0}, {friendOrGone}));

    // blocked, danger, enemy, music steady, music fading, battle steady, battle fading
    EXPECT_EQ(ChooseBattleMusicAction(true, true, true, true, false, false, false), 0);
    EXPECT_EQ(ChooseBattleMusicAction(false, true, true, true, false, false, false), 1);
    // World music in mid-fade does not delay the battle track.
    EXPECT_EQ(ChooseBattleMusicAction(false, true, true, false, true, false, false), 2);
    EXPECT_EQ(ChooseBattleMusicAction(false, true, true, false, false, true, false), 0);
    EXPECT_EQ(ChooseBattleMusicAction(false, false, true, false, false, true, false), 3);
    // A battle track already fading is not asked to fade a second time.
    EXPECT_EQ(ChooseBattleMusicAction(false, true, false, false, false, true, true), 0);

    EXPECT_FLOAT_EQ(WorldSoundDistanceGain(2.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(WorldSoundDistanceGain(2.0f, 4.0f), 0.5f);
    EXPECT_FLOAT_EQ(WorldSoundDistanceGain(0.0f, 4.0f), 1.0f);
}

TEST(WorldAudio, MusicZonesTurnAboutTheirMinimumCornerAndStartOnlyFromOutside)
{
    // The two boxes share the face at x = 10, so nothing separates them on the way across.
    const std::vector<WorldMusicZoneBox> plain{{{0, 0, 0}, {10, 10, 4}, 0.0f, 0}, {{10, 0, 0}, {20, 10, 4}, 0.0f, 1}};
    std::optional<std::size_t> current;
    EXPECT_EQ(FindMusicZone(current, plain, {5, 1, 2}), std::optional<std::size_t>(0));
    // FindMusicZone does not set this itself; the test does what updateZoneMusic does once a track
    // has started.
    current = 0;
    EXPECT_EQ(FindMusicZone(current, plain, {15, 1, 2}), std::nullopt); // straight from A into B
    EXPECT_EQ(current, std::optional<std::size_t>(0));
    EXPECT_EQ(FindMusicZone(current, plain, {30, 1, 2}), std::nullopt);
    EXPECT_EQ(current, std::nullopt);
    EXPECT_EQ(FindMusicZone(current, plain, {15, 1, 2}), std::optional<std::size_t>(1));

    // A zone turned by a quarter turn: (x, z) = (2, -8) turns onto (8, 2), inside the box.
    const std::vector<WorldMusicZoneBox> turned{{{0, 0, 0}, {10, 10, 4}, 3.14159265f / 2.0f, 0}};
    std::optional<std::size_t> none;
    EXPECT_EQ(FindMusicZone(none, turned, {2, 1, -8}), std::optional<std::size_t>(0));
    // The spot that would lie inside the unturned box now turns to x -2, z 8 and falls outside.
    // Together with the check above this fixes the direction of the turn.
    EXPECT_EQ(FindMusicZone(none, turned, {8, 1, 2}), std::nullopt);
}

// Members are built in the order declared, and world keeps references to cache and diagnostics, so
// those two must stay ahead of it.
struct WorldAudioRig
{
    std::vector<std::string> diagnostics;
    SoundCache cache;
    WorldAudio world{cache, diagnostics};
    std::unique_ptr<AudioEngine> engine;
    SoundFilesSource source;

    WorldAudioRig()
    {
        AudioEngine::create(engine, platform::AudioSink::Null);
        world.setClockForTesting(WorldAudioTestClock);
        source.files[u"amb_revav.wav"] = ShortWave(110.0);
        source.files[u"water.wav"] = ShortWave(300.0);
        source.files[u"bird.wav"] = ShortWave(900.0);
        source.files[u"zone_a.wav"] = ShortWave(220.0);
        // Begins like a wave file and then breaks off, so the lookup and the read succeed and only
        // the decoding fails.
        source.files[u"broken.wav"] = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 0};
    }

    // Camera and player share one position. The battle facts stay unknown, so updates with this
    // frame skip the battle decision unless a test fills them in.
    WorldAudioFrame frame(SoundVec3 camera)
    {
        WorldAudioFrame f;
        f.inWorld = true;
        f.camera = camera;
        f.player = camera;
        f.mapId = 7;
        return f;
    }
};

TEST(WorldAudio, SoundPointsPlayWithinTwentyRadiiAndTheAreaSoundEveryFiveSeconds)
{
    WorldAudioRig rig;
    WorldAudioMap map;
    map.mapId = 7;
    map.soundAssets = {"water.wav", "bird.wav", "", "sub\\bad.wav"};
    // Both points sit at the origin with a radius of 2 and are heard below 40 units. The second
    // names the asset with a path in it, which the source refuses.
    map.soundPoints = {{0, {0, 0, 0}, 2.0f}, {3, {0, 0, 0}, 2.0f}};
    map.soundAreas = {{{-100, -100, -100}, {100, 100, 100}, {1}}};
    EXPECT_EQ(rig.world.start(rig.engine.get(), &rig.source, map), "amb_revav.wav");
    EXPECT_TRUE(rig.engine->hasAmbient());

    // The first update only records the time and counts no milliseconds, so the water loop starts
    // at once but the area's sound does not.
    worldAudioTestNow = 1'000'000'000;
    rig.world.update(rig.engine.get(), &rig.source, rig.frame({4, 0, 0}));
    const std::int32_t water = rig.world.pointEmitter(0);
    ASSERT_NE(water, 0);
    EXPECT_TRUE(rig.engine->isWorldSoundPlaying(water));
    EXPECT_EQ(rig.world.pointEmitter(1), 0); // a name the game data refuses as a lookup key
    ASSERT_EQ(rig.diagnostics.size(), 1u);
    EXPECT_EQ(rig.diagnostics[0], "Original world sound name is not an archive name: sub\\bad.wav");
    EXPECT_EQ(rig.world.randomEmitter(), 0);

    // Five seconds on, in whole milliseconds: the area's sound starts.
    worldAudioTestNow += 5'000'400'000;
    rig.world.update(rig.engine.get(), &rig.source, rig.frame({4, 0, 0}));
    EXPECT_NE(rig.world.randomEmitter(), 0);
    EXPECT_EQ(rig.diagnostics.size(), 1u); // the refused name is asked once

    // 40 units is 20 radii: out of hearing.
    rig.world.update(rig.engine.get(), &rig.source, rig.frame({40, 0, 0}));
    EXPECT_EQ(rig.world.pointEmitter(0), 0);
    EXPECT_FALSE(rig.engine->isWorldSoundPlaying(water));

    // Leaving the world stops every world sound.
    WorldAudioFrame away = rig.frame({4, 0, 0});
    away.inWorld = false;
    rig.world.update(rig.engine.get(), &rig.source, away);
    EXPECT_EQ(rig.world.randomEmitter(), 0);
}

// Follows one track from entering its zone to playing, then enters a zone whose track cannot be
// decoded twice over.
TEST(WorldAudio, ZoneMusicIsDecodedAsideAndPlaysOnceTheRunningTrackHasFaded)
{
    WorldAudioRig rig;
    WorldAudioMap map;
    map.mapId = 7;
    map.musicAssets = {"zone_a.wav", "broken.wav"};
    map.musicZones = {{{0, 0, 0}, {10, 10, 10}, 0.0f, 0}, {{20, 0, 0}, {30, 10, 10}, 0.0f, 1}};
    rig.world.start(rig.engine.get(), &rig.source, map);
    rig.engine->replaceMusic(testing::TestToneSound()); // the selection music still plays

    // A pending entry disappears only when an update collects the result, so the loop has to keep
    // updating rather than just wait. The deadline uses the real clock, since the worker does not
    // follow the test clock, and keeps a stuck decode from hanging the test.
    const auto untilDecoded = [&](SoundVec3 at, std::int32_t track)
    {
        rig.world.update(rig.engine.get(), &rig.source, rig.frame(at));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rig.world.decodePending(track) && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::yield();
            rig.world.update(rig.engine.get(), &rig.source, rig.frame(at));
        }
    };
    untilDecoded({5, 5, 5}, 0);
    EXPECT_FALSE(rig.world.decodePending(0));
    EXPECT_EQ(rig.world.currentZone(), std::nullopt); // waiting for the fade
    // The update that collected the track also asked for it to be played; the running music began
    // its fade instead, and the zone is not yet current.
    EXPECT_EQ(rig.engine->musicFadeRemaining(), 3000u);
    // Fades are moved on by hand, so no real time passes. The next update repeats the request and
    // this time it is accepted.
    rig.engine->advanceFades(3000);
    rig.world.update(rig.engine.get(), &rig.source, rig.frame({5, 5, 5}));
    EXPECT_EQ(rig.world.currentZone(), std::optional<std::size_t>(0));
    EXPECT_TRUE(rig.engine->hasMusic());

    // A track that does not decode: one line per entry into its zone; the zone stays silent.
    rig.world.update(rig.engine.get(), &rig.source, rig.frame({50, 5, 5}));
    untilDecoded({25, 5, 5}, 1);
    // The failed zone still becomes current, which keeps the message from repeating on every frame
    // inside it.
    EXPECT_EQ(rig.world.currentZone(), std::optional<std::size_t>(1));
    rig.world.update(rig.engine.get(), &rig.source, rig.frame({50, 5, 5}));
    untilDecoded({25, 5, 5}, 1);
    EXPECT_EQ(std::count(rig.diagnostics.begin(), rig.diagnostics.end(),
                         "World BGM asset is missing or unplayable: broken.wav"),
              2);
}

TEST(WorldAudio, BattleMusicFadesTheWorldMusicThenStartsAndFadesWithTheEnemy)
{
    WorldAudioRig rig;
    // The track is drawn at random, so all three files must be there for any draw to load.
    rig.source.files[u"bgm_battle01.wav"] = ShortWave(150.0);
    rig.source.files[u"bgm_battle02.wav"] = ShortWave(160.0);
    rig.source.files[u"bgm_battle03.wav"] = ShortWave(170.0);
    // Only the map id is set; with no zones or world sounds, the battle decision is the only music
    // logic at work here.
    rig.world.start(rig.engine.get(), &rig.source, WorldAudioMap{7, {}, {}, {}, {}, {}});
    rig.engine->replaceMusic(testing::TestToneSound());
    WorldAudioFrame frame = rig.frame({0, 0, 0});
    // Without this flag the update would return before looking at the characters. Danger detection
    // is on by default.
    frame.battleFactsKnown = true;
    frame.ownId = 1;
    frame.characters = {{9, true, {}, 1, {79.9f, 0.0f, 0.0f}}};
    rig.world.update(rig.engine.get(), &rig.source, frame);
    EXPECT_EQ(rig.engine->musicFadeRemaining(), 3000u);
    EXPECT_FALSE(rig.engine->isBattleMusicPlaying());
    // No fade time has been advanced: the world music still has its fade to run, and that alone is
    // enough for the battle track to start.
    rig.world.update(rig.engine.get(), &rig.source, frame); // no steady world music left
    EXPECT_TRUE(rig.engine->isBattleMusicPlaying());
    // Exactly 80 units no longer counts as near, so the steady battle track is asked to fade.
    frame.characters[0].position = {80.0f, 0.0f, 0.0f};
    rig.world.update(rig.engine.get(), &rig.source, frame);
    EXPECT_TRUE(rig.engine->isBattleMusicFading());
}

// An animated model's cue: its pool is made on the first cue (three voices on a small machine),
// a missing sound makes none and is tried again, and only cues within 30 units play.
TEST(WorldAudio, AnimationCuesMakeTheirGroupPoolOnFirstUseAndPlayWithinRange)
{
    std::vector<std::string> diagnostics;
    GameAudio audio(platform::AudioSink::Null, diagnostics);
    SoundFilesSource data;
    audio.startSelectionAudio(&data, 0, SoundOptions{}, 1ull << 33);
    ASSERT_NE(audio.engine(), nullptr);
    // Puts 3 in the low 16 bits and 256 in the bits above them.
    constexpr std::uint32_t kKey = 3u | (256u << 16);
    EXPECT_FALSE(audio.playGroupCue(&data, kKey, "mob_die.wav", 4.0f, 1ull << 20));
    EXPECT_FALSE(audio.engine()->hasGroupSound(kKey));
    data.files[u"mob_die2.wav"] = ShortWave(440);
    EXPECT_FALSE(audio.playGroupCue(&data, kKey, "mob_die2.wav", 30.5f, 1ull << 20)) << "beyond 30 units";
    // The cue was too far away to be heard, yet it still made the pool, so loading comes before
    // the range check.
    EXPECT_TRUE(audio.engine()->hasGroupSound(kKey));
    EXPECT_TRUE(audio.playGroupCue(&data, kKey, "mob_die2.wav", 4.0f, 1ull << 20));
    EXPECT_EQ(audio.engine()->groupVoices(kKey), 3u);
}

} // namespace
} // namespace native
