/*
 * Drives WorldEffects without a graphics device and checks what the player would see and hear. A
 * test fills a world state and a map of invented effect files, calls reset so that the files are
 * loaded, then hands over events, cues or packets and moves time on with update. The results are
 * read back from the effect system (worn effects, one-shots, map effects), the missile list, the
 * draw list and the take... queues. ResolveEffectAnchor ties the parts together: it turns an owner
 * id into a position through EffectAnchorSources, so an id that resolves to nobody gets no
 * attached effect. Files that a test adds must be in the map before reset.
 */
#include "client/render/world_effects.h"
#include "client/audio/effect_sounds.h"

#include "client/data/cooked/world_asset_records.h"
#include "client/render/effects/character_auras.h"
#include "client/render/effects/effect_test_support.h"
#include "client/world/entity_effect_events.h"
#include "client/world/skill_effects.h"
#include "client/world/world_actors.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace native
{
namespace
{

using effect_testing::EffectFiles;
using effect_testing::EmptyEffectData;
using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

// The common stage: the own character is 101 and stands at (10, 0, 10), with a few effect files at
// hand. The sources point into this same object, so a fixture must stay where it was built.
struct WorldEffectsFixture
{
    // Declared before the effects, so it is destroyed after them: their loader comes from this
    // object. The loader reads the map at the time of a load, which is why a test can still add
    // files after the fixture is built.
    EffectFiles files;
    std::unique_ptr<WorldEffects> effects;
    WorldState state{101, PlayerStatus{}, AuthoritativeInventory{}};
    EffectAnchorSources sources;

    // Prepares the files and the sources but leaves reset to the test, which may want more files
    // in place first.
    WorldEffectsFixture()
    {
        // The third argument is true for the effects that the tests expect to last, such as the
        // map's and the mark's loop; the others run out by themselves, as the level-up does below.
        files.files[u"Effect\\up.EFT"] = GroupLibrary({SteadyDefinition(2, 1)});
        files.files[u"Effect\\Map.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
        files.files[u"Effect\\LevelUp.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
        files.files[u"Effect\\RevengeMark_Notice_01.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
        files.files[u"Effect\\RevengeMark_Loop_01.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
        effects = std::make_unique<WorldEffects>(std::make_shared<EmptyEffectData>(), files.loader());
        // A pointer, not a copy: a test changes the state directly and the next call on the
        // effects sees it.
        sources.state = &state;
        sources.ownPosition = {10, 0, 10};
    }
};

// Covers the two lifetimes: files loaded by reset survive a second reset, while the map's effects
// are replaced as a whole by each spawnMapEffects call here.
TEST(WorldEffectsTest, TheRuntimeIsMadeOnceAndTheMapsEffectsFollowTheMap)
{
    WorldEffectsFixture f;
    f.effects->reset();
    f.effects->reset();
    EXPECT_EQ(f.files.loads[u"Effect\\up.EFT"], 1); // loaded before play, once

    WorldEnvironment environment;
    environment.maniText = "Map.EFT";
    // Two places for the map's effect. The second is 40 units from the own character on both x and
    // z, about 57 in all, and is still expected among the visible ones.
    environment.effects = {{{{{5, 0, 5}, {0, 0, -1}, {0, 1, 0}}}, 0}, {{{{50, 0, 50}, {0, 0, -1}, {0, 1, 0}}}, 0}};
    f.effects->spawnMapEffects(&environment);
    EXPECT_EQ(f.effects->mapEffectsPlaced(), 2u);
    f.effects->update(0.5f, f.sources, {});
    EXPECT_EQ(f.effects->system()->visibleMapEffects().size(), 2u);
    EXPECT_FALSE(f.effects->buildDrawList(EftBillboardFrames{}, {}).empty());

    // This name is not in the file map, so the load fails. The former map's two effects must go
    // all the same, or they would stay standing in the new map.
    environment.maniText = "Missing.EFT";
    f.effects->spawnMapEffects(&environment);
    EXPECT_EQ(f.effects->mapEffectsPlaced(), 0u);
    EXPECT_TRUE(f.effects->system()->mapEffects().empty());
}

// A set that cannot be read must not stop the others or the entry into the world: the exception
// from the loader ends inside reset, and the scene gets an empty set in its place.
TEST(WorldEffectsTest, TheScenesEffectSetsLoadOnceAndADamagedOneIsEmpty)
{
    EffectFiles files;
    // Declared before the effects because their set loader holds a reference to it.
    std::map<std::u16string, int> asked;
    WorldEffects effects(std::make_shared<EmptyEffectData>(), files.loader(),
                         [&asked](std::u16string_view name)
                         {
                             // Counted before the throw, so a failed load counts too. With two
                             // resets, a count of 1 for Weather.Keff shows that the failure is
                             // remembered and not tried again.
                             ++asked[std::u16string(name)];
                             if (name == u"Weather.Keff")
                                 throw std::runtime_error("Truncated .Keff file");
                             EffectGroupSet set;
                             // A mark to recognise a set by: slot 4 is present in the sets that
                             // loaded and absent from the empty one that replaces the damaged
                             // file.
                             set.slots[4].present = true;
                             return set;
                         });
    effects.reset();
    effects.reset(); // a later entry keeps them
    // Comparing the whole map leaves the order of loading free but fails on a fourth name or a
    // second request.
    EXPECT_EQ(asked, (std::map<std::u16string, int>{{u"EventEffect.Keff", 1}, {u"Weapon.Keff", 1}, {u"Weather.Keff", 1}}));
    // All three pointers must be set, the damaged one included, so that code using the sets need
    // not tell a failed file from an empty one.
    ASSERT_TRUE(effects.sceneSets().weapon && effects.sceneSets().weather && effects.sceneSets().event);
    EXPECT_TRUE(effects.sceneSets().weapon->slots[4].present);
    EXPECT_FALSE(effects.sceneSets().weather->slots[4].present);
}

// Follows events from the state's queue to worn effects and on to their end, which comes in two
// ways: an effect runs out, or its owner is no longer in the state.
TEST(WorldEffectsTest, QueuedEventsDressTheirOwnersAndOwnersThatLeaveLoseTheirEffects)
{
    WorldEffectsFixture f;
    f.effects->reset();
    NearbyPlayer player;
    player.id = 9001;
    player.x = 12;
    f.state.nearbyCharacters.characters[9001] = player;
    const auto known = [](std::uint32_t) { return true; };
    // The first four bytes are the marked player's id, low byte first: 0x29, 0x23 gives 0x2329,
    // which is 9001.
    WorldPacket level{0x0229, {0x29, 0x23, 0, 0, 1, 0, 0, 0}};
    // The maker returns an optional, and the dereference counts on it being filled, with a lookup
    // that knows every id.
    f.state.effectEvents.push_back(*MakeRevengeMarkEvent(f.state.revengeMarkLevels, level, known));
    f.state.effectEvents.push_back(MakeLevelUpEffectEvent(101));
    f.state.effectEvents.push_back(MakeLevelUpEffectEvent(555)); // nobody: nothing attached
    // One update empties the whole queue. The event for 555 is dropped with the rest and not kept
    // until such a player appears.
    f.effects->update(0.1f, f.sources, {});
    EXPECT_TRUE(f.state.effectEvents.empty());
    // 262 is the mark's notice and 265, checked further down, the loop that takes over from it; 3
    // is the level-up.
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 262));
    EXPECT_TRUE(f.effects->system()->isWearing(101, 3));
    // The exact list also proves that 555 left no empty entry behind.
    EXPECT_EQ(f.effects->system()->owners(), (std::vector<std::uint32_t>{101, 9001}));

    // The notice ends and the mark follows it; the level-up fades after its 2.5 seconds.
    for (int i = 0; i < 30; ++i)
        f.effects->update(0.1f, f.sources, {});
    // The thirty steps of 0.1 make 3 seconds, enough for the notice to end and past the 2.5 of the
    // level-up.
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 265));
    EXPECT_FALSE(f.effects->system()->isWearing(101, 3));

    // Nothing tells the effects that the player left. The next update finds no such owner in the
    // state and drops the mark, although it is a looping effect.
    f.state.nearbyCharacters.characters.erase(9001);
    f.effects->update(0.1f, f.sources, {});
    EXPECT_FALSE(f.effects->system()->isWearing(9001, 265));
}

// "Hide on other players: effects" (bit 3 of CROWD_HIDE): the effects other characters wear
// stay alive but leave the draw list; the own character's stay drawn; bit 2 alone (capes) hides
// nothing here.
TEST(WorldEffectsTest, HidingOtherPlayersEffectsLeavesOnlyTheOwnInTheDrawList)
{
    // Both characters get the same level-up, so any difference in the draw list comes from the
    // hide bits and not from the effects.
    WorldEffectsFixture f;
    f.effects->reset();
    NearbyPlayer player;
    player.id = 9001;
    player.x = 12;
    f.state.nearbyCharacters.characters[9001] = player;
    f.state.effectEvents.push_back(MakeLevelUpEffectEvent(101));
    f.state.effectEvents.push_back(MakeLevelUpEffectEvent(9001));
    // The quads drawn (batches of one texture and blend are drawn together); a step of 0 keeps
    // the particles as they are.
    const auto drawn = [&](float dt)
    {
        // Time has to pass through update before the list is built, since the list shows the
        // particles as the last update left them.
        f.effects->update(dt, f.sources, {});
        std::size_t quads = 0;
        // Quads are summed because the number of batches may stay the same when one owner's quads
        // leave a shared batch.
        for (const EftBatch& batch : f.effects->buildDrawList(EftBillboardFrames{}, {}))
            quads += batch.quads.size();
        return quads;
    };
    // Half a second gives both effects time to put out particles while staying well inside the
    // level-up's 2.5 seconds.
    for (int i = 0; i < 5; ++i)
        drawn(0.1f);
    // Taken with a step of 0, like the counts after it, so that all of them see the same particles
    // and can be compared exactly.
    const std::size_t both = drawn(0.0f);
    // Bit 3 together with bits 0 and 1, which makes 11: the effects' bit has to be picked out of
    // the value and not compared with the whole of it.
    f.effects->setCrowdHide(8 | 3);
    const std::size_t ownOnly = drawn(0.0f);
    EXPECT_GT(ownOnly, 0u);
    EXPECT_LT(ownOnly, both);
    // Hidden is not removed: the effect is still worn, so it can return when the option is
    // switched off.
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 3));
    f.effects->setCrowdHide(4);
    // The full count comes back at once and exactly, since the hidden particles were kept and no
    // time has passed.
    EXPECT_EQ(drawn(0.0f), both);
}

