/*
 * Owns the audio engine and drives it from character selection into the world. startSelectionAudio
 * creates the engine, fills the interface slots in a fixed order and starts the selection music;
 * until it has run there is no engine, and the direct play calls do nothing or return false. After
 * that, update has to be called regularly, since it advances the fades, retries the sound device
 * and logs its changes. Files are found by base name and decoded in LoadSoundFile, and SoundCache
 * remembers both the results and the failures.
 */
#include "client/audio/game_audio.h"

#include "client/audio/effect_sounds.h"
#include "client/data/asset_source.h"
#include "client/foundation/session_log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace native
{
namespace
{

// Shared by the interface pools and the group cue pools: strictly more memory than this gives five
// voices per sound, otherwise three.
constexpr std::uint64_t kSmallSoundMachineBytes = 419430400; // 400 MiB

// The three voice lists are indexed by CharacterVoiceOffset, so they must keep one common order:
// man before woman, with race index 3 at entries 4 and 5 and race index 2 at 6 and 7.
constexpr std::array<const char*, 8> kAttackVoiceNames{"ch_ohatm001.wav", "ch_ohatw001.wav", "ch_ohatm002.wav",
                                                       "ch_ohatw002.wav", "ch_ohatm004.wav", "ch_ohatw004.wav",
                                                       "ch_ohatm003.wav", "ch_ohatw003.wav"};
constexpr std::array<const char*, 8> kDamageVoiceNames{"ch_hum_dam.wav", "ch_huw_dam.wav", "ch_elm_dam.wav",
                                                       "ch_elw_dam.wav", "ch_dem_dam.wav", "ch_dew_dam.wav",
                                                       "ch_vim_dam.wav", "ch_viw_dam.wav"};
constexpr std::array<const char*, 8> kDeathVoiceNames{"ch_hum_die.wav", "ch_huw_die.wav", "ch_elm_die.wav",
                                                      "ch_elw_die.wav", "ch_dem_die.wav", "ch_dew_die.wav",
                                                      "ch_vim_die.wav", "ch_viw_die.wav"};

std::u16string WidenSoundName(std::string_view name)
{
    // Byte by byte, as the older game widened its archive names.
    std::u16string wide;
    wide.reserve(name.size());
    for (const char c : name)
    {
        // The step through unsigned char matters where char is signed: byte 0xB0 would otherwise
        // widen to 0xFFB0 and not to 0x00B0.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

} // namespace

// Looks in the fixed names first, then in the numbered ranges. An empty string means that the slot
// has no file here, as for 65 to 71 and 73 to 107.
std::string SelectionSlotSoundName(std::int32_t slot)
{
    static const std::map<std::int32_t, const char*> kFixed{
        {0, "ui_button001.wav"},   {1, "ui_window.wav"},       {2, "ui_itemdrop1.wav"},   {3, "ui_itemdrop2.wav"},
        {4, "ui_moneydrop1.wav"},  {5, "ch_pikup001.wav"},     {6, "ui_error001.wav"},    {7, "ch_levup001.wav"},
        {8, "ui_paper001.wav"},    {9, "ui_news001.wav"},      {10, "ui_skillnew001.wav"}, {11, "ui_party001.wav"},
        {12, "ch_maready01.wav"},  {13, "ui_repair001.wav"},   {14, "ui_rapis001.wav"},   {15, "ui_rapis002.wav"},
        {72, "ui_party002.wav"},   {108, "ui_challenge01.wav"}, {109, "ui_challenge02.wav"},
        {110, "ui_etainbless01.wav"}};
    if (const auto found = kFixed.find(slot); found != kFixed.end())
    {
        return found->second;
    }
    if (slot >= 16 && slot <= 40)
    {
        char name[32];
        // Slot 16 gives "ui_armor000.wav" and slot 40 gives "ui_armor024.wav".
        std::snprintf(name, sizeof name, "ui_armor%03d.wav", slot - 16);
        return name;
    }
    if (slot >= 41 && slot <= 48)
    {
        return kAttackVoiceNames[static_cast<std::size_t>(slot - 41)];
    }
    if (slot >= 49 && slot <= 56)
    {
        return kDamageVoiceNames[static_cast<std::size_t>(slot - 49)];
    }
    if (slot >= 57 && slot <= 64)
    {
        return kDeathVoiceNames[static_cast<std::size_t>(slot - 57)];
    }
    return {};
}

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. It holds 69 different slots, each of which has a name in SelectionSlotSoundName.
const std::vector<std::int32_t>& SelectionSlotLoadOrder()
{
    static const std::vector<std::int32_t> order = []
    {
        std::vector<std::int32_t> o;
        for (std::int32_t s = 0; s <= 11; ++s)
        {
            o.push_back(s);
        }
        o.push_back(72);
        for (std::int32_t s = 12; s <= 15; ++s)
        {
            o.push_back(s);
        }
        o.insert(o.end(), {108, 109, 110});
        for (std::int32_t s = 16; s <= 40; ++s)
        {
            o.push_back(s);
        }
        for (std::int32_t n = 0; n < 8; ++n)
        {
            // Voices go in as damage, attack, death for each offset: 49, 41, 57, then 50, 42, 58.
            o.insert(o.end(), {49 + n, 41 + n, 57 + n});
        }
        return o;
    }();
    return order;
}

const char* AmbientSoundName(std::uint16_t mapId)
{
    // A map without its own case still gets a loop: map 20 plays "amb_ozur.wav", map 1 the
    // default.
    switch (mapId)
    {
    case 0:
    case 18:
    case 30:
    case 45:
    case 46:
        return "amb_frontier.wav";
    case 2:
    case 20:
    case 29:
    case 36:
    case 44:
        return "amb_ozur.wav";
    default:
        return "amb_revav.wav";
    }
}

std::uint32_t UiSoundPoolSize(std::uint64_t physicalMemoryBytes)
{
    // Zero stands for an unknown memory size and is refused, where the comparison below would
    // quietly choose three voices.
    if (physicalMemoryBytes == 0)
    {
        throw std::runtime_error("Cannot determine original UI sound pool memory tier");
    }
    return physicalMemoryBytes > kSmallSoundMachineBytes ? 5 : 3;
}

// Returns the decoded sound under the requested name, or nothing plus one line in diagnostics. A
// null source, a name without a match and a failed read or decode all end the same way.
std::optional<DecodedSound> LoadSoundFile(const AssetSource* source, std::string_view name,
                                          std::vector<std::string>& diagnostics)
{
    std::optional<DecodedSound> sound;
    if (source != nullptr)
    {
        // A name the game data refuses as a lookup key throws from here, to the caller.
        const std::vector<std::u16string> paths = source->findByBaseName(WidenSoundName(name));
        if (!paths.empty())
        {
            try
            {
                // Only the first of several matching paths is tried.
                sound = DecodeAudioAsset(source->read(paths.front()));
                sound->name = std::string(name);
            }
            catch (const std::runtime_error&)
            {
                // A runtime_error from reading or decoding makes the sound count as missing; other
                // exception types still reach the caller.
                sound.reset();
            }
        }
    }
    if (!sound)
    {
        diagnostics.push_back("Original sound missing or unplayable: " + std::string(name));
    }
    return sound;
}

// A failed load is stored as an empty entry, so a missing file is searched for and reported once,
// not on every play. If LoadSoundFile throws, nothing is stored and the next call tries again.
const DecodedSound* SoundCache::load(const AssetSource* source, const std::string& name,
                                     std::vector<std::string>& diagnostics)
{
    if (const auto found = entries_.find(name); found != entries_.end())
    {
        // The pointer leads into the cache entry, so it must not be used after the cache is gone.
        return found->second ? &*found->second : nullptr;
    }
    std::optional<DecodedSound> sound = LoadSoundFile(source, name, diagnostics);
    const auto inserted = entries_.emplace(name, std::move(sound)).first;
    return inserted->second ? &*inserted->second : nullptr;
}

void SoundCache::markMissing(const std::string& name)
{
    // emplace leaves an existing entry alone, so a sound that is already loaded stays playable.
    entries_.emplace(name, std::nullopt);
}

// Creates no engine; that waits for startSelectionAudio.
GameAudio::GameAudio(platform::AudioSink sink, std::vector<std::string>& diagnostics)
    : sink_(sink), diagnostics_(diagnostics), world_(sounds_, diagnostics)
{
}

// May be called again: the engine and its slots are made only once, while the levels are set and
// the music restarted each time. Returns the file name of the music, or an empty string when it
// could not be loaded.
std::string GameAudio::startSelectionAudio(const AssetSource* source, std::uint8_t faction, const SoundOptions& levels,
                                           std::uint64_t physicalMemoryBytes)
{
    // Checked first, so a bad faction changes nothing that is already playing.
    if (faction > 1)
    {
        throw std::runtime_error("Character music requires an admitted faction");
    }
    const char* musicName = faction == 1 ? "BGM_select02.wav" : "BGM_select01.wav";
    const std::optional<DecodedSound> music = LoadSoundFile(source, musicName, diagnostics_);
    if (!engine_)
    {
        // Kept local until its slots are loaded. If a step throws, such as UiSoundPoolSize on zero
        // memory, engine_ stays empty and a later call starts afresh.
        std::unique_ptr<AudioEngine> made;
        AudioEngine::create(made, sink_);
        const std::uint32_t voices = UiSoundPoolSize(physicalMemoryBytes);
        for (const std::int32_t slot : SelectionSlotLoadOrder())
        {
            // A missing file leaves its slot empty and does not stop the others from loading.
            if (std::optional<DecodedSound> sound = LoadSoundFile(source, SelectionSlotSoundName(slot), diagnostics_))
            {
                made->loadUiSoundPool(*sound, slot, voices);
            }
        }
        engine_ = std::move(made);
        // recordPlays may have been called before there was an engine to record.
        installRecorder();
        // The first update measures its elapsed time from here.
        lastFrame_ = std::chrono::steady_clock::now();
        SessionLogPrintf("Audio engine created: %s, %s",
                         engine_->running() ? engine_->deviceName().c_str() : "no sound device",
                         voices == 5 ? "five voices per interface sound" : "three voices per interface sound");
        logDeviceChange();
    }
    engine_->setMusicAttenuation(SoundLevelToAttenuation(levels.bgmVolume));
    engine_->setUiAttenuation(SoundLevelToAttenuation(levels.effectVolume));
    engine_->setAmbientAttenuation(SoundLevelToAttenuation(levels.worldVolume));
    // Both stop even when the new music is missing, so sounds from an earlier scene do not run on.
    engine_->stopMusic();
    engine_->stopAmbient();
    std::string started;
    if (music)
    {
        engine_->replaceMusic(*music);
        started = musicName;
        SessionLogPrintf("Selection music started: %s", musicName);
    }
    engine_->restartIfNeeded();
    return started;
}

void GameAudio::recordPlays()
{
    // Remembering the wish lets this be called before or after the engine is created.
    recordPlays_ = true;
    installRecorder();
}

void GameAudio::installRecorder()
{
    if (!recordPlays_ || !engine_)
        return;
    // The callback captures nothing, so it does not depend on the lifetime of this object.
    engine_->recordPlays(
        [](const std::string& role, const DecodedSound& sound)
        {
            SessionLogPrintf("audio: played %s %s", role.c_str(),
                             sound.name.empty() ? "(unnamed)" : sound.name.c_str());
        });
}

void GameAudio::update()
{
    if (!engine_)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastFrame_).count();
    lastFrame_ = now;
    // After a long stall the fades advance by at most one full music fade. The lower bound keeps
    // the cast to unsigned valid.
    engine_->advanceFades(static_cast<std::uint32_t>(std::clamp<std::int64_t>(elapsed, 0, kMusicFadeMs)));
    // Runs before the logging, so that a device opened or refused just now is reported in the same
    // update.
    engine_->restartIfNeeded();
    logDeviceChange();
}

// Writes one line when silence begins and one when it ends, not one per update; silenceLogged_
// remembers which came last.
void GameAudio::logDeviceChange()
{
    if (engine_->running())
    {
        // A device that opened without logged silence before it gets no line here.
        if (silenceLogged_)
            SessionLogPrintf("Audio: sound device opened: %s", engine_->deviceName().c_str());
        silenceLogged_ = false;
        return;
    }
    // Not running without a failed start is no error yet, so nothing is logged.
    if (silenceLogged_ || engine_->failedStarts() == 0)
        return;
    silenceLogged_ = true;
    SessionLogPrintf("Audio: no sound device could be opened (error 0x%08X); the game stays silent and tries "
                     "again after %llu s, then less and less often",
                     static_cast<unsigned>(engine_->errorWord()),
                     static_cast<unsigned long long>(AudioRestartWaitMs(engine_->failedStarts()) / 1000));
}

std::string GameAudio::startWorldAudio(const AssetSource* source, WorldAudioMap map)
{
    // Copied out first, because map is moved from in the next statement and the log line still
    // needs the id.
    const std::uint16_t mapId = map.mapId;
    const std::string started = world_.start(engine_.get(), source, std::move(map));
    if (!started.empty())
    {
        SessionLogPrintf("Ambient loop started: %s (map %u)", started.c_str(), static_cast<unsigned>(mapId));
    }
    return started;
}

void GameAudio::updateWorldMusic(const AssetSource* source, const WorldAudioFrame& frame)
{
    world_.update(engine_.get(), source, frame);
}

bool GameAudio::playPvpMusic(const AssetSource* source)
{
    AudioEngine* engine = engine_.get();
    // Battle music that is playing or still fading out is left alone, so repeated calls do not
    // restart it; a new start has to wait for the end of the fade.
    if (engine == nullptr || engine->isBattleMusicPlaying() || engine->isBattleMusicFading())
        return false;
    const DecodedSound* sound = loadSound(source, "bgm_vs.wav");
    if (sound == nullptr)
        return false;
    engine->playBattleMusic(*sound);
    return true;
}

void GameAudio::fadeOutPvpMusic()
{
    if (engine_ && engine_->isBattleMusicPlaying())
        engine_->fadeOutBattleMusic();
}

void GameAudio::fadeOutMusic()
{
    if (engine_)
    {
        engine_->fadeOutMusic();
    }
}

// The key identifies the pool. Once it is loaded, later calls with that key ignore the name and
// the memory size.
bool GameAudio::playGroupCue(const AssetSource* source, std::uint32_t key, const std::string& name, float distance,
                             std::uint64_t physicalMemoryBytes)
{
    if (!engine_)
        return false;
    // Loading comes before the range check, so a cue first heard out of range is already loaded
    // when it comes near.
    if (!engine_->hasGroupSound(key))
    {
        const DecodedSound* sound = loadSound(source, name);
        if (sound == nullptr)
            return false;
        // The same limit as in UiSoundPoolSize, but a memory size of zero gives three voices here
        // and does not throw.
        engine_->loadGroupSoundPool(key, *sound, physicalMemoryBytes > kSmallSoundMachineBytes ? 5 : 3);
    }
    // At distance 30 the cue still plays, at a gain of one sixth; at 30.01 the engine is not asked
    // at all.
    return IsWithinSoundRange(distance) && engine_->playGroupSound(key, SoundDistanceGain(distance));
}

void GameAudio::playUiSound(std::int32_t slot, float volume)
{
    if (engine_)
    {
        engine_->playUiSound(slot, volume);
    }
}

bool GameAudio::queueAmbient(const AssetSource* source, const std::string& name)
{
    if (!engine_)
    {
        return false;
    }
    const DecodedSound* sound = loadSound(source, name);
    // True only if the file loaded and the engine also accepted it.
    return sound != nullptr && engine_->queueAmbient(*sound);
}

void GameAudio::promoteAmbient()
{
    if (engine_)
    {
        engine_->promoteAmbient();
    }
}

void GameAudio::rampQueuedAmbient(float seconds)
{
    // As with promoteAmbient, a call before the engine exists is dropped, not kept for later.
    if (engine_)
    {
        engine_->rampQueuedAmbient(seconds);
    }
}

} // namespace native
