/*
 * Runs the audio engine through its public calls with Google Test, most often on the null sink,
 * where no real sound device is needed. Three kinds of time are moved by hand and independently of
 * each other: rendering frames from the device plays voices to their end, advanceFades counts the
 * fades down, and a fake tick source decides when a failed start may be tried again. The cases go
 * from the volume arithmetic through the voice roles, pools and world sounds to losing the device,
 * having none, and the record of plays.
 */
#include "client/audio/audio_engine.h"

#include "client/audio/audio_test_support.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

// Shared by the tests that install the fake clock and never set back, so those tests must work
// with differences from the current value and not with absolute ticks.
std::uint64_t engineTestTicks = 100000;

std::uint64_t EngineTestTick()
{
    return engineTestTicks;
}

// Installs the fake tick source for one scope. The destructor withdraws it even when a failed
// ASSERT leaves the test early. Declare it before the engine, because creating the engine already
// makes a start attempt whose tick the retry wait is measured from.
struct EngineTestClock
{
    EngineTestClock() { platform::SetTickSourceForTesting(EngineTestTick); }
    ~EngineTestClock() { platform::SetTickSourceForTesting(nullptr); }
};

// Turns an expected exception into its message, so that one EXPECT_EQ checks both that the call
// threw and what it said. A call that returns normally gives "no failure", which then shows up as
// a mismatch. Exceptions not derived from std::exception pass through.
std::string EngineFailure(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no failure";
}

// The engine's constructor is private, so create has to fill the handle. Tests still assert
// running() where they go on to use the device pointer.
std::unique_ptr<AudioEngine> NullEngine()
{
    std::unique_ptr<AudioEngine> engine;
    AudioEngine::create(engine, platform::AudioSink::Null);
    return engine;
}

TEST(AudioEngine, AttenuationsBecomeGainsAndFades)
{
    EXPECT_EQ(AttenuationToGain(-10000), 0.0f);
    EXPECT_EQ(AttenuationToGain(0), 1.0f);
    // Hundredths of a decibel become a linear gain as 10^(attenuation / 2000), so -4999 gives the
    // exponent -2.4995.
    EXPECT_FLOAT_EQ(AttenuationToGain(-4999), std::pow(10.0f, -2.4995f));
    // The clamp treats -5000 as silence, while -4999, one step louder, passes through unchanged.
    EXPECT_EQ(AttenuationToGain(ClampAttenuation(-5000)), 0.0f);
    EXPECT_EQ(ClampAttenuation(-4999), -4999);
    // The nearest values beyond either end of -10000..0. Both functions must refuse them rather
    // than pull them into range.
    for (const std::int32_t bad : {-10001, 1})
    {
        EXPECT_EQ(EngineFailure([&] { AttenuationToGain(bad); }),
                  "Audio attenuation is outside the original DirectSound range");
        EXPECT_EQ(EngineFailure([&] { ClampAttenuation(bad); }),
                  "Audio attenuation is outside the original DirectSound range");
    }
    EXPECT_EQ(FadeAttenuation(0, 3000), 0);
    // Half the fade is gone, so half of the 10000 range is taken off: 0 - 5000. The result stays
    // -5000 and does not become -10000, so the silence cut-off seen in the clamp is not applied to
    // what the fade returns.
    EXPECT_EQ(FadeAttenuation(0, 1500), -5000);
    // 2000 of the 3000 ms have passed, which takes off 10000 * 2000 / 3000 = 6666 in whole
    // numbers, and -2000 - 6666 is -8666. Rounding the remaining part instead of the elapsed part
    // would give -8667.
    EXPECT_EQ(FadeAttenuation(-2000, 1000), -8666);
    // No time has passed, yet the answer is full silence, because a starting level below the -5000
    // cut-off already counts as mute.
    EXPECT_EQ(FadeAttenuation(-6000, 3000), -10000);
    EXPECT_EQ(EngineFailure([] { FadeAttenuation(0, 3001); }),
              "Original music fade time is outside its three-second range");
    EXPECT_FLOAT_EQ(SoundDistanceGain(0.0f), 1.0f);
    // Beyond 5 units the gain is 5 / distance, here 5 / 10. At 40 units the distance is held at
    // 30, which gives 5 / 30.
    EXPECT_FLOAT_EQ(SoundDistanceGain(10.0f), 0.5f);
    EXPECT_FLOAT_EQ(SoundDistanceGain(40.0f), 1.0f / 6.0f);
}