// The runs' dust (a library of four groups, the attached dust in 2 and 3) and the splash's
// two parts.
EffectLibrary RunDustLibrary()
{
    // Starts from one group and fills up to four with copies of it, so that a cue's group numbers
    // 2 and 3 find something to play.
    EffectLibrary library = GroupLibrary({SteadyDefinition(4, 1)});
    library.sequences.resize(4, library.sequences.front());
    return library;
}

// Separates the two kinds of result. Attached dust needs an owner with an anchor, while quick dust
// and splashes are one-shots left at a place in the world.
TEST(WorldEffectsTest, MotionCuesRaiseDustOnTheRunnerAndSplashPairsWhereTheyFell)
{
    WorldEffectsFixture f;
    f.files.files[u"Effect\\Crun.EFT"] = RunDustLibrary();
    f.files.files[u"Effect\\Cwater.EFT"] = GroupLibrary({SteadyDefinition(4, 1), SteadyDefinition(4, 1)});
    f.effects->reset();
    RaisedMotionCue run{101, {10, 0, 10}, {0, 0, 1}, {}};
    run.output.dust = 2;
    // A group number, so 0 is a real value and plays the first group. The second cue leaves the
    // field unset and raises no quick dust.
    run.output.quickDust = 0;
    RaisedMotionCue wade{555, {3, 0.5f, 3}, {1, 0, 0}, {}}; // nobody: its splash still falls
    // The splash brings its own position, a little ahead of the wader at x 3, and that is where
    // the pair must appear; hence the check for 3.6 below.
    wade.output.splash = Vec3{3.6f, 0.91f, 3};
    wade.output.dust = 3; // no anchor: no dust
    f.effects->playMotionCues({run, wade}, f.sources);
    EXPECT_TRUE(f.effects->system()->isWearing(101, 10));
    EXPECT_FALSE(f.effects->system()->isWearing(555, 10));
    ASSERT_EQ(f.effects->system()->oneShots().size(), 3u); // the quick dust and the splash pair
    // The one-shots stand in the order the cues were played: the runner's quick dust (effect 10),
    // then the two parts of the splash (effect 9).
    EXPECT_EQ(f.effects->system()->oneShots()[0].effectId, 10);
    EXPECT_EQ(f.effects->system()->oneShots()[1].effectId, 9);
    EXPECT_EQ(f.effects->system()->oneShots()[1].instance.position[0], 3.6f);
    EXPECT_EQ(f.effects->system()->oneShots()[1].instance.position[2], 3.0f);
    // The pair's second part plays definition 1 of the splash library, so the two are different
    // parts and not the same one twice.
    EXPECT_EQ(f.effects->system()->oneShots()[2].instance.definition, 1u);
    // Attached dust 1, quick dust 1 and splash 2 make 4; the wader's dust without an anchor is not
    // counted.
    EXPECT_EQ(f.effects->motionCueEffects(), 4u);
}

