/*
 * Runs a map's sound by polling: start() installs the map's data and drops whatever the previous
 * map had running, then each update() compares the frame with the stored state and asks the engine
 * for changes. The free functions take the decisions from plain values, so they can be checked
 * without an engine; the WorldAudio methods gather their inputs and carry out the results. Emitter
 * ids link the object to the engine, with 0 meaning that nothing is running. A zone's track passes
 * through pending_ to decoded_ over several updates, and currentZone_ is set only once that zone
 * has been dealt with.
 */
#include "client/audio/world_audio.h"

#include "client/audio/game_audio.h"
#include "client/data/asset_source.h"
#include "client/foundation/session_log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

float SoundDistance(const SoundVec3& a, const SoundVec3& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The steady clock does not follow changes of the system time, so the differences taken in
// updateWorldSounds cannot run backwards.
std::int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool BoxHolds(const SoundVec3& minimum, const SoundVec3& maximum, const SoundVec3& p)
{
    return p[0] >= minimum[0] && p[0] <= maximum[0] && p[1] >= minimum[1] && p[1] <= maximum[1] &&
           p[2] >= minimum[2] && p[2] <= maximum[2];
}

std::u16string WidenTrackName(const std::string& name)
{
    std::u16string wide;
    for (const char c : name)
    {
        // Going through unsigned char keeps bytes above 0x7F from being sign-extended where char
        // is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// Takes the bytes by value so that the worker owns them and shares nothing with the main thread. A
// runtime_error becomes an empty result, which updateZoneMusic reports; an exception of another
// kind would be kept in the future and thrown again by get().
std::optional<DecodedSound> DecodeTrackTask(std::vector<std::uint8_t> bytes)
{
    try
    {
        return DecodeAudioAsset(bytes);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

} // namespace

const char* BattleTrackName(std::uint32_t n)
{
    switch (n % 3)
    {
    case 1:
        return "bgm_battle02.wav";
    case 2:
        return "bgm_battle03.wav";
    default:
        return "bgm_battle01.wav";
    }
}

bool IsEnemyNearby(std::uint16_t mapId, std::uint32_t ownId, std::uint8_t ownFaction, const SoundVec3& position,
                   const std::vector<BattleCandidate>& characters)
{
    if (mapId == 40 || mapId == 42)
    {
        return false;
    }
    for (const BattleCandidate& c : characters)
    {
        if (c.id == 0 || c.id == ownId || !c.present || c.excluded[0] || c.excluded[1] || c.excluded[2] ||
            c.faction == ownFaction)
        {
            continue;
        }
        // The comparison is strict and uses height too: a character exactly 80 units away is not
        // near.
        if (SoundDistance(c.position, position) < 80.0f)
        {
            return true;
        }
    }
    return false;
}

// The result depends on the arguments alone, so the caller repeats the question every frame and
// the engine's own state moves the sequence along: steady world music gives 1, the fade that
// follows gives 2, and a running battle track gives 0 until the enemy is gone, then 3.
int ChooseBattleMusicAction(bool blocked, bool dangerDetect, bool enemyNear, bool musicSteady, bool musicFading,
                            bool battleSteady, bool battleFading)
{
    if (blocked)
    {
        return 0;
    }
    if (dangerDetect && enemyNear)
    {
        if (musicSteady)
        {
            return musicFading ? 0 : 1;
        }
        // World music that is still fading does not hold the battle track back; only a battle
        // track that is playing or fading does.
        return !battleSteady && !battleFading ? 2 : 0;
    }
    return battleSteady && !battleFading ? 3 : 0;
}

// Only reads the zone list and at most clears current; the caller sets it once the zone's track
// has been handled. Until then the same zone is returned on every call, which is what makes
// updateZoneMusic try again.
std::optional<std::size_t> FindMusicZone(std::optional<std::size_t>& current,
                                         const std::vector<WorldMusicZoneBox>& zones, const SoundVec3& position)
{
    for (std::size_t i = 0; i < zones.size(); ++i)
    {
        const WorldMusicZoneBox& z = zones[i];
        // The position is turned about the minimum corner and then tested against the unturned
        // box; height is left alone. With the corner at x 10, z 20, a quarter turn and a position
        // at x 13, z 15, dx is 3 and dz is -5, so u is 15 and w is 23.
        const float c = std::cos(z.rotation), s = std::sin(z.rotation);
        const float dx = position[0] - z.minimum[0], dz = position[2] - z.minimum[2];
        const float u = z.minimum[0] + c * dx - s * dz;
        const float w = z.minimum[2] + s * dx + c * dz;
        if (z.minimum[0] <= u && u <= z.maximum[0] && z.minimum[1] <= position[1] && position[1] <= z.maximum[1] &&
            z.minimum[2] <= w && w <= z.maximum[2])
        {
            // Any zone holding the position counts as still being inside, so walking straight from
            // one zone into a touching one gives nothing. Where zones overlap, the first in the
            // list is the one returned.
            if (current)
            {
                return std::nullopt;
            }
            return i;
        }
    }
    current.reset();
    return std::nullopt;
}

float WorldSoundDistanceGain(float radius, float distance)
{
    // Both tests together keep the divisor above zero. A radius of zero or less means no falloff
    // at all.
    return radius > 0.0f && distance > radius ? radius / distance : 1.0f;
}

// Both references are kept, so the cache and the diagnostics list must outlive this object. The
// random generator starts from its default seed and gives the same sequence in every run unless
// random() is used to reseed it.
WorldAudio::WorldAudio(SoundCache& sounds, std::vector<std::string>& diagnostics)
    : sounds_(sounds), diagnostics_(diagnostics), now_(SteadyNanoseconds)
{
}

// The pending decodes are waited for as their futures go.
WorldAudio::~WorldAudio() = default;

std::string WorldAudio::start(AudioEngine* engine, const AssetSource* source, WorldAudioMap map)
{
    // Must come before the emitter list is reassigned below, or the ids of the old map's sounds
    // would be lost while the engine still plays them.
    stopWorldSounds(engine);
    const std::uint16_t mapId = map.mapId;
    map_ = std::move(map);
    decoded_.clear();
    // Futures from std::async wait for their task when destroyed, so a map change during a decode
    // blocks here until it ends. Both track maps are keyed by an index into the old map's music
    // assets and mean nothing for the new one.
    pending_.clear();
    currentZone_.reset();
    pointEmitters_.assign(map_.soundPoints.size(), 0);
    randomOffset_ = {};
    randomAnchor_ = {};
    stepTaken_ = false;
    if (engine == nullptr)
    {
        return {};
    }
    const char* name = AmbientSoundName(mapId);
    const DecodedSound* sound = sounds_.load(source, name, diagnostics_);
    if (sound == nullptr)
    {
        return {};
    }
    engine->playAmbient(*sound);
    return name;
}

// Without an engine the ids are still forgotten. The list keeps its length, one entry for each
// sound point.
void WorldAudio::stopWorldSounds(AudioEngine* engine)
{
    if (engine != nullptr)
    {
        for (const std::int32_t id : pointEmitters_)
        {
            if (id != 0)
            {
                engine->removeWorldSound(id);
            }
        }
        if (randomEmitter_ != 0)
        {
            engine->removeWorldSound(randomEmitter_);
        }
    }
    std::fill(pointEmitters_.begin(), pointEmitters_.end(), 0);
    randomEmitter_ = 0;
}

const DecodedSound* WorldAudio::loadWorldSound(const AssetSource* source, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= map_.soundAssets.size() ||
        map_.soundAssets[static_cast<std::size_t>(index)].empty())
    {
        return nullptr;
    }
    const std::string& name = map_.soundAssets[static_cast<std::size_t>(index)];
    try
    {
        return sounds_.load(source, name, diagnostics_);
    }
    catch (const std::exception&)
    {
        // The game data refuses the name as a lookup key: remembered, so it is not asked again.
        sounds_.markMissing(name);
        diagnostics_.push_back("Original world sound name is not an archive name: " + name);
        return nullptr;
    }
}

void WorldAudio::update(AudioEngine* engine, const AssetSource* source, const WorldAudioFrame& frame)
{
    if (frame.inWorld && engine != nullptr)
    {
        updateBattleMusic(*engine, source, frame);
    }
    // Called even without an engine or outside the world, because that is where leftover emitters
    // are stopped and the step clock is reset.
    updateWorldSounds(engine, source, frame);
    if (frame.inWorld && engine != nullptr && !map_.musicZones.empty())
    {
        updateZoneMusic(*engine, source, frame);
    }
}

void WorldAudio::updateBattleMusic(AudioEngine& engine, const AssetSource* source, const WorldAudioFrame& frame)
{
    if (!frame.battleFactsKnown)
    {
        return;
    }
    const bool enemyNear = IsEnemyNearby(frame.mapId, frame.ownId, frame.ownFaction, frame.player, frame.characters);
    // An empty optional differs from both true and false, so the first decision is logged as well;
    // after that only changes are.
    if (enemyNear_ != enemyNear)
    {
        enemyNear_ = enemyNear;
        SessionLogPrintf(enemyNear ? "world: an enemy is near (faction %u, %zu characters in view)"
                                   : "world: no enemy near (faction %u, %zu characters in view)",
                         static_cast<unsigned>(frame.ownFaction), frame.characters.size());
    }
    const bool hasMusic = engine.hasMusic();
    // Steady and fading are derived from the same remaining fade time, so at most one of the two
    // world music flags is true.
    const int action = ChooseBattleMusicAction(
        frame.combatBlocked, frame.dangerDetect, enemyNear, hasMusic && engine.musicFadeRemaining() == 0,
        hasMusic && engine.musicFadeRemaining() != 0, engine.isBattleMusicPlaying(), engine.isBattleMusicFading());
    if (action == 1)
    {
        engine.fadeOutMusic();
    }
    else if (action == 2)
    {
        const char* name = BattleTrackName(draw15());
        if (const DecodedSound* sound = sounds_.load(source, name, diagnostics_))
        {
            engine.playBattleMusic(*sound);
            SessionLogPrintf("Battle music started: %s", name);
        }
        else
        {
            SessionLogPrintf("Battle music not loaded: %s", name);
        }
    }
    else if (action == 3)
    {
        engine.fadeOutBattleMusic();
        SessionLogPrintf("Battle music fading out");
    }
}

void WorldAudio::updateWorldSounds(AudioEngine* engine, const AssetSource* source, const WorldAudioFrame& frame)
{
    if (!frame.inWorld || frame.gamblingHouseOpen || frame.transferLoading)
    {
        const bool any = randomEmitter_ != 0 ||
                         std::any_of(pointEmitters_.begin(), pointEmitters_.end(), [](std::int32_t id) { return id != 0; });
        if (any)
        {
            stopWorldSounds(engine);
        }
        // The next active update then only takes a new starting time, so the time spent away does
        // not count towards the five seconds. Milliseconds gathered before the pause are kept.
        stepTaken_ = false;
        return;
    }
    if (engine == nullptr)
    {
        return;
    }
    std::int32_t elapsed = 0;
    const std::int64_t now = now_();
    if (!stepTaken_)
    {
        stepTaken_ = true;
        lastStep_ = now;
    }
    else
    {
        const std::int64_t ms = (now - lastStep_) / 1000000;
        // Advances by whole milliseconds only, leaving the remainder for the next step. A frame of
        // 16,666,667 ns counts as 16 ms and carries 666,667 ns over; setting lastStep_ to now
        // would lose that part every frame.
        lastStep_ += ms * 1000000;
        // The cap keeps the sum with accumulatedMs_, which is below 5000 here, inside 32 bits.
        elapsed = static_cast<std::int32_t>(std::min<std::int64_t>(ms, 1 << 30));
    }
    const std::int32_t worldAttenuation = ClampAttenuation(SoundLevelToAttenuation(frame.worldLevel));
    const std::int32_t effectAttenuation = ClampAttenuation(SoundLevelToAttenuation(frame.effectLevel));
    accumulatedMs_ += elapsed;
    if (accumulatedMs_ >= 5000)
    {
        accumulatedMs_ = 0;
        if (randomEmitter_ != 0 && engine->isWorldSoundPlaying(randomEmitter_))
        {
            if (effectAttenuation + 1500 <= 0)
            {
                randomAttenuation_ = effectAttenuation + 1500;
            }
            // The anchor follows the camera only at these five-second marks. In between the sound
            // stays where it was and grows quieter as the camera leaves: 10 units away, its
            // distance gain is 0.1.
            randomAnchor_ = frame.camera;
        }
        else
        {
            if (randomEmitter_ != 0)
            {
                engine->removeWorldSound(randomEmitter_);
                randomEmitter_ = 0;
            }
            for (const WorldSoundArea& area : map_.soundAreas)
            {
                if (!BoxHolds(area.minimum, area.maximum, frame.camera))
                {
                    continue;
                }
                if (!area.sounds.empty())
                {
                    const std::uint32_t pick = draw15();
                    if (const DecodedSound* sound = loadWorldSound(source, area.sounds[pick % area.sounds.size()]))
                    {
                        for (float& offset : randomOffset_)
                        {
                            // Each axis is shifted by -1 or 0, so the source starts at most about
                            // 1.73 units from the camera.
                            offset = draw15() % 2000 < 1000 ? -1.0f : 0.0f;
                        }
                        randomAnchor_ = frame.camera;
                        // Raises the level by 1500 but never above 0: -2000 becomes -500, while
                        // -1000 becomes 0.
                        randomAttenuation_ = worldAttenuation + 1500 <= 0 ? worldAttenuation + 1500 : 0;
                        // Starts silent; the block after this one sets the real gain within the
                        // same update.
                        randomEmitter_ = engine->startWorldSound(*sound, false, 0.0f);
                    }
                }
                // Only the first area that holds the camera is considered, even if it lists no
                // sounds or its pick did not load.
                break;
            }
        }
    }
    if (randomEmitter_ != 0)
    {
        const SoundVec3 at{randomAnchor_[0] + randomOffset_[0], randomAnchor_[1] + randomOffset_[1],
                           randomAnchor_[2] + randomOffset_[2]};
        const float gain =
            WorldSoundDistanceGain(1.0f, SoundDistance(at, frame.camera)) * AttenuationToGain(randomAttenuation_);
        engine->setWorldSoundGain(randomEmitter_, std::clamp(gain, 0.0f, 1.0f));
    }
    const float worldGain = AttenuationToGain(worldAttenuation);
    for (std::size_t i = 0; i < map_.soundPoints.size() && i < pointEmitters_.size(); ++i)
    {
        const WorldSoundPoint& point = map_.soundPoints[i];
        std::int32_t& id = pointEmitters_[i];
        const float distance = SoundDistance(point.position, frame.camera);
        // With a radius of 2 a point is dropped at 40 units and beyond, where its distance gain
        // has come down to 0.05. A radius of 0 never passes this test.
        if (!(distance < point.radius * 20.0f))
        {
            if (id != 0)
            {
                engine->removeWorldSound(id);
                id = 0;
            }
            continue;
        }
        const float gain = std::clamp(WorldSoundDistanceGain(point.radius, distance) * worldGain, 0.0f, 1.0f);
        // An emitter that has stopped by itself is removed first, so that the branch below can
        // start the loop again in the same update.
        if (id != 0 && !engine->isWorldSoundPlaying(id))
        {
            engine->removeWorldSound(id);
            id = 0;
        }
        if (id != 0)
        {
            engine->setWorldSoundGain(id, gain);
        }
        else if (const DecodedSound* sound = loadWorldSound(source, point.sound))
        {
            id = engine->startWorldSound(*sound, true, gain);
        }
    }
}

void WorldAudio::updateZoneMusic(AudioEngine& engine, const AssetSource* source, const WorldAudioFrame& frame)
{
    const std::optional<std::size_t> zone = FindMusicZone(currentZone_, map_.musicZones, frame.camera);
    if (!zone)
    {
        return;
    }
    const std::int32_t track = map_.musicZones[*zone].track;
    if (track < 0 || static_cast<std::size_t>(track) >= map_.musicAssets.size())
    {
        // Marking the zone as current without playing anything stops the lookup from repeating on
        // every frame spent inside it.
        currentZone_ = zone;
        return;
    }
    const std::string& name = map_.musicAssets[static_cast<std::size_t>(track)];
    auto decoded = decoded_.find(track);
    if (decoded == decoded_.end())
    {
        const auto pending = pending_.find(track);
        if (pending == pending_.end())
        {
            // The file is read here; only its decoding, which would stall a frame, runs aside.
            std::vector<std::uint8_t> bytes;
            try
            {
                if (source != nullptr)
                {
                    const std::vector<std::u16string> paths = source->findByBaseName(WidenTrackName(name));
                    if (!paths.empty())
                    {
                        bytes = source->read(paths.front());
                    }
                }
            }
            catch (const std::runtime_error&)
            {
                bytes.clear();
            }
            // The async policy matters: a deferred task would never report ready to the
            // zero-length wait below. A file that was not found or not readable goes on as an
            // empty byte list, so its outcome too is collected by a later update.
            pending_.emplace(track, std::async(std::launch::async, DecodeTrackTask, std::move(bytes)));
            return;
        }
        if (pending->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        {
            return;
        }
        std::optional<DecodedSound> sound = pending->second.get();
        // A failed decode is not remembered, so entering the zone again reads and decodes the file
        // again. Marking the zone as current limits this to one attempt per entry.
        pending_.erase(pending);
        if (!sound)
        {
            diagnostics_.push_back("World BGM asset is missing or unplayable: " + name);
            currentZone_ = zone;
            return;
        }
        sound->name = name;
        decoded = decoded_.emplace(track, std::move(*sound)).first;
    }
    // While the engine does not take the track, currentZone_ stays empty; the next update finds
    // the zone again and repeats the request with the track already in decoded_.
    if (engine.playMusic(decoded->second))
    {
        currentZone_ = zone;
        SessionLogPrintf("Zone music started: %s", name.c_str());
    }
}

} // namespace native