TEST(AudioEngine, PoolsOfThreeAndFivePlayThatManyCopiesAndReuseFinishedVoices)
{
    for (const std::uint32_t voices : {3u, 5u})
    {
        std::unique_ptr<AudioEngine> engine = NullEngine();
        ASSERT_TRUE(engine->running());
        const DecodedSound tone = testing::TestToneSound(480); // 10 ms
        engine->loadUiSoundPool(tone, 7, voices);
        engine->loadGroupSoundPool(0xF0010, tone, voices);
        // Interface slot and group pool are filled side by side from the same sound. Each must
        // supply its full number of voices, so neither draws on the other's.
        for (std::uint32_t i = 0; i < voices; ++i)
        {
            EXPECT_TRUE(engine->playUiSound(7, 0.5f));
            EXPECT_TRUE(engine->playGroupSound(0xF0010, 1.0f));
        }
        EXPECT_FALSE(engine->playUiSound(7, 0.5f)); // a playing voice is never cut off
        EXPECT_FALSE(engine->playGroupSound(0xF0010, 1.0f));
        EXPECT_FALSE(engine->playGroupSound(0xF0011, 1.0f)); // no such pool
        EXPECT_EQ(engine->uiSlotPlayingVolumes(7), std::vector<float>(voices, 0.5f));
        // Once the copies have played out, the finished voices are used again.
        std::vector<float> mix(2 * 960);
        // The null sink's voices move on when the test renders. 960 frames are twice the tone's
        // 480, so every copy has ended afterwards; the buffer holds two floats per frame for the
        // stereo mix.
        engine->device()->render(mix.data(), 960);
        EXPECT_TRUE(engine->uiSlotPlayingVolumes(7).empty());
        EXPECT_TRUE(engine->playUiSound(7, 1.0f));
        // One volume and not several: voices that finished earlier must no longer be reported
        // beside the new one.
        EXPECT_EQ(engine->uiSlotPlayingVolumes(7), std::vector<float>{1.0f});
    }
    std::unique_ptr<AudioEngine> engine = NullEngine();
    const DecodedSound tone = testing::TestToneSound();
    EXPECT_EQ(EngineFailure([&] { engine->loadUiSoundPool(tone, 1, 4); }),
              "Original UI sound pool must contain three or five voices");
    EXPECT_EQ(EngineFailure([&] { engine->loadGroupSoundPool(1, tone, 2); }),
              "Original group sound pool must contain three or five voices");
    // Slots run from 0 to 110, so 111 is the first one past the end. A bad slot throws, unlike an
    // unknown group key, which just returns false.
    EXPECT_THROW(engine->loadUiSoundPool(tone, 111, 3), std::out_of_range);
    EXPECT_THROW(engine->playUiSound(-1, 1.0f), std::out_of_range);
    EXPECT_FALSE(engine->playUiSound(110, 1.0f)); // an empty slot is silent
    // Slot and voice count are valid here, so the channel count is the one thing left to refuse.
    DecodedSound bad = tone;
    bad.channels = 3;
    EXPECT_EQ(EngineFailure([&] { engine->loadUiSoundPool(bad, 1, 3); }), "Unsupported original PCM wave format");
}

TEST(AudioEngine, MusicFadesOutBeforeTheNextTrackStarts)
{
    std::unique_ptr<AudioEngine> engine = NullEngine();
    const DecodedSound first = testing::TestToneSound(4800);
    const DecodedSound second = testing::TestToneSound(9600);
    engine->setMusicAttenuation(-2000);
    EXPECT_TRUE(engine->playMusic(first));
    EXPECT_FLOAT_EQ(engine->roleVoiceState(0).volume, AttenuationToGain(-2000));
    // False means that the new track was not taken. The engine does not remember it, so the caller
    // has to ask again until the fade has ended, as the later call with the same track does.
    EXPECT_FALSE(engine->playMusic(second)); // starts the fade
    EXPECT_EQ(engine->musicFadeRemaining(), 3000u);
    engine->advanceFades(1000);
    // Asking again during the fade must not set it back to 3000 ms. Otherwise a caller that
    // repeats its request each frame would never get the next track.
    EXPECT_FALSE(engine->playMusic(second)); // one fade only
    EXPECT_EQ(engine->musicFadeRemaining(), 2000u);
    EXPECT_FLOAT_EQ(engine->roleVoiceState(0).volume, AttenuationToGain(FadeAttenuation(-2000, 2000)));
    // A frame of zero length still takes one millisecond off, so a fade moves on even when frames
    // are too short to measure.
    engine->advanceFades(0); // counts one millisecond
    EXPECT_EQ(engine->musicFadeRemaining(), 1999u);
    // Uses up exactly what is left. Reaching zero drops the music sound, and that is what lets the
    // next playMusic succeed.
    engine->advanceFades(1999);
    EXPECT_FALSE(engine->hasMusic());
    EXPECT_TRUE(engine->playMusic(second));
    EXPECT_FLOAT_EQ(engine->roleVoiceState(0).volume, AttenuationToGain(-2000));
    // A replacement cuts over at once.
    engine->replaceMusic(first);
    EXPECT_EQ(engine->musicFadeRemaining(), 0u);
    EXPECT_TRUE(engine->roleVoiceState(0).started);
}