// The mark plays on entering, not while staying: a player must be in view and near enough, and
// must have failed one of these at the call before, or be new, for the event to be applied again.
TEST(WorldEffectsTest, AMarkedPlayerShowsItsMarkEachTimeItComesIntoViewWithinThirtyUnits)
{
    WorldEffectsFixture f;
    f.files.files[u"Effect\\RevengeMark_Notice_03.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    f.effects->reset();
    NearbyPlayer near;
    near.id = 9001;
    near.x = 12; // 2 units from the own character
    NearbyPlayer far = near;
    far.id = 9002;
    far.x = 45; // 35 units off
    f.state.nearbyCharacters.characters[9001] = near;
    f.state.nearbyCharacters.characters[9002] = far;
    // Both players are marked and both are in view, so distance alone keeps 9002 out: 35 units on
    // x is already over the limit of 30.
    f.state.revengeMarkLevels = {{9001, 1}, {9002, 2}};
    bool seen = true;
    // Holds the flag by reference, so that changing it below turns the view on and off for the
    // later calls.
    const auto inView = [&seen](const EffectVec3&) { return seen; };

    f.effects->updateRevengeMarkRange(inView, f.sources);
    EXPECT_EQ(f.effects->eventsApplied(), 1u);
    // The mark is worn straight after the call, with no update between. 264 is the effect of
    // coming into range, apart from the 262 and 265 of the queued mark event.
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 264));
    EXPECT_FALSE(f.effects->system()->isWearing(9002, 264));
    f.effects->updateRevengeMarkRange(inView, f.sources); // still inside: once only
    EXPECT_EQ(f.effects->eventsApplied(), 1u);

    seen = false; // out of view, then back
    // This call is needed even though it applies nothing: it is where the player is noted as gone.
    // Without it the next call would find no change.
    f.effects->updateRevengeMarkRange(inView, f.sources);
    seen = true;
    f.effects->updateRevengeMarkRange(inView, f.sources);
    EXPECT_EQ(f.effects->eventsApplied(), 2u);

    // A player who left and came back counts as new; a map change forgets who was inside.
    f.effects->reset();
    // The count goes from 2 to 3, so reset forgets who was inside but does not set the counter
    // back.
    f.effects->updateRevengeMarkRange(inView, f.sources);
    EXPECT_EQ(f.effects->eventsApplied(), 3u);
}

// Follows skill missiles from cue to launch, flight and impact, and shows which cues launch
// nothing: a thrown weapon with no known model, and a caster who cannot be found.
TEST(WorldEffectsTest, AMissileCueFliesFromTheCasterAndBringsItsHitEffectToTheTarget)
{
    WorldEffectsFixture f;
    f.files.files[u"Effect\\CA_magic.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
    f.files.files[u"Effect\\DA_target_generic.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    f.effects->reset();
    NearbyPlayer target;
    target.id = 9001;
    target.x = 14;
    f.state.nearbyCharacters.characters[9001] = target;

    StartedSkillEffect bolt;
    bolt.opcode = 0x0511;
    bolt.type = 4;
    bolt.effect = 104;
    // Kind 2 flies as an effect, here 56. Kind 1, used below, flies as the caster's weapon model
    // and takes its number from the sources.
    bolt.missileKind = 2;
    bolt.missileEffect = 56;
    bolt.missileMode = 1;
    bolt.caster = 101;
    bolt.target = 9001;
    bolt.owner = 9001;
    bolt.skillId = 29;
    // At this point the sources have no weaponMissileModel callback, so this cue has no model to
    // fly with and is passed over.
    StartedSkillEffect thrown = bolt; // a thrown weapon needs the caster's weapon model
    thrown.missileKind = 1;
    StartedSkillEffect lost = bolt; // a caster out of the world launches nothing
    lost.caster = 4242;
    f.effects->playSkillEffects({bolt, thrown, lost}, f.sources);
    // Three cues go in and one missile comes out. The size is asserted because front() on an empty
    // list would be undefined.
    ASSERT_EQ(f.effects->missiles()->missiles().size(), 1u);
    // A reference into the missile list, so it is read in full before the next launch, which may
    // move the entries.
    const MissileLaunch& launch = f.effects->missiles()->missiles().front().launch;
    EXPECT_EQ(launch.start, (MissileVec3{10, 0, 10}));
    EXPECT_EQ(launch.effect, 56);
    // The skill's id travels along as the impact detail, so that the arrival can still tell which
    // skill it belongs to.
    EXPECT_EQ(launch.impactDetail, 29);
    EXPECT_EQ(launch.attacker, 101u);
    EXPECT_EQ(launch.target, 9001u);
    EXPECT_EQ(f.effects->missilesLaunched(), 1u);

    // With its weapon known the thrown one flies as the weapon's model.
    std::vector<std::uint32_t> armed;
    // Answers with model 7 and notes who was asked for, so the test can check that the caster's
    // weapon is looked up, not the target's.
    f.sources.weaponMissileModel = [&armed](std::uint32_t caster) -> std::optional<std::int32_t>
    {
        armed.push_back(caster);
        return 7;
    };
    std::vector<std::uint32_t> timed;
    f.sources.missileSpeedClass = [&timed](std::uint32_t attacker)
    {
        timed.push_back(attacker);
        return 5;
    };
    // The same cue that launched nothing above now succeeds; the callback in the sources is the
    // one thing that made the difference.
    f.effects->playSkillEffects({thrown}, f.sources);
    ASSERT_EQ(f.effects->missiles()->missiles().size(), 2u);
    // The launch's effect field holds the weapon's model number for this kind, and the
    // missileEffect of 56 in the cue is not used.
    EXPECT_EQ(f.effects->missiles()->missiles().back().launch.effect, 7);
    EXPECT_EQ(armed, std::vector<std::uint32_t>{101});
    EXPECT_EQ(f.effects->takeWantedMissileModels(), std::vector<std::uint32_t>{8}); // model 7 drawn as 8

    // Stops at the first impact, and after 3 seconds at the latest, so a missile that does not
    // arrive fails the test instead of hanging it.
    for (int i = 0; i < 30 && f.effects->missileImpacts() == 0; ++i)
        f.effects->update(0.1f, f.sources, {});
    // At least one, since both missiles fly to the same target and may land in the same step.
    EXPECT_GE(f.effects->missileImpacts(), 1u);
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 104));
    EXPECT_FALSE(timed.empty()); // the shooter's speed class sets when it leaves
    // A landed skill missile is heard near the listener (effect sound 48).
    const std::vector<WorldEffects::ArrowHitSound> sounds = f.effects->takeArrowHitSounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front().name, std::string(*EffectCueSoundName(48)));
}

// A shooter's missiles leave at its attack speed against its weapon's speed (8-bit), at class 5
// while either is unknown.
TEST(WorldEffectsTest, MissilesLeaveAtTheShootersSpeedClass)
{
    // The class is 5 plus the first value minus the second: 4 and 3 give 6, equal values give 5.
    // With either value missing there is no difference to add, and 5 stands.
    EXPECT_EQ(MissileSpeedClass(std::nullopt, 3), 5);
    EXPECT_EQ(MissileSpeedClass(4, std::nullopt), 5);
    EXPECT_EQ(MissileSpeedClass(4, 3), 6);
    EXPECT_EQ(MissileSpeedClass(3, 3), 5);
    // 0 - 6 + 5 is -1, which is 255 in eight bits. The result must stay a byte and not be clamped
    // to 0.
    EXPECT_EQ(MissileSpeedClass(0, 6), 255); // wraps as a byte
}

