/*
 * Builds effect tables in memory, serialises them with the cooked writer and checks what the three
 * effect readers make of the bytes. Each section starts from builders that return a valid table,
 * so a test only states what it changes. The success tests compare decoded records with literal
 * values. The refusal tests run a table of damaged inputs, made by editing the table or by having
 * the writer leave out named fields, and compare the whole error text. An emptied list and an
 * omitted one are different inputs: an empty key list is accepted, an absent one is refused.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_effects.h"
#include "client/data/cooked/cooked_effects_generated.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

namespace native
{
namespace
{

using cooked_writer::CookedAssetWriteOptions;
using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::StoredName;
using testing_support::StoredVecField;
using testing_support::WithoutFields;

// ---- Effect libraries --------------------------------------------------------------------

// A record whose every scalar holds its slot number (plus a half for the floats), so that a
// member filled from the wrong slot shows.
std::unique_ptr<cooked::EffectRecordT> Record()
{
    // Callers may edit the returned record freely, since each call makes a new one. Adding a slot
    // means giving it a value no other slot holds, or a swap of two slots could go unseen.
    auto r = std::make_unique<cooked::EffectRecordT>();
    r->vectorA = StoredVecField(0.0f, 0.1f, 0.2f);
    r->scalar01 = 1;
    r->scalar02 = 2.5f;
    // The explicit length of 6 keeps the trailing NUL as part of the name. Built from the plain
    // literal, the view would stop at 5 bytes and the test could not tell whether the reader cuts
    // names at a NUL.
    r->name = Bytes(std::string_view("spark\0", 6));
    r->colorKeys = {cooked::ColorKey(1, 0.5f, 0.25f, 1, 0), cooked::ColorKey(0, 0, 0, 0, 2)};
    r->scalar05 = 5;
    r->scalar06 = 6.5f;
    r->scalar07 = 7.5f;
    r->scalar08 = 8;
    r->scalar09 = 9;
    r->scalar10 = 10;
    r->scalar11 = 11;
    r->scalar12 = 12.5f;
    // Stored unsigned, read back signed: 0xFFFFFFFF must come out as -1. The reader also insists
    // on exactly three flags, which the refusal cases rely on.
    r->randomizeVelocity = {1, 0, 0xFFFFFFFF};
    r->scalar14 = 14;
    r->vectorC = StoredVecField(15.0f, 15.1f, 15.2f);
    r->velocityKeys = {cooked::VelocityKey(3, 4)};
    r->scalar17 = 17.5f;
    r->scalar18 = 18;
    // The second id has its top bit set and reads back as -2, so a conversion that clamps or
    // rejects large unsigned values would show.
    r->textureIds = {4, 0xFFFFFFFE};
    r->scalar20 = 20.5f;
    r->scalar21 = 21.5f;
    r->vectorD = StoredVecField(22.0f, 22.1f, 22.2f);
    r->scalar23 = 23;
    r->scalar24 = 24;
    r->scalar25 = 25.5f;
    r->sizeKeys = {cooked::SizeKey(0.5f, 1.5f, 3)};
    r->vectorE = StoredVecField(27.0f, 27.1f, 27.2f);
    // Two values is the accepted length; a third is refused. 0x80000000 is the bit pattern of the
    // lowest 32-bit integer, the edge of the signed conversion.
    r->renderFields = {28, 0x80000000};
    r->scalar29 = 29;
    r->scalar30 = 30;
    r->vectorF = StoredVecField(31.0f, 31.1f, 31.2f);
    r->scalar32 = 32;
    r->scalar33 = 33;
    r->scalar34 = 34.5f;
    r->scalar35 = 35;
    r->scalar36 = 36;
    r->scalar37 = 37;
    // vectorB sits at slot 38, after vectorF at 31, so the letters do not follow slot order. The
    // numbers inside each vector give its slot: 38.0, 38.1, 38.2 for slot 38.
    r->vectorB = StoredVecField(38.0f, 38.1f, 38.2f);
    // A NaN shows that the float is carried over by its bits. It also makes the finished emitter
    // unequal to itself, which the comparing test has to work around.
    r->scalar39 = std::numeric_limits<float>::quiet_NaN();
    return r;
}

// Valid as it stands, with one record and one sequence. The refusal cases depend on that: any
// error they see must come from their own change. The signature is a parameter because EF2 is
// accepted as well as EF3.
cooked::CookedEffectT Effect(std::string_view signature = "EF3")
{
    cooked::CookedEffectT effect;
    effect.signature = Bytes(signature);
    effect.nameListA.push_back(StoredName("ring.3de"));
    effect.nameListB.push_back(StoredName("glow.dds"));
    // An empty name must keep its place in the list, because dropping it would shift the position
    // of any name after it.
    effect.nameListB.push_back(StoredName(""));
    effect.records.push_back(Record());
    auto sequence = std::make_unique<cooked::EffectSequenceT>();
    sequence->name = Bytes("burst");
    // The second entry has a negative first value, which must survive as -1 instead of being
    // refused or turned into a large unsigned number.
    sequence->entries = {cooked::SequenceEntry(0, 0.25f), cooked::SequenceEntry(-1, 0)};
    effect.sequences.push_back(std::move(sequence));
    return effect;
}

TEST(CookedEffectTest, FillsTheEmitterDefinitionFromEverySlot)
{
    const EffectLibrary library = ReadCookedEffect(cooked_writer::WriteCookedEffect(Effect()));
    EXPECT_EQ(library.signature, "EF3");
    EXPECT_EQ(library.meshNames, std::vector<std::string>{"ring.3de"});
    EXPECT_EQ(library.textureNames, (std::vector<std::string>{"glow.dds", ""}));
    EXPECT_TRUE(library.meshes.empty());
    ASSERT_EQ(library.sequences.size(), 1u);
    EXPECT_EQ(library.sequences[0], (EffectSequence{"burst", {{0, 0.25f}, {-1, 0.0f}}}));

    // Starts from a default definition, so a member not set below is expected to keep its default
    // after reading.
    EmitterDefinition expected;
    expected.name = std::string("spark\0", 6);
    expected.randomizeVelocity = {1, 0, -1};
    expected.emitForever = 23;
    expected.intParam1 = 8;
    expected.motionMode = 9;
    expected.intParam2 = 5;
    expected.loop = 32;
    expected.meshIndex = 33;
    expected.meshEnabled = 37;
    expected.textureFrameTime = 6.5f;
    expected.emitRateEnd = 20.5f;
    expected.lifetimeEnd = 12.5f;
    expected.emitRateStart = 2.5f;
    expected.lifetimeStart = 7.5f;
    expected.emitDuration = 25.5f;
    expected.angularSpeed = 17.5f;
    expected.floatParam1 = 0.0f; // the NaN of slot 39, compared by its bits below
    // The vectors are matched by the slot in their whole part: 0 is vectorA, 38 is vectorB, 15 is
    // vectorC, 22 is vectorD, 27 is vectorE and 31 is vectorF.
    expected.spawnExtent = {0.0f, 0.1f, 0.2f};
    expected.acceleration = {38.0f, 38.1f, 38.2f};
    expected.spawnOffset = {15.0f, 15.1f, 15.2f};
    expected.velocityStart = {22.0f, 22.1f, 22.2f};
    expected.velocityEnd = {27.0f, 27.1f, 27.2f};
    expected.orientationMode = 35;
    expected.accelerationEnabled = 18;
    expected.attractorEnabled = 36;
    expected.attractor = {31.0f, 31.1f, 31.2f};
    expected.attractorStrength = 34.5f;
    expected.randomizeSpin = 11;
    expected.spinEnabled = 10;
    expected.spin = 21.5f;
    expected.spinAxis = 24;
    expected.renderFields = {28, std::numeric_limits<std::int32_t>::min()};
    expected.colorKeys = {{1, 0.5f, 0.25f, 1, 0}, {0, 0, 0, 0, 2}};
    expected.velocityKeys = {{3, 4}};
    expected.sizeKeys = {{0.5f, 1.5f, 3}};
    expected.intParam3 = 30;
    expected.angleAxis = 14;
    expected.angleMin = 1;
    expected.angleMax = 29;
    expected.textureIds = {4, -2};
    // Must be an ASSERT: the next line indexes the list, which would be out of bounds if the
    // reader returned no emitter.
    ASSERT_EQ(library.emitters.size(), 1u);
    // A copy, because the library is const and the NaN has to be replaced before the comparison.
    EmitterDefinition emitter = library.emitters[0];
    // NaN never equals NaN, so an ordinary float comparison would fail even on a perfect copy.
    // Comparing the 32-bit patterns works and also catches a changed payload.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(emitter.floatParam1),
              std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    // Matches the 0.0 put into the expected definition, so that the whole-record comparison below
    // is not defeated by the NaN already checked.
    emitter.floatParam1 = 0.0f;
    EXPECT_EQ(emitter, expected);
}

// Separates two kinds of nothing. A scalar left out of the file reads 0, while a list that is
// present but empty gives an empty list and no error.
TEST(CookedEffectTest, AbsentScalarsAndEmptyListsReadAsNothing)
{
    // Using EF2 here covers the second accepted signature along with the empty lists.
    cooked::CookedEffectT effect = Effect("EF2");
    effect.records[0]->colorKeys.clear();
    effect.records[0]->textureIds.clear();
    effect.sequences[0]->entries.clear();
    // meshIndex is -1 in a fresh definition, yet an absent cooked value reads 0.
    const EffectLibrary library = ReadCookedEffect(cooked_writer::WriteCookedEffect(
        effect, WithoutFields({"EffectRecord.scalar33", "EffectRecord.scalar01"})));
    ASSERT_EQ(library.emitters.size(), 1u);
    EXPECT_EQ(library.signature, "EF2");
    // The record was built with scalar33 = 33, so 0 shows both that the writer left the field out
    // and that the reader overwrote the default of -1.
    EXPECT_EQ(library.emitters[0].meshIndex, 0);
    EXPECT_EQ(library.emitters[0].angleMin, 0);
    EXPECT_TRUE(library.emitters[0].colorKeys.empty());
    EXPECT_TRUE(library.emitters[0].textureIds.empty());
    EXPECT_TRUE(library.sequences[0].entries.empty());

    // The lists are still stored, only with no elements, so this must read as an empty library.
    // Leaving the same lists out is an error.
    cooked::CookedEffectT none = Effect();
    none.records.clear();
    none.sequences.clear();
    const EffectLibrary empty = ReadCookedEffect(cooked_writer::WriteCookedEffect(none));
    EXPECT_TRUE(empty.emitters.empty());
    EXPECT_TRUE(empty.sequences.empty());
}

TEST(CookedEffectTest, RefusesMalformedEffects)
{
    // Applies one edit to the only record of a new effect. Each row therefore owns its table, and
    // one row's damage cannot reach another.
    const auto withRecord = [](auto change)
    {
        cooked::CookedEffectT effect = Effect();
        change(*effect.records[0]);
        return effect;
    };
    // Some rows break two things at once and expect the error of just one, which fixes the order
    // of the reader's checks. In "no colour keys" the velocity keys are missing too, yet the
    // colour error must come first. Reordering the reads in the reader changes these texts.
    const struct
    {
        const char* name;
        cooked::CookedEffectT effect;
        CookedAssetWriteOptions fields;
        const char* text;
    } cases[] = {
        {"signature EF4", Effect("EF4"), {}, "NTBL effect signature"},
        {"four-byte signature", Effect("EFT "), {}, "NTBL effect signature"},
        {"no signature", Effect(), WithoutFields({"CookedEffect.signature"}), "NTBL effect signature"},
        {"no mesh names", Effect(), WithoutFields({"CookedEffect.nameListA"}), "NTBL names missing"},
        {"no texture names", Effect(), WithoutFields({"CookedEffect.nameListB"}), "NTBL names missing"},
        {"no records", Effect(), WithoutFields({"CookedEffect.records"}), "NTBL effect records missing"},
        // The velocity flags are checked before any vector is looked at.
        {"two velocity flags", withRecord([](auto& r) { r.randomizeVelocity.pop_back(); }),
         WithoutFields({"EffectRecord.vectorA"}), "NTBL randomize velocity has the wrong length"},
        {"no velocity flags", Effect(), WithoutFields({"EffectRecord.randomizeVelocity"}),
         "NTBL randomize velocity has the wrong length"},
        {"no attractor", withRecord([](auto& r) { r.vectorF.reset(); }), {}, "NTBL vector missing"},
        {"no acceleration", withRecord([](auto& r) { r.vectorB.reset(); }),
         WithoutFields({"EffectRecord.renderFields"}), "NTBL vector missing"},
        {"three render fields", withRecord([](auto& r) { r.renderFields.push_back(0); }),
         WithoutFields({"EffectRecord.colorKeys"}), "NTBL EF3 render fields has the wrong length"},
        {"no colour keys", Effect(), WithoutFields({"EffectRecord.colorKeys", "EffectRecord.velocityKeys"}),
         "NTBL color keys missing"},
        {"no velocity keys", Effect(), WithoutFields({"EffectRecord.velocityKeys", "EffectRecord.sizeKeys"}),
         "NTBL velocity keys missing"},
        {"no size keys", Effect(), WithoutFields({"EffectRecord.sizeKeys", "EffectRecord.textureIds"}),
         "NTBL size keys missing"},
        {"no texture ids", Effect(), WithoutFields({"EffectRecord.textureIds"}), "NTBL texture ids missing"},
        // The records are read before the sequences are looked at.
        {"no sequences", Effect(), WithoutFields({"CookedEffect.sequences"}), "NTBL sequences missing"},
        {"no sequences and bad record", Effect(),
         WithoutFields({"CookedEffect.sequences", "EffectRecord.textureIds"}), "NTBL texture ids missing"},
        {"no sequence entries", Effect(), WithoutFields({"EffectSequence.entries"}),
         "NTBL sequence entries missing"},
    };
    for (const auto& c : cases)
    {
        // Written outside the ErrorText call, so an error raised by the writer cannot pass for the
        // reader's refusal.
        const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedEffect(c.effect, c.fields);
        // The row name is added to a failure because every row fails at this same line.
        EXPECT_EQ(ErrorText([&] { ReadCookedEffect(bytes); }), c.text) << c.name;
    }
}

// ---- Effect-group sets -------------------------------------------------------------------

std::unique_ptr<cooked::EffectGroupEmitterT> GroupEmitter(std::size_t textureUnits = 4)
{
    // The numbered values are stored as raw 32-bit words. Floats go in by their bits, 2.5f through
    // bit_cast, and the reader must undo that for the right members; treating such a word as an
    // integer would give a huge number.
    auto e = std::make_unique<cooked::EffectGroupEmitterT>();
    e->value01 = 1;
    e->value02 = std::bit_cast<std::uint32_t>(2.5f);
    e->value03 = 3;
    e->value04 = 4;
    // The two's-complement pattern of -5, which the reader must return as a signed value.
    e->value05 = 0xFFFFFFFB;
    e->value06 = std::bit_cast<std::uint32_t>(6.5f);
    e->texture.assign(textureUnits, u'x');
    // Writing element 0 of an empty vector is undefined, so a request for no texture units skips
    // it.
    if (textureUnits > 0)
    {
        // A unit outside ASCII shows that the texture name stays 16-bit text and is not narrowed
        // to bytes.
        e->texture[0] = 0x00E9;
    }
    e->colour = {10, 20, 30};
    e->origin = StoredVecField(1.0f, 2.0f, 3.0f);
    e->value07 = std::bit_cast<std::uint32_t>(7.5f);
    e->value08 = 8;
    e->value09 = 9;
    e->value10 = std::bit_cast<std::uint32_t>(10.5f);
    e->value11 = std::bit_cast<std::uint32_t>(11.5f);
    e->value12 = std::bit_cast<std::uint32_t>(-12.5f);
    e->value13 = 13;
    return e;
}

std::unique_ptr<cooked::EffectGroupT> Group(std::uint32_t slot, std::uint32_t index, std::size_t emitters = 1)
{
    // Slot and index are separate arguments so that a test can make them disagree, which the
    // reader refuses. Ten emitters is the largest accepted number; asking for more builds a group
    // meant to fail.
    auto group = std::make_unique<cooked::EffectGroupT>();
    group->slot = slot;
    group->index = index;
    for (std::size_t i = 0; i < emitters; ++i)
    {
        group->emitters.push_back(GroupEmitter());
    }
    return group;
}

cooked::CookedEffectGroupSetT GroupSet()
{
    cooked::CookedEffectGroupSetT set;
    set.value1 = 6;
    // Deliberately not the number of groups added below, which is 2. The reader must pass on the
    // stored number and not count the groups.
    set.value2 = 3;
    set.timestamp = {2024, 5, 6, 7, 8, 0xFFFF};
    // Other tests reach into this first group and edit its emitter 0 or 1, so it must stay first
    // and keep two emitters.
    set.groups.push_back(Group(5, 5, 2));
    // 999 is the last of the 1000 slots, so the valid set already covers the upper edge.
    set.groups.push_back(Group(999, 999));
    return set;
}

// Groups are placed by number, not by position in the file: the two stored groups land in slots 5
// and 999, and the slots checked around them stay unmarked and empty.
TEST(CookedEffectGroupSetTest, PutsEachGroupInItsSlot)
{
    const EffectGroupSet set = ReadCookedEffectGroupSet(cooked_writer::WriteCookedEffectGroupSet(GroupSet()));
    EXPECT_EQ(set.version, 6u);
    EXPECT_EQ(set.groupCount, 3);
    EXPECT_EQ(set.timestamp, (std::array<std::uint16_t, 6>{2024, 5, 6, 7, 8, 0xFFFF}));
    // The slot list has its full length even with only two groups stored. The ASSERT also guards
    // the fixed indexes used below.
    ASSERT_EQ(set.slots.size(), 1000u);
    EXPECT_FALSE(set.slots[0].present);
    EXPECT_TRUE(set.slots[999].present);
    EXPECT_EQ(set.slots[999].groupNumber, 999);
    EXPECT_FALSE(set.slots[4].present);
    EXPECT_TRUE(set.slots[4].emitters.empty());

    const EffectGroupSlot& slot = set.slots[5];
    EXPECT_TRUE(slot.present);
    EXPECT_EQ(slot.groupNumber, 5);
    ASSERT_EQ(slot.emitters.size(), 2u);
    EffectGroupEmitter expected;
    expected.kind = 1;
    expected.floatA = 2.5f;
    expected.intA = 3;
    expected.intB = 4;
    expected.intC = -5;
    expected.floatB = 6.5f;
    expected.texture = std::u16string(u"\u00E9xxx");
    expected.color = {10, 20, 30};
    expected.origin = {1.0f, 2.0f, 3.0f};
    expected.floatC = 7.5f;
    expected.intD = 8;
    expected.flag = 9;
    expected.floatD = 10.5f;
    expected.floatE = 11.5f;
    expected.floatF = -12.5f;
    expected.intE = 13;
    // Compares the second emitter, so a reader that filled only the first would fail.
    EXPECT_EQ(slot.emitters[1], expected);

    // A group that stores neither its slot nor its index lands in slot 0.
    cooked::CookedEffectGroupSetT bare = GroupSet();
    bare.groups.clear();
    // Slot 3 is chosen to be told apart from the result: the group must appear in slot 0 and slot
    // 3 must stay empty, which proves that the two numbers were really left out.
    bare.groups.push_back(Group(3, 3));
    const EffectGroupSet first = ReadCookedEffectGroupSet(cooked_writer::WriteCookedEffectGroupSet(
        bare, WithoutFields({"EffectGroup.index", "EffectGroup.slot"})));
    EXPECT_TRUE(first.slots[0].present);
    EXPECT_EQ(first.slots[0].emitters.size(), 1u);
    EXPECT_FALSE(first.slots[3].present);
}

TEST(CookedEffectGroupSetTest, AcceptsTheLimits)
{
    // Sits exactly on the accepted side of two limits: 10 emitters in a group and 127 texture
    // units. The refusal cases use 11 and 128, so the pair pins each limit from both sides.
    cooked::CookedEffectGroupSetT table = GroupSet();
    table.groups.push_back(Group(7, 7, 10));
    table.groups[0]->emitters[0] = GroupEmitter(127);
    const EffectGroupSet set = ReadCookedEffectGroupSet(cooked_writer::WriteCookedEffectGroupSet(table));
    EXPECT_EQ(set.slots[7].emitters.size(), 10u);
    EXPECT_EQ(set.slots[5].emitters[0].texture.size(), 127u);
}

TEST(CookedEffectGroupSetTest, RefusesMalformedSets)
{
    // Adds to the valid set, which already holds slots 5 and 999. That is why adding Group(5, 5)
    // makes a duplicate.
    const auto withGroup = [](std::unique_ptr<cooked::EffectGroupT> group)
    {
        cooked::CookedEffectGroupSetT set = GroupSet();
        set.groups.push_back(std::move(group));
        return set;
    };
    const auto withTimestamp = [](std::vector<std::uint16_t> values)
    {
        cooked::CookedEffectGroupSetT set = GroupSet();
        set.timestamp = std::move(values);
        return set;
    };
    // Edits the second emitter of the first group, so a good emitter is read before the bad one.
    const auto withEmitter = [](auto change)
    {
        cooked::CookedEffectGroupSetT set = GroupSet();
        change(*set.groups[0]->emitters[1]);
        return set;
    };
    // A taken slot, an index unlike the slot and a slot past 999 share one error text, so only the
    // row name tells them apart. The timestamp rows also expect one text for too few values, too
    // many and none.
    const struct
    {
        const char* name;
        cooked::CookedEffectGroupSetT set;
        CookedAssetWriteOptions fields;
        const char* text;
    } cases[] = {
        {"slot taken twice", withGroup(Group(5, 5)), {}, "NTBL Keff group is not in its own slot"},
        {"index differs from slot", withGroup(Group(6, 4)), {}, "NTBL Keff group is not in its own slot"},
        {"slot 1000", withGroup(Group(1000, 1000)), {}, "NTBL Keff group is not in its own slot"},
        {"eleven emitters", withGroup(Group(8, 8, 11)), {}, "NTBL Keff group has more than 10 emitters"},
        // All eleven emitters are read before the count is looked at.
        {"eleven emitters, last bad",
         [&]
         {
             // Only the eleventh emitter is damaged, losing one of its three colour bytes. The
             // colour error wins over the emitter-count error only if the reader gets as far as
             // that emitter.
             cooked::CookedEffectGroupSetT set = withGroup(Group(8, 8, 11));
             set.groups.back()->emitters.back()->colour.pop_back();
             return set;
         }(),
         {},
         "NTBL Keff color has the wrong length"},
        {"texture of 128 units",
         withEmitter([](auto& e) { e = *GroupEmitter(128); }),
         {},
         "NTBL Keff texture name overruns its 128-character buffer"},
        {"five timestamp values",
         withTimestamp({1, 2, 3, 4, 5}),
         {},
         "NTBL Keff timestamp has the wrong length"},
        {"seven timestamp values",
         withTimestamp({1, 2, 3, 4, 5, 6, 7}),
         {},
         "NTBL Keff timestamp has the wrong length"},
        {"no timestamp", GroupSet(), WithoutFields({"CookedEffectGroupSet.timestamp"}),
         "NTBL Keff timestamp has the wrong length"},
        {"no groups", GroupSet(), WithoutFields({"CookedEffectGroupSet.groups"}), "NTBL Keff groups missing"},
        {"no emitters", GroupSet(), WithoutFields({"EffectGroup.emitters"}), "NTBL Keff emitters missing"},
        {"no texture", GroupSet(), WithoutFields({"EffectGroupEmitter.texture"}),
         "NTBL Keff texture missing"},
        {"two colour bytes",
         withEmitter([](auto& e) { e.colour.pop_back(); }),
         {},
         "NTBL Keff color has the wrong length"},
        {"no colour", GroupSet(), WithoutFields({"EffectGroupEmitter.colour"}),
         "NTBL Keff color has the wrong length"},
        {"no origin", withEmitter([](auto& e) { e.origin.reset(); }), {}, "NTBL Keff origin missing"},
    };
    for (const auto& c : cases)
    {
        // The same split as in the effect library loop: write first, then let only the reader run
        // under ErrorText.
        const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedEffectGroupSet(c.set, c.fields);
        EXPECT_EQ(ErrorText([&] { ReadCookedEffectGroupSet(bytes); }), c.text) << c.name;
    }
}

// ---- Effect meshes -----------------------------------------------------------------------

cooked::CookedEffectMeshT CookedEffectsMesh()
{
    // The three vertices set the rules for the rest of the mesh: face indexes must stay in 0 to 2,
    // and each frame needs three vertices. Changing their number means changing the frames too.
    cooked::CookedEffectMeshT mesh;
    mesh.name = Bytes("blade");
    mesh.vertices = {cooked::EffectMeshVertex(0, 1, 2, 0xAABBCCDD, 0.5f, 0.25f),
                     cooked::EffectMeshVertex(3, 4, 5, 7, 1, 1), cooked::EffectMeshVertex(6, 7, 8, 0, 0, 1)};
    // The second face is the first one reversed, so a reader that sorted or rewound the indexes
    // would be noticed.
    mesh.faces = {cooked::EffectFace(0, 1, 2), cooked::EffectFace(2, 1, 0)};
    mesh.value = 200;
    for (const std::int32_t time : {0, 100})
    {
        auto frame = std::make_unique<cooked::EffectMeshFrameT>();
        frame->value = time;
        for (int i = 0; i < 3; ++i)
        {
            // Every frame vertex gets its own numbers. For time 100 and i = 2, f is 102, which
            // gives 102, 102.5 and -102; the success test expects exactly that vertex.
            const float f = static_cast<float>(time + i);
            frame->vertices.emplace_back(f, f + 0.5f, -f, 0.25f, 0.75f);
        }
        mesh.frames.push_back(std::move(frame));
    }
    return mesh;
}

TEST(CookedEffectMeshTest, CopiesVerticesFacesAndFrames)
{
    const EffectMesh mesh = ReadCookedEffectMesh(cooked_writer::WriteCookedEffectMesh(CookedEffectsMesh()));
    EXPECT_EQ(mesh.name, "blade");
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[0], (EffectMeshVertex{0, 1, 2, 0xAABBCCDD, 0.5f, 0.25f}));
    EXPECT_EQ(mesh.faces, (std::vector<std::array<std::uint16_t, 3>>{{0, 1, 2}, {2, 1, 0}}));
    // The mesh's own stored value, not the time of the last frame, which is 100.
    EXPECT_EQ(mesh.duration, 200);
    ASSERT_EQ(mesh.frames.size(), 2u);
    EXPECT_EQ(mesh.frames[1].time, 100);
    ASSERT_EQ(mesh.frames[1].vertices.size(), 3u);
    EXPECT_EQ(mesh.frames[1].vertices[2], (EffectMeshFrameVertex{102, 102.5f, -102, 0.25f, 0.75f}));
}

TEST(CookedEffectMeshTest, RefusesMalformedMeshes)
{
    // Hands the whole mesh to the edit, unlike the helpers above that pick out one record, because
    // these cases damage faces, frames and frame vertices.
    const auto changed = [](auto change)
    {
        cooked::CookedEffectMeshT mesh = CookedEffectsMesh();
        change(mesh);
        return mesh;
    };
    // With three vertices, index 3 is the smallest one out of range, so the first row catches a
    // check that is off by one. An empty frame list and an absent one are both refused, but with
    // different texts.
    const struct
    {
        const char* name;
        cooked::CookedEffectMeshT mesh;
        CookedAssetWriteOptions fields;
        const char* text;
    } cases[] = {
        {"face index equal to the vertex count",
         changed([](auto& m) { m.faces[1] = cooked::EffectFace(0, 3, 1); }),
         {},
         "NTBL 3DE face index outside the vertex list"},
        {"empty frame list", changed([](auto& m) { m.frames.clear(); }), {}, "NTBL 3DE has no frame"},
        {"frame short of a vertex",
         changed([](auto& m) { m.frames[1]->vertices.pop_back(); }),
         {},
         "NTBL 3DE frame does not cover every vertex"},
        {"no vertices", CookedEffectsMesh(), WithoutFields({"CookedEffectMesh.vertices"}), "NTBL 3DE vertices missing"},
        {"no faces", CookedEffectsMesh(), WithoutFields({"CookedEffectMesh.faces"}), "NTBL 3DE faces missing"},
        {"no frames", CookedEffectsMesh(), WithoutFields({"CookedEffectMesh.frames"}), "NTBL 3DE frames missing"},
        {"no frame vertices", CookedEffectsMesh(), WithoutFields({"EffectMeshFrame.vertices"}),
         "NTBL 3DE frame vertices missing"},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedEffectMesh(c.mesh, c.fields);
        EXPECT_EQ(ErrorText([&] { ReadCookedEffectMesh(bytes); }), c.text) << c.name;
    }
}

} // namespace
} // namespace native