TEST(AudioEngine, BattleMusicAndAmbientLoops)
{
    std::unique_ptr<AudioEngine> engine = NullEngine();
    const DecodedSound tone = testing::TestToneSound();
    engine->playBattleMusic(tone);
    EXPECT_TRUE(engine->isBattleMusicPlaying());
    engine->fadeOutBattleMusic();
    EXPECT_TRUE(engine->isBattleMusicFading());
    engine->advanceFades(3000);
    EXPECT_FALSE(engine->isBattleMusicFading());
    EXPECT_FALSE(engine->isBattleMusicPlaying());

    engine->playAmbient(tone);
    engine->playBattleMusic(tone);
    EXPECT_TRUE(engine->queueAmbient(tone));
    // The refused sound has a different length, but the test sees the refusal through the return
    // value alone.
    EXPECT_FALSE(engine->queueAmbient(testing::TestToneSound(100))); // keeps the first
    EXPECT_EQ(engine->queuedAmbientAttenuation(), -5000);
    // The ramp adds 1000 per second: -5000 + 1.5 * 1000 = -3500. Ten more seconds would overshoot,
    // so the level stops at 0.
    engine->rampQueuedAmbient(1.5f);
    EXPECT_EQ(engine->queuedAmbientAttenuation(), -3500);
    engine->rampQueuedAmbient(10.0f);
    EXPECT_EQ(engine->queuedAmbientAttenuation(), 0);
    engine->stopAmbient(); // the battle music goes with it; the queued loop stays
    EXPECT_FALSE(engine->hasAmbient());
    EXPECT_FALSE(engine->isBattleMusicPlaying());
    EXPECT_TRUE(engine->hasQueuedAmbient());
    // Promotion empties the queued role and starts its 3000 ms fade-out. The role is then free for
    // a new loop, but that loop cannot be promoted until the fade-out has ended.
    EXPECT_TRUE(engine->promoteAmbient());
    EXPECT_FALSE(engine->hasQueuedAmbient());
    EXPECT_EQ(engine->queuedAmbientFadeRemaining(), 3000u);
    EXPECT_TRUE(engine->queueAmbient(tone));
    EXPECT_FALSE(engine->promoteAmbient()); // the earlier fade-out still runs
    EXPECT_TRUE(NullEngine()->promoteAmbient()); // nothing queued
}

TEST(AudioEngine, TheQueuedAmbientFadesFromTheAmbientLevel)
{
    std::unique_ptr<AudioEngine> engine = NullEngine();
    // Music and ambient levels differ on purpose. With 2000 ms left the fade takes off 3333, so
    // the rain must stand at -5333; starting from the music level would give -3333.
    engine->setMusicAttenuation(0);
    engine->setAmbientAttenuation(-2000);
    ASSERT_TRUE(engine->queueAmbient(testing::TestToneSound()));
    // Five seconds at 1000 per second cover the whole way up from -5000, so the loop has finished
    // its ramp before it is promoted.
    engine->rampQueuedAmbient(5.0f);
    ASSERT_TRUE(engine->promoteAmbient());
    engine->advanceFades(1000);
    // Music at full level must not make the rain louder as it fades.
    EXPECT_FLOAT_EQ(engine->roleVoiceState(4).volume, AttenuationToGain(FadeAttenuation(-2000, 2000)));
}