// A skill missile that carries no blow (result 100, skill 193's bolt) shows no hit on arrival.
TEST(WorldEffectsTest, ASkillMissileThatCarriesNoBlowShowsNoHit)
{
    WorldEffectsFixture f;
    f.files.files[u"Effect\\CA_magic.EFT"] = GroupLibrary({SteadyDefinition(4, 1, true)});
    // The hit effect's file is supplied on purpose: when the target does not wear 104 at the end,
    // the blow's result is the reason and not a file that failed to load.
    f.files.files[u"Effect\\DA_target_generic.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    f.effects->reset();
    NearbyPlayer target;
    target.id = 9001;
    target.x = 14;
    f.state.nearbyCharacters.characters[9001] = target;
    StartedSkillEffect bolt;
    bolt.type = 4;
    bolt.effect = 104;
    bolt.missileKind = 2;
    bolt.missileEffect = 56;
    bolt.missileMode = 1;
    bolt.caster = 101;
    bolt.target = 9001;
    bolt.owner = 9001;
    bolt.skillId = 193;
    // The value that holds back the hit. The other fields match the bolt of the missile test
    // above, except for the skill, so the flight itself is the same.
    bolt.result = 100;
    f.effects->playSkillEffects({bolt}, f.sources);
    for (int i = 0; i < 30 && f.effects->missileImpacts() == 0; ++i)
        f.effects->update(0.1f, f.sources, {});
    // The arrival is still counted; just the hit effect and its sound are left out.
    EXPECT_EQ(f.effects->missileImpacts(), 1u);
    EXPECT_FALSE(f.effects->system()->isWearing(9001, 104));
    EXPECT_TRUE(f.effects->takeArrowHitSounds().empty()); // no blow, no sound
}

// Follows a basic shot, which is launched directly and not by a skill cue: a target is needed, the
// arrow is drawn in flight, and the landing reports the shooter, the spark and the sound.
TEST(WorldEffectsTest, AnArrowFliesToItsTargetAndLandsItsShootersBlowWithTheHitSpark)
{
    WorldEffectsFixture f;
    EffectLibrary spark = GroupLibrary({SteadyDefinition(4, 1)});
    // The launch below carries result 1, so the spark library needs a second group for it; a copy
    // of the first will do.
    spark.sequences.push_back(spark.sequences.front()); // group 1: a hit of result 1
    f.files.files[u"Effect\\Attack.EFT"] = spark;
    f.effects->reset();
    NearbyPlayer target;
    target.id = 9001;
    target.x = 14;
    f.state.nearbyCharacters.characters[9001] = target;

    // A refused launch adds nothing to the list, which is why front() below is the arrow from the
    // second call.
    EXPECT_FALSE(f.effects->launchBasicMissile({101, false, 4242, 0, {}}, {}, f.sources)); // no such target
    // The empty look stands for the plain arrow, kind 0. The 1 after the target's id is the hit
    // result that comes back in the launch and picks the sound.
    ASSERT_TRUE(f.effects->launchBasicMissile({101, false, 9001, 1, {30, 0, 0}}, {}, f.sources));
    const MissileLaunch& launch = f.effects->missiles()->missiles().front().launch;
    EXPECT_EQ(launch.kind, 0);
    EXPECT_EQ(launch.targetFlag, 1);
    EXPECT_EQ(launch.hitResult, 1);
    std::vector<MissileModel> drawn;
    // Waits for the first step that yields a model, since a missile need not be on its way in the
    // step of its launch. The bound is 30 steps of 0.05, or 1.5 seconds.
    for (int i = 0; i < 30 && drawn.empty(); ++i)
    {
        f.effects->update(0.05f, f.sources, {});
        f.effects->missiles()->appendModels(drawn);
    }
    ASSERT_FALSE(drawn.empty()); // in flight it is drawn with the arrow model
    EXPECT_EQ(drawn.front().kind, 0);
    for (int i = 0; i < 30 && f.effects->missileImpacts() == 0; ++i)
        f.effects->update(0.05f, f.sources, {});
    ASSERT_EQ(f.effects->missileImpacts(), 1u);
    // A missile that has landed leaves the list, so it can neither hit again nor be drawn at its
    // target.
    EXPECT_TRUE(f.effects->missiles()->missiles().empty());
    EXPECT_TRUE(f.effects->system()->isWearing(9001, 2));
    // Taking the landed shots hands them over and empties the queue. The second call proves it;
    // otherwise the same blow would be landed again on the next frame.
    EXPECT_EQ(f.effects->takeLandedShots(), std::vector<std::uint32_t>{101});
    EXPECT_TRUE(f.effects->takeLandedShots().empty());
    const std::vector<WorldEffects::ArrowHitSound> sounds = f.effects->takeArrowHitSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "ch_hit_bow003.wav"); // result 1 takes the third sound
    // The sound carries its distance to the listener, and the target stands well within 30 units.
    EXPECT_LT(sounds[0].distance, 30.0f);
}

// A table of weapons against the look of their missiles. Bows and crossbows share the arrow, while
// a thrown weapon depends on its item definition.
TEST(WorldEffectsTest, AShootersMissileLooksLikeItsWeapon)
{
    ItemDefinitionMap items;
    // The key is the item's type in the high byte and its index in the low one: 0x3B and 2 give
    // 0x3B02, the third row of the table.
    items[0x3B02].modelNumber = 4; // a thrown weapon (type 59, kind 11) of model 4
    struct Case
    {
        // The first four are the inputs, the rest the expected look. Where flies is false the look
        // columns are not compared.
        std::uint8_t weaponKind, type, index, characterKind;
        bool flies;
        std::int32_t kind, visual;
        std::uint32_t modelId;
        float drop;
    };
    // The arrow rows expect visual -1 and model 0, meaning no model of their own. The thrown row
    // expects visual 4 and model 4 + 1 = 5. The last row asks for 0x3B03, which the item map
    // lacks, so there is no look at all.
    const Case cases[] = {
        {13, 0x3E, 1, 0, true, 0, -1, 0, 0.0f}, // a bow: the arrow
        {14, 0x40, 1, 1, true, 0, -1, 0, 0.3f}, // a crossbow of character kind 1: lower
        {11, 0x3B, 2, 1, true, 1, 4, 5, 0.0f},  // the thrown weapon itself, model 4 + 1
        {11, 0x3B, 3, 0, false, 0, 0, 0, 0.0f}, // a thrown weapon without its definition
    };
    for (const Case& c : cases)
    {
        const std::optional<BasicMissileLook> look =
            BasicMissileLookOf(c.weaponKind, c.type, c.index, c.characterKind, &items);
        ASSERT_EQ(look.has_value(), c.flies) << int(c.type) << " " << int(c.index);
        if (!look)
            continue;
        EXPECT_EQ(look->kind, c.kind);
        EXPECT_EQ(look->visual, c.visual);
        EXPECT_EQ(look->modelId, c.modelId);
        EXPECT_FLOAT_EQ(look->startDrop, c.drop);
    }
    EXPECT_FALSE(BasicMissileLookOf(11, 0x3B, 2, 0, nullptr)); // no item table at all
}

// The thrown counterpart of the arrow's flight: kind 1 with its own model, a start lowered by the
// look, and another landing sound. It also checks the class byte of the anchors on the way.
TEST(WorldEffectsTest, AThrownWeaponFliesAsItsModelFromALoweredStartAndPlaysTheJavelinSound)
{
    WorldEffectsFixture f;
    f.files.files[u"Effect\\Attack.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    f.effects->reset();
    NearbyPlayer target;
    target.id = 9001;
    target.x = 14;
    f.state.nearbyCharacters.characters[9001] = target;
    BasicMissileLook thrown;
    thrown.kind = 1;
    thrown.visual = 4;
    thrown.modelId = 5;
    // Taken off the height of the shooter's anchor at launch, as the check on start[1] below
    // shows; x and z are not part of it.
    thrown.startDrop = 0.5f;
    ASSERT_TRUE(f.effects->launchBasicMissile({101, false, 9001, 1, {30, 0, 0}}, thrown, f.sources));
    // A reference into the missile list: the checks on it come before the updates further down,
    // which remove the missile once it lands.
    const MissileLaunch& launch = f.effects->missiles()->missiles().front().launch;
    EXPECT_EQ(launch.kind, 1);
    EXPECT_EQ(launch.effect, 4);
    const std::optional<EffectAnchor> shooter = ResolveEffectAnchor(f.sources, 101);
    ASSERT_TRUE(shooter);
    // The anchor byte is the own class once the entered character is known; others have none.
    EXPECT_EQ(shooter->markClass, 0);
    // The sources are read afresh by each ResolveEffectAnchor call, so the new class shows at
    // once, and on the own character alone.
    f.sources.ownClass = 4;
    EXPECT_EQ(ResolveEffectAnchor(f.sources, 101)->markClass, 4);
    EXPECT_EQ(ResolveEffectAnchor(f.sources, 9001)->markClass, 0);
    // Another character's class is its appearance's, once a frame named it.
    f.state.nearbyCharacters.characters[9001].appearanceKnown = true;
    // Byte 8 of the appearance holds the class. It is used once appearanceKnown is set; before
    // that the same player's anchor gave 0.
    f.state.nearbyCharacters.characters[9001].appearance[8] = 2;
    EXPECT_EQ(ResolveEffectAnchor(f.sources, 9001)->markClass, 2);
    EXPECT_FLOAT_EQ(launch.start[1], shooter->position[1] - 0.5f);
    std::vector<MissileModel> drawn;
    for (int i = 0; i < 30 && drawn.empty(); ++i)
    {
        f.effects->update(0.05f, f.sources, {});
        f.effects->missiles()->appendModels(drawn);
    }
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().kind, 1);
    EXPECT_EQ(drawn.front().model, 4); // drawn as entity model 4 + 1
    for (int i = 0; i < 30 && f.effects->missileImpacts() == 0; ++i)
        f.effects->update(0.05f, f.sources, {});
    EXPECT_EQ(f.effects->takeLandedShots(), std::vector<std::uint32_t>{101});
    const std::vector<WorldEffects::ArrowHitSound> sounds = f.effects->takeArrowHitSounds();
    ASSERT_EQ(sounds.size(), 1u);
    // Same result 1 and same number 003 as the arrow; the missile's kind picks the family of
    // sounds.
    EXPECT_EQ(sounds[0].name, "ch_hit_javelin003.wav");
}

// Covers an NPC's anchor as its model loads, is shown and is left out of a frame. The position
// follows whether the model is shown, the visible flag follows what the scene drew.
TEST(WorldEffectsTest, AnNpcDrawnWithItsModelCarriesItsEffectsHalfAUnitOverItsHead)
{
    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    for (const WorldPacket& packet : realm::ActorWorldScene(77, 2, false, 15.0f, 0.0f, 15.0f))
        if (packet.opcode == 0x0E01) // the NPCs' spawns
            state->nearbyEntities.applyPacket(packet, false);
    WorldActors actors;
    actors.tick(*state, 0.1f, 1000, [](float, float) { return 0.0f; });
    EffectAnchorSources sources;
    sources.state = state.get();
    sources.actors = &actors;
    // NPC, monster and character ids can be the same number, so an owner id carries a bit for its
    // kind. The entity table uses the plain 8000 with a kind beside it.
    const std::uint32_t keeper = 8000u | kNpcOwnerBit;
    // Taken before any model is known, as the height that the later checks measure from.
    const std::optional<EffectAnchor> standIn = ResolveEffectAnchor(sources, keeper);
    ASSERT_TRUE(standIn);
    EXPECT_FALSE(standIn->lowered);

    auto facts = std::make_shared<EntityMotionFacts>();
    // The anchor of a shown model stands at the name height plus half a unit: 2.0 + 0.5 gives the
    // 2.5 expected below.
    facts->nameHeight = 2.0f;
    EntityModelRecords models;
    // Kept as a reference so that the record can be changed after useModels: the actors were given
    // a pointer to this map and see the change without another call.
    EntityModelRecord& record = models[EntityKey{kEntityNpc, 8000}];
    record.motion = facts;
    actors.useModels(&models);
    // Still loading (not shown): where its stand-in stands.
    EXPECT_FLOAT_EQ(ResolveEffectAnchor(sources, keeper)->position[1], standIn->position[1]);
    record.shown = true;
    const std::optional<EffectAnchor> drawn = ResolveEffectAnchor(sources, keeper);
    ASSERT_TRUE(drawn);
    EXPECT_FLOAT_EQ(drawn->position[1], standIn->position[1] + 2.5f);
    EXPECT_FLOAT_EQ(drawn->position[0], standIn->position[0]);
    EXPECT_TRUE(drawn->visible);
    // The model map is declared after the actors and is destroyed before them, so the pointer is
    // taken back while the map still exists.
    actors.useModels(nullptr);

    // The scene left it out of its last frame (culled or faded out): its effects stay, undrawn.
    std::optional<bool> shown;
    // Three answers are possible: drawn, not drawn, or nothing when the scene does not know the
    // NPC yet. Nothing counts as visible, so effects do not blink out before the first frame.
    sources.npcDrawn = [&shown](std::uint32_t npc) { return npc == 8000 ? shown : std::nullopt; };
    EXPECT_TRUE(ResolveEffectAnchor(sources, keeper)->visible) << "not yet in the scene's figures";
    shown = false;
    EXPECT_FALSE(ResolveEffectAnchor(sources, keeper)->visible);
    shown = true;
    EXPECT_TRUE(ResolveEffectAnchor(sources, keeper)->visible);
}