TEST(AudioEngine, WorldSoundsKeepIdsAndGains)
{
    std::unique_ptr<AudioEngine> engine = NullEngine();
    const DecodedSound tone = testing::TestToneSound(480);
    const std::int32_t shot = engine->startWorldSound(tone, false, 0.5f);
    const std::int32_t loop = engine->startWorldSound(tone, true, 0.25f);
    EXPECT_EQ(loop, shot + 1);
    EXPECT_TRUE(engine->isWorldSoundPlaying(shot));
    std::vector<float> mix(2 * 960);
    engine->device()->render(mix.data(), 960);
    EXPECT_FALSE(engine->isWorldSoundPlaying(shot));
    EXPECT_TRUE(engine->isWorldSoundPlaying(loop));
    EXPECT_FALSE(engine->isWorldSoundPlaying(999));
    // NaN compares false with everything, so a range check that only looks for values below 0 or
    // above 1 would let it through.
    for (const float bad : {-0.1f, 1.5f, std::nanf("")})
    {
        EXPECT_EQ(EngineFailure([&] { engine->startWorldSound(tone, true, bad); }), "World sound gain is outside 0..1");
        EXPECT_EQ(EngineFailure([&] { engine->setWorldSoundGain(loop, bad); }), "World sound gain is outside 0..1");
    }
    // 1.0 is the inclusive upper end and must be accepted. The refused calls before it must also
    // have left the loop in place.
    engine->setWorldSoundGain(loop, 1.0f);
    engine->removeWorldSound(loop);
    EXPECT_FALSE(engine->isWorldSoundPlaying(loop));
}

TEST(AudioEngine, ALostDeviceIsRebuiltWithItsLoopsAndPoolsButNotItsOneShots)
{
    EngineTestClock clock;
    std::unique_ptr<AudioEngine> engine = NullEngine();
    const DecodedSound tone = testing::TestToneSound();
    engine->loadUiSoundPool(tone, 3, 3);
    engine->setMusicAttenuation(-1000);
    engine->replaceMusic(tone);
    engine->fadeOutMusic();
    // Stops halfway through the fade, so the rebuilt music has a level that differs from both the
    // set volume and silence: -1000 - 5000 = -6000.
    engine->advanceFades(1500);
    const std::int32_t shot = engine->startWorldSound(tone, false, 1.0f);
    const std::int32_t loop = engine->startWorldSound(tone, true, 0.5f);
    const std::uint64_t startedBefore = engine->voicesStarted();

    engine->device()->loseDevice();
    EXPECT_EQ(engine->errorWord(), platform::kAudioDeviceInvalidated);
    EXPECT_FALSE(engine->playUiSound(3, 1.0f));
    // The fake clock has not moved since creation, so the rebuild of a lost device must not wait
    // out the 3000 ms that apply between failed starts.
    engine->restartIfNeeded();
    EXPECT_EQ(engine->errorWord(), 0u);
    ASSERT_TRUE(engine->running());
    EXPECT_EQ(engine->uiSlotVoices(3), 3u);
    EXPECT_TRUE(engine->playUiSound(3, 1.0f));
    // The music comes back at the level its running fade has reached.
    EXPECT_EQ(engine->musicFadeRemaining(), 1500u);
    EXPECT_FLOAT_EQ(engine->roleVoiceState(0).volume, AttenuationToGain(FadeAttenuation(-1000, 1500)));
    EXPECT_FALSE(engine->isWorldSoundPlaying(shot));
    EXPECT_TRUE(engine->isWorldSoundPlaying(loop));
    // The total has to span both devices. Music, shot and loop started on the old one, and music,
    // loop and the interface sound on the new one, so a count begun afresh would show no rise.
    EXPECT_GT(engine->voicesStarted(), startedBefore);
}

TEST(AudioEngine, WithoutADeviceSoundsAreKeptAndTheStartIsRetriedEveryThreeSeconds)
{
    EngineTestClock clock;
    std::unique_ptr<AudioEngine> engine = NullEngine();
    // Takes the device away without a failed start, so the first retry wait of 3000 ms applies.
    engine->stop();
    ASSERT_FALSE(engine->running());
    const DecodedSound tone = testing::TestToneSound();
    const std::int32_t shot = engine->startWorldSound(tone, false, 1.0f);
    const std::int32_t loop = engine->startWorldSound(tone, true, 1.0f);
    EXPECT_FALSE(engine->isWorldSoundPlaying(shot)); // answers the looping flag
    EXPECT_TRUE(engine->isWorldSoundPlaying(loop));
    // True although nothing can be heard: the engine accepts the track and keeps it, and the later
    // restart gives it a voice.
    EXPECT_TRUE(engine->playMusic(tone));
    EXPECT_TRUE(engine->hasMusic());

    const std::uint64_t attempts = engine->startAttempts();
    engineTestTicks += 2999; // measured from the last start attempt, made at creation
    engine->restartIfNeeded();
    EXPECT_EQ(engine->startAttempts(), attempts);
    // Completes exactly 3000 ms, so the wait counts as over when it is reached, not one tick
    // later.
    engineTestTicks += 1;
    engine->restartIfNeeded();
    EXPECT_EQ(engine->startAttempts(), attempts + 1);
    ASSERT_TRUE(engine->running());
    EXPECT_TRUE(engine->roleVoiceState(0).started);
    EXPECT_TRUE(engine->isWorldSoundPlaying(loop));
}