// Each call brings the full list of NPCs and their quest kinds, and the worn markers are brought
// in line with it at once, without an update.
TEST(WorldEffectsTest, NpcsWearTheQuestMarkerOfTheirKindAndLoseItWhenTheKindChanges)
{
    EffectFiles files;
    EffectLibrary marker = GroupLibrary({SteadyDefinition(4, 1, true)});
    // The kinds pick different groups of the same file, so both must exist for the marker to
    // change.
    marker.sequences.push_back(marker.sequences.front()); // group 1: a quest to hand in
    files.files[u"Effect\\Quest.EFT"] = marker;
    WorldEffects effects(std::make_shared<EmptyEffectData>(), files.loader());
    effects.reset();
    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    for (const WorldPacket& packet : realm::ActorWorldScene(77, 2, false, 15.0f, 0.0f, 15.0f))
        if (packet.opcode == 0x0E01) // the NPCs' spawns
            state->nearbyEntities.applyPacket(packet, false);
    WorldActors actors;
    actors.tick(*state, 0.1f, 1000, [](float, float) { return 0.0f; });
    EffectAnchorSources sources;
    sources.state = state.get();
    sources.actors = &actors;
    // The marker lists below use the plain NPC ids; the worn effects are looked up by owner id
    // with the kind's bit.
    const std::uint32_t keeper = 8000u | kNpcOwnerBit, other = 8001u | kNpcOwnerBit;
    ASSERT_TRUE(ResolveEffectAnchor(sources, keeper));

    // A new quest (2) shows, one in progress (3) does not.
    effects.updateNpcQuestMarkers({{8000, 2}, {8001, 3}}, false, 7, true, sources);
    EXPECT_TRUE(effects.system()->isWearing(keeper, 11));
    EXPECT_FALSE(effects.system()->isWearing(other, 11));
    // Kind 3 is remembered although it shows nothing, so the map lists what was reported and not
    // what is worn.
    EXPECT_EQ(effects.questMarkers(), (std::map<std::uint32_t, std::uint8_t>{{8000, 2}, {8001, 3}}));
    // The same kind again changes nothing; a quest to hand in replaces the marker; NPC 8001 left.
    effects.updateNpcQuestMarkers({{8000, 1}}, false, 7, true, sources);
    // Both markers are worn under the same key 11, so this check cannot tell them apart; the list
    // of kinds in the next one shows that the change arrived.
    EXPECT_TRUE(effects.system()->isWearing(keeper, 11));
    EXPECT_EQ(effects.questMarkers(), (std::map<std::uint32_t, std::uint8_t>{{8000, 1}}));
    // On map 60 no marker shows.
    effects.updateNpcQuestMarkers({{8000, 2}}, true, 60, true, sources);
    // Kind 2 was worn after the first call, so it is the map that keeps the marker off here, and
    // the one already worn is taken away too.
    EXPECT_FALSE(effects.system()->isWearing(keeper, 11));
}

// Follows particles from an effect set to the draw list: the monster's type picks a slot, its
// emitters run in update, and buildDrawList adds their quads to the effects'.
TEST(WorldEffectsTest, MonstersOfAGroupedTypeCarryParticlesThatReachTheDrawList)
{
    EffectFiles files;
    WorldEffects effects(std::make_shared<EmptyEffectData>(), files.loader(),
                         [](std::u16string_view name)
                         {
                             EffectGroupSet set;
                             // The loader is asked for every set. The others come back empty so
                             // that the sparks can have one source only.
                             if (name != u"EventEffect.Keff")
                                 return set;
                             EffectGroupEmitter sparks; // ten a second, a quarter unit wide
                             sparks.kind = 10;
                             sparks.floatB = 0.5f;
                             sparks.intC = 1000;
                             sparks.texture = u"spark.dds";
                             sparks.origin = {0.0f, 2.0f, 0.0f};
                             // The integer field holds the bits of a float. A plain conversion of
                             // 0.25 would store 0 and lose the width.
                             sparks.intD = std::bit_cast<std::int32_t>(0.25f);
                             set.slots[1].present = true; // the realm's monsters are of type 1
                             set.slots[1].emitters = {sparks};
                             return set;
                         });
    effects.reset();
    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    testing::ScriptedWorldSession session;
    SocialRequestSettings social;
    WorldRoutingContext context{session, *state, social, 77, 0};
    for (const WorldPacket& packet : realm::ActorWorldScene(77, 2, false, 15.0f, 0.0f, 15.0f))
        RouteWorldPacket(packet, context);
    WorldActors actors;
    actors.tick(*state, 0.1f, 1000, [](float, float) { return 0.0f; });
    EffectAnchorSources sources;
    sources.state = state.get();
    sources.actors = &actors;

    // Half a second of steps, so that an emitter of ten a second has put out some sparks before
    // the list is built.
    for (int i = 0; i < 5; ++i)
        effects.update(0.1f, sources, {});
    const std::size_t carriers = effects.entityParticles().size();
    ASSERT_GE(carriers, 1u);
    // Particles are kept by owner id with the monster's bit, not by the plain entity id 7001.
    const EntityVisualList* list = effects.entityParticles().find(7001u | kMonsterOwnerBit);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->emitters[0].armed);
    EftBillboardFrames frames;
    // An identity frame, so the quads lie along the world's axes and their corners can be read as
    // world heights.
    frames.frames[0] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<EftBatch> drawn = effects.buildDrawList(frames, {});
    const auto sparks = std::count_if(drawn.begin(), drawn.end(),
                                      [](const EftBatch& b) { return b.textureName == "spark.dds"; });
    EXPECT_EQ(static_cast<std::size_t>(sparks), carriers); // one batch per monster
    const auto over = std::find_if(drawn.begin(), drawn.end(),
                                   [](const EftBatch& b) { return b.textureName == "spark.dds"; });
    ASSERT_FALSE(over->quads.empty());
    // A quad a quarter unit wide around a point two units up has its lower corners near 1.875; 1.5
    // leaves some room, yet fails if the emitter's origin is ignored.
    EXPECT_GT(over->quads[0].corners[0].y, 1.5f); // two units over the monster's feet

    // A monster that leaves takes its particles along.
    {
        // The braces end the lock before tick and update go on to work with the same state.
        std::lock_guard lock(state->mutex);
        state->nearbyEntities.entities.erase({kEntityMonster, 7001u});
    }
    // The actors must notice the loss first: update goes by what they hold, so without this tick
    // the monster would still be there as a carrier.
    actors.tick(*state, 0.1f, 1100, [](float, float) { return 0.0f; });
    effects.update(0.1f, sources, {});
    EXPECT_EQ(effects.entityParticles().find(7001u | kMonsterOwnerBit), nullptr);
}

// The speed of a cue comes from the monster's entry in the entity table at the moment the cue
// plays, with a fallback when the entry is gone.
TEST(WorldEffectsTest, AMonstersEffectCuePlaysAtItsActionSpeedStep)
{
    EffectFiles files;
    files.files[u"Effect\\Claw.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    WorldEffects effects(std::make_shared<EmptyEffectData>(), files.loader());
    effects.reset();
    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    testing::ScriptedWorldSession session;
    SocialRequestSettings social;
    WorldRoutingContext context{session, *state, social, 77, 0};
    for (const WorldPacket& packet : realm::ActorWorldScene(77, 2, false, 15.0f, 0.0f, 15.0f))
        RouteWorldPacket(packet, context);
    {
        std::lock_guard lock(state->mutex);
        state->nearbyEntities.entities.at({kEntityMonster, 7001u}).actionSpeed = 5;
    }
    WorldActors actors;
    actors.tick(*state, 0.1f, 1000, [](float, float) { return 0.0f; });
    EffectAnchorSources sources;
    sources.state = state.get();
    sources.actors = &actors;
    // Plays one cue and reads back the speed its emitter was given, or -1 if nothing was attached,
    // which matches neither expected value.
    const auto speedOfCue = [&](std::int32_t key) -> int
    {
        effects.playMonsterEffectCues({{7001u, key, "Claw.EFT"}}, sources);
        const auto& attached = effects.system()->attached();
        const auto owner = attached.find(7001u | kMonsterOwnerBit);
        if (owner == attached.end())
            return -1;
        for (const AttachedEffect& effect : owner->second)
            if (effect.effectId == key + 0x10000)
                return effect.emitter.speedValue();
        return -1;
    };
    // 10 + 5 = 15.
    EXPECT_EQ(speedOfCue(4), 15); // step 5, as the emitters count it from 10
    {
        // Still drawn, but gone from the table: the middle step.
        std::lock_guard lock(state->mutex);
        // No tick follows, so the actors still hold the monster and give it an anchor while its
        // action speed can no longer be looked up.
        state->nearbyEntities.entities.erase({kEntityMonster, 7001u});
    }
    // A new key, so that the effect left from the first cue is not read by mistake. The fallback
    // is step 3: 10 + 3 = 13.
    EXPECT_EQ(speedOfCue(6), 13);
}

// A monster's effects take the size of its definition: the size class's scale, or the pet size
// sheet's own sizes when it lists the monster; a size the sheet left at 0 is not used.
TEST(WorldEffectsTest, AMonstersAnchorCarriesTheEffectScaleOfItsDefinition)
{
    // The first five fields are the definition's, force is the second argument of EffectScaleOf,
    // and the last three are the expected result.
    struct Case
    {
        std::uint8_t sizeClass;
        bool petSize;
        float effectSize, particleSize, height;
        bool force;
        float scale;
        std::optional<float> quad, mesh;
    };
    // Size class 4 alone gives 2.0. Force takes the quad and mesh sizes without a pet sheet entry.
    // With an entry, effect size 3.0 replaces the class's 2.0. In the last row the effect and
    // particle sizes are 0, so the scale falls back to 2.0 and the quad size stays unset, while
    // the height of 2.5 is still used.
    const Case cases[] = {
        {4, false, 0, 0, 0, false, 2.0f, std::nullopt, std::nullopt},
        {150, false, 0, 0, 0, false, 0.5f, std::nullopt, std::nullopt},
        {4, false, 0, 1.5f, 2.5f, true, 2.0f, 1.5f, 2.5f},
        {4, true, 3.0f, 1.5f, 2.5f, false, 3.0f, 1.5f, 2.5f},
        {4, true, 0, 0, 2.5f, false, 2.0f, std::nullopt, 2.5f},
    };
    for (const Case& c : cases)
    {
        MonsterRecord record;
        record.sizeClass = c.sizeClass;
        record.hasPetSize = c.petSize;
        record.effectSize3d = c.effectSize;
        record.particleEffectSize = c.particleSize;
        record.effectHeight3d = c.height;
        const EffectScale scale = EffectScaleOf(record, c.force);
        EXPECT_FLOAT_EQ(scale.scale, c.scale) << int(c.sizeClass);
        EXPECT_EQ(scale.quadScale, c.quad) << int(c.sizeClass);
        EXPECT_EQ(scale.meshHeight, c.mesh) << int(c.sizeClass);
    }

    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    testing::ScriptedWorldSession session;
    SocialRequestSettings social;
    WorldRoutingContext context{session, *state, social, 77, 0};
    for (const WorldPacket& packet : realm::ActorWorldScene(77, 2, false, 15.0f, 0.0f, 15.0f))
        RouteWorldPacket(packet, context);
    std::uint16_t type = 0;
    {
        std::lock_guard lock(state->mutex);
        // The type is read from the scene and not written down here, so the definition below
        // belongs to whatever monster 7001 is.
        type = state->nearbyEntities.entities.at({kEntityMonster, 7001u}).type;
    }
    // Definitions are indexed by type, so the list needs type + 1 entries for the last one to be
    // the monster's.
    auto definitions = std::make_shared<std::vector<MonsterRecord>>(type + 1u);
    (*definitions)[type].sizeClass = 7; // 2.5
    (*definitions)[type].particleEffectSize = 0.8f;
    WorldActors actors;
    actors.setMonsterDefinitions(definitions);
    actors.tick(*state, 0.1f, 1000, [](float, float) { return 0.0f; });
    EffectAnchorSources sources;
    sources.state = state.get();
    sources.actors = &actors;
    const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(sources, 7001u | kMonsterOwnerBit);
    ASSERT_TRUE(anchor.has_value());
    EXPECT_FLOAT_EQ(anchor->scale, 2.5f);
    EXPECT_EQ(anchor->quadScale, 0.8f); // a monster's anchor always takes the sizes it has
    // The definition's height was left alone, and a size of 0 means not given, so the anchor
    // carries none.
    EXPECT_EQ(anchor->meshHeight, std::nullopt);
    EXPECT_FALSE(anchor->allowLoop);
}

// Four pieces keep their grade and the fifth changes, so each change of glow comes from slot 4
// alone.
TEST(WorldEffectsTest, TheOwnCharacterGlowsWithTheGradesOfItsArmour)
{
    WorldEffectsFixture f;
    for (const char16_t* name : {u"Effect\\Armor_Enchant_F_S.EFT", u"Effect\\Armor_Enchant_F_SS.EFT"})
        f.files.files[name] = GroupLibrary({SteadyDefinition(4, 1, true)});
    f.effects->reset();
    // Puts on a piece with the given craft code. The old code is cleared first, and the new one is
    // copied without its closing zero, so it must fit into the item's code field.
    const auto wear = [&f](std::size_t slot, const char* code)
    {
        InventoryItem& item = f.state.inventory.groups[0][slot];
        item.type = 16;
        item.occupied = true;
        item.craftCode = {};
        std::copy_n(code, std::strlen(code), item.craftCode.begin());
    };
    for (std::size_t slot = 0; slot < 4; ++slot)
        wear(slot, "DEMOARMOURGRADE00070");
    wear(4, "DEMOARMOURGRADE00064");
    f.effects->updateArmorEnchantGlow(f.sources, true);
    EXPECT_EQ(f.effects->ownArmorTier(), 2);
    EXPECT_TRUE(f.effects->system()->isWearing(101, 303));
    wear(4, "DEMOARMOURGRADE00071");
    f.effects->updateArmorEnchantGlow(f.sources, true);
    // A change of tier takes the old glow off as well as putting the new one on; both are looping
    // effects and would otherwise burn together.
    EXPECT_FALSE(f.effects->system()->isWearing(101, 303));
    EXPECT_TRUE(f.effects->system()->isWearing(101, 304));
    // The item's type and code stay in the slot. An empty slot must be judged by occupied alone,
    // or the piece would go on counting.
    f.state.inventory.groups[0][4].occupied = false; // taken off: grade 0
    f.effects->updateArmorEnchantGlow(f.sources, true);
    EXPECT_TRUE(f.effects->system()->isWearing(101, 303));
}

// The aura is worked out anew from the state on each call, so the bearers follow who has it, who
// sits and who is dead. A missing file is the one thing remembered for good.
TEST(WorldEffectsTest, TheRunicAuraFollowsItsWearersAndAFailedFileTurnsItOff)
{
    WorldEffectsFixture f;
    f.files.files[std::u16string(kRunicAuraFile)] = GroupLibrary({SteadyDefinition(4, 1, true)});
    f.effects->reset();
    f.state.ownGroundAura = 1001;
    NearbyPlayer wearer;
    wearer.id = 9001;
    wearer.x = 12;
    wearer.groundAura = 1001;
    f.state.nearbyCharacters.characters[9001] = wearer;
    // A copy of the wearer with the aura cleared, so the aura field alone decides between the two.
    NearbyPlayer plain = wearer;
    plain.id = 9002;
    plain.groundAura = 0;
    f.state.nearbyCharacters.characters[9002] = plain;
    f.effects->updateRunicGroundAura(f.sources);
    EXPECT_EQ(f.effects->runicAuraBearers(), (std::set<std::uint32_t>{101, 9001}));
    EXPECT_TRUE(f.effects->system()->isWearing(9001, kRunicAuraKey));
    EXPECT_FALSE(f.effects->system()->isWearing(9002, kRunicAuraKey));

    // An emote the server answered, which stays recorded after it played, leaves the own aura.
    f.state.ownMotion = 116;
    // The revision is raised as a server's answer would do, so the motion counts as new and the
    // check is not passed merely because nothing changed.
    ++f.state.ownMotionRevision;
    f.effects->updateRunicGroundAura(f.sources);
    EXPECT_TRUE(f.effects->system()->isWearing(101, kRunicAuraKey));

    // Sitting down takes the own aura away, a wearer that dies loses its aura; a new map
    // empties the bearers and the aura comes back on the next frame.
    f.state.ownSitState = 1;
    // Raised together with the sit state, as a fresh change; an aura that looked at the motion
    // alone would miss it.
    ++f.state.ownSitRevision;
    f.state.nearbyCharacters.characters[9001].dead = true;
    f.effects->updateRunicGroundAura(f.sources);
    EXPECT_TRUE(f.effects->runicAuraBearers().empty());
    EXPECT_FALSE(f.effects->system()->isWearing(101, kRunicAuraKey));
    f.state.ownSitState = 0;
    // Only the own character is checked after this: 9001 is still dead in the state and has no
    // claim to its aura.
    f.effects->reset();
    f.effects->updateRunicGroundAura(f.sources);
    EXPECT_TRUE(f.effects->system()->isWearing(101, kRunicAuraKey));

    WorldEffectsFixture missing; // no aura file: off, and never asked for again
    missing.effects->reset();
    missing.state.ownGroundAura = 1001;
    missing.effects->updateRunicGroundAura(missing.sources);
    missing.effects->updateRunicGroundAura(missing.sources);
    EXPECT_TRUE(missing.effects->runicAuraBearers().empty());
    // Two updates and one request: a failed load is noted, so the file is not looked for again on
    // every frame.
    EXPECT_EQ(missing.files.loads[std::u16string(kRunicAuraFile)], 1);
}

// The skin replaces the effect's key with a variant's, so the start and the end of an effect must
// go through the same mapping to meet.
TEST(WorldEffectsTest, AStartedSkillEffectWearsItsCastersSkinUntilItEnds)
{
    WorldEffectsFixture f;
    f.effects->reset();
    f.state.ownSkillSkin = 2002;
    StartedSkillEffect cast;
    cast.type = 0;
    cast.effect = 12;
    cast.caster = 101;
    cast.target = 101;
    cast.owner = 101;
    f.effects->playSkillEffects({cast}, f.sources);
    // Skin 2002 is variant 2, so effect 12 is worn under the variant's key and not under 12
    // itself.
    EXPECT_TRUE(f.effects->system()->isWearing(101, SkillSkinVariantKey(12, 2)));
    EXPECT_FALSE(f.effects->system()->isWearing(101, 12));
    EXPECT_EQ(f.effects->skinnedEffects(), 1u);

    // The ending cue names plain effect 12, as the starting one did. The variant must be found
    // from the caster's skin again, or the skinned effect would be left on.
    StartedSkillEffect ended = cast;
    ended.type = 3;
    f.effects->playSkillEffects({ended}, f.sources);
    EXPECT_FALSE(f.effects->system()->isWearing(101, SkillSkinVariantKey(12, 2)));

    // The skin is still set in the state; the option alone brings the plain effect back.
    f.effects->setSkillSkinOptions(false, 2); // the player turned its own skins off
    f.effects->playSkillEffects({cast}, f.sources);
    EXPECT_TRUE(f.effects->system()->isWearing(101, 12));
}

// A preview goes straight to the own character without a skill cue, and its return value tells
// whether anything was played.
TEST(WorldEffectsTest, ASkillSkinPreviewPlaysEffect37InTheSkinsTintOnTheOwnCharacter)
{
    WorldEffectsFixture f;
    f.files.files[u"Effect\\IN_mc_yellow.EFT"] = GroupLibrary({SteadyDefinition(2, 1)});
    f.effects->reset();
    EXPECT_TRUE(f.effects->previewSkillSkin(2003, f.sources));
    // Skin 2003 gives variant 3 of effect 37, worn at once.
    EXPECT_TRUE(f.effects->system()->isWearing(101, SkillSkinVariantKey(37, 3)));
    EXPECT_FALSE(f.effects->previewSkillSkin(1500, f.sources)); // not a skill skin
    WorldEffectsFixture away;
    // Without a state there is no own character to carry the effect, so the preview reports false.
    away.sources.state = nullptr;
    away.effects->reset();
    EXPECT_FALSE(away.effects->previewSkillSkin(2001, away.sources));
}

// The radius is measured from the cue's target, not from the caster, and the target itself is
// among those hit.
TEST(WorldEffectsTest, AnAreaCuePlaysOnceAtEveryCharacterOfAnotherFactionInsideItsRadius)
{
    WorldEffectsFixture f;
    f.effects->reset();
    f.sources.ownFaction = 0;
    // Puts all of them at the same z, so the distance between two is simply the difference of
    // their x.
    const auto place = [&f](std::uint32_t id, std::uint8_t faction, float x)
    {
        NearbyPlayer player;
        player.id = id;
        player.faction = faction;
        player.x = x;
        player.z = 10;
        f.state.nearbyCharacters.characters[id] = player;
    };
    place(9001, 1, 20); // the target
    place(9002, 1, 23); // 3 units from it
    place(9003, 0, 21); // the caster's own faction
    place(9004, 1, 26); // 6 units away
    StartedSkillEffect area;
    area.type = 2;
    area.effect = 12;
    // The radius. From the target at 20, player 9002 at 23 is inside and 9004 at 26 is outside;
    // 9003 at 21 is near enough but of the caster's faction.
    area.param = 5.0f;
    area.caster = 101;
    area.target = 9001;
    area.owner = 9001;
    f.effects->playSkillEffects({area}, f.sources);
    // Placed where each stood (drawn 0.9 below the anchor, as a character's effects are), not
    // worn: a character that walks on leaves it behind.
    f.state.nearbyCharacters.characters[9002].x = 40;
    // Positions are gathered after 9002 was moved to 40, so finding it at 23 shows that the place
    // was fixed when the cue played.
    std::vector<std::array<float, 3>> placed;
    for (const OneShotEffect& shot : f.effects->system()->oneShots())
        if (shot.effectId == 12)
            placed.push_back(shot.instance.position);
    EXPECT_EQ(placed, (std::vector<std::array<float, 3>>{{20, -0.9f, 10}, {23, -0.9f, 10}}));
    // The caster is in the list as well: an area cue attaches to nobody, neither those it hit nor
    // the one who cast it.
    for (const std::uint32_t owner : {9001u, 9002u, 9003u, 9004u, 101u})
        EXPECT_FALSE(f.effects->system()->isWearing(owner, 12)) << owner;
}

} // namespace
} // namespace native