// A machine without a sound device: the first start fails, and the next ones come 3 s after it
// and then at doubling waits up to five minutes, not every three seconds for the whole run.
TEST(AudioEngine, WithoutASoundDeviceTheStartIsRetriedAtDoublingWaits)
{
    EngineTestClock clock;
    // No such output driver: the device output cannot open, as on a machine without a sound card.
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    std::unique_ptr<AudioEngine> engine;
    AudioEngine::create(engine, platform::AudioSink::Device);
    ASSERT_FALSE(engine->running());
    EXPECT_EQ(engine->errorWord(), platform::kAudioNotFound);
    EXPECT_EQ(engine->failedStarts(), 1u);

    const std::uint64_t created = engineTestTicks;
    std::vector<std::uint64_t> retriedAfterMs;
    // The retry times all fall on multiples of 100 ms, so these frames hit each one exactly and
    // the list needs no tolerance.
    for (int frame = 0; frame < 8000; ++frame) // 800 s of 100 ms frames
    {
        engineTestTicks += 100;
        const std::uint64_t before = engine->startAttempts();
        engine->restartIfNeeded();
        if (engine->startAttempts() != before)
            retriedAfterMs.push_back(engineTestTicks - created);
    }
    unsetenv("SDL_AUDIODRIVER");
    // The waits are 3, 6, 12, 24, 48, 96 and 192 s, then 300 s where doubling would give 384.
    // Their running sums are the listed times. The next try would come at 981 s, after the loop
    // has ended.
    EXPECT_EQ(retriedAfterMs,
              (std::vector<std::uint64_t>{3000, 9000, 21000, 45000, 93000, 189000, 381000, 681000}));
    // The failed start at creation plus the eight retries.
    EXPECT_EQ(engine->failedStarts(), 9u);
    EXPECT_FALSE(engine->running());
}

// The record of a run that writes down its sounds: each voice that starts is named once with its
// role and file; a full pool, a refused music change and the loops a new device brings back
// are no new plays.
TEST(AudioEngine, TheRecordNamesEachStartedSoundOnce)
{
    std::unique_ptr<AudioEngine> engine;
    AudioEngine::create(engine, platform::AudioSink::Null);
    std::vector<std::string> played;
    engine->recordPlays([&played](const std::string& role, const DecodedSound& sound)
                        { played.push_back(role + " " + sound.name); });
    // One second long, and nothing is rendered in this test, so no voice finishes and becomes free
    // between the calls.
    DecodedSound hit = testing::TestToneSound(48000);
    hit.name = "ch_hit_bow001.wav";
    DecodedSound cry = testing::TestToneSound(48000);
    cry.name = "mob_die001.wav";
    DecodedSound track = testing::TestToneSound();
    track.name = "bgm_field.wav";

    engine->loadUiSoundPool(hit, 105, 3);
    engine->loadGroupSoundPool(0x00040010, cry, 3);
    for (int i = 0; i < 4; ++i) // the fourth finds every voice busy
        engine->playUiSound(105, 1.0f);
    EXPECT_TRUE(engine->playGroupSound(0x00040010, 0.5f));
    EXPECT_TRUE(engine->playMusic(track));
    EXPECT_FALSE(engine->playMusic(track));
    engine->startWorldSound(cry, true, 0.5f);
    // Group keys are written as eight hexadecimal digits with leading zeros, while interface slots
    // are decimal.
    const std::vector<std::string> expected = {
        "interface 105 ch_hit_bow001.wav", "interface 105 ch_hit_bow001.wav", "interface 105 ch_hit_bow001.wav",
        "group 00040010 mob_die001.wav",   "music bgm_field.wav",             "world mob_die001.wav"};
    EXPECT_EQ(played, expected);

    engine->device()->loseDevice();
    engine->restartIfNeeded();
    ASSERT_TRUE(engine->running());
    EXPECT_EQ(played, expected);
}

} // namespace
} // namespace native
