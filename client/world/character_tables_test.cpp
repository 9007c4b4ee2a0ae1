/*
 * Checks the table readers by writing sample tables to bytes and reading them back. Each kind has
 * a sample for the fixture writer and the records expected from it; the cooked twin is written
 * from those records and must read the same, so a sample and its records have to change together.
 * The damage tests alter one thing in a good sample and compare the error text, where an empty
 * text means that nothing was thrown. Several of them patch fixed byte positions and so depend on
 * the file layout.
 */
#include "client/world/character_tables.h"
#include "client/world/world_test_support.h"
#include "tools/cooked/cooked_character_twins.h"
#include "tools/fixtures/character_writers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace native
{
namespace
{

using world_test::ErrorText;
using TableBytes = std::vector<std::uint8_t>;

// ---- ALT -------------------------------------------------------------------------------------

std::vector<fixtures::ActionEntry> SampleActions()
{
    // The four entries cover a held action, an unused number, a loop and a continuation.
    // "walk.ANI" tries the letter case, and 1e8f is a large scalar that must still be accepted.
    return {{"stand.ani", 0, 0, 1.5f, -2.0f}, {}, {"walk.ANI", 1, 3, 0, 0}, {"hit.ani", 2, 0, 0, 1e8f}};
}

std::vector<CharacterActionEntry> SampleActionRecords()
{
    // The empty record in second place is needed: without it the later actions would move down one
    // number.
    return {{"stand.ani", 0, 0, 1.5f, -2.0f}, {}, {"walk.ANI", 1, 3, 0, 0}, {"hit.ani", 2, 0, 0, 1e8f}};
}

TEST(CharacterActionTable, ReadsEveryEntryAndItsCookedTwinAlike)
{
    // Each stored name takes a 4-byte length and its letters with a closing zero, so "stand.ani"
    // counts 10. The whole file comes to 7 + 38 + 4 + 37 + 36 = 122 bytes.
    const TableBytes file = fixtures::WriteActionTable(SampleActions());
    EXPECT_EQ(ReadActionTable(file), SampleActionRecords());
    EXPECT_EQ(ReadActionTable(cooked_writer::WriteCookedActionTwin(SampleActionRecords())), SampleActionRecords());
    // An unused action number is only its empty name field: 3 + 4 + (4 + 10 + 24) + 4 + ...
    EXPECT_EQ(file.size(), 7u + (4 + 10 + 24) + 4 + (4 + 9 + 24) + (4 + 8 + 24));
    // Bytes after the last entry are ignored.
    TableBytes longer = file;
    // The reader stops after the four counted entries. The part tables treat the same extra byte
    // as an error.
    longer.push_back(1);
    EXPECT_EQ(ReadActionTable(longer).size(), 4u);
}

TEST(CharacterActionTable, DamagedTablesNameTheirFault)
{
    // Each call starts from a fresh sample, so one change cannot hide behind an earlier one.
    const auto damaged = [](auto change) {
        std::vector<fixtures::ActionEntry> entries = SampleActions();
        change(entries);
        return ErrorText([&] { ReadActionTable(fixtures::WriteActionTable(entries)); });
    };
    EXPECT_EQ(damaged([](auto& e) { e[0].scalar0 = std::numeric_limits<float>::quiet_NaN(); }),
              "Nonfinite or excessive character asset scalar");
    // The sample's 1e8f is read without complaint, so this value just past it, with a minus sign,
    // shows that the limit applies to the magnitude.
    EXPECT_EQ(damaged([](auto& e) { e[3].scalar1 = -1.01e8f; }), "Nonfinite or excessive character asset scalar");
    EXPECT_EQ(damaged([](auto& e) { e[2].name = "a:b.ani"; }), "Character reference must be a safe basename");
    // 4097 is one over kMaxCharacterActions. The added entries are empty but still written with 4
    // bytes each, so the limit is broken and not the file's extent. rfind with position 0 matches
    // only at the start, which leaves the rest of the message open.
    EXPECT_EQ(damaged([](auto& e) { e.resize(4097); }).rfind("Invalid character asset count/extent at byte 3: count=4097, limit=4096, width=4", 0), 0u);
    TableBytes file = fixtures::WriteActionTable(SampleActions());
    // The missing byte belongs to the last entry's 8 skipped bytes, so skipping has to notice the
    // end of the file as reading does.
    EXPECT_EQ(ErrorText([&] { ReadActionTable(TableBytes(file.begin(), file.end() - 1)); }), "Truncated character asset");
    EXPECT_EQ(ErrorText([&] { ReadActionTable(TableBytes(file.begin(), file.begin() + 2)); }), "Truncated character asset");
    file[2] = '2';
    EXPECT_EQ(ErrorText([&] { ReadActionTable(file); }), "Unsupported character table signature");
}

TEST(CharacterActionTable, SelectsOnlyPlayableActions)
{
    // Both forms run through the same checks, so a cooked table must give the same records and
    // error texts as an original one.
    for (const TableBytes& file : {fixtures::WriteActionTable(SampleActions()),
                                   cooked_writer::WriteCookedActionTwin(SampleActionRecords())})
    {
        EXPECT_EQ(SelectCharacterAction(file, 2), SampleActionRecords()[2]); // ".ANI" in capitals, next 3 inside
        EXPECT_EQ(SelectCharacterAction(file, 3).name, "hit.ani");
        // The table holds actions 0 to 3, so 4 is the first number outside.
        EXPECT_EQ(ErrorText([&] { SelectCharacterAction(file, 4); }), "Character action outside ALT table");
        EXPECT_EQ(ErrorText([&] { SelectCharacterAction(file, 1); }),
                  "Selected character action has no original ANI reference");
    }
    // An empty error marks an entry that must be selected without failing.
    struct Case
    {
        fixtures::ActionEntry entry;
        std::string error;
    };
    const Case cases[] = {
        {{"hit.txt", 0, 0, 0, 0}, "Selected character action has no original ANI reference"},
        {{".ani", 0, 0, 0, 0}, "Selected character action has no original ANI reference"},
        {{"hit.ani", 2, 2, 0, 0}, "Unsupported ALT completion metadata: action 0, mode 2, next 2"},
        {{"hit.ani", 3, 0, 0, 0}, "Unsupported ALT completion metadata: action 0, mode 3, next 0"},
        {{"hit.ani", 1, 2, 0, 0}, ""}, // a loop does not look at the next action
        {{"hit.ani", 2, 1, 0, 0}, ""},
    };
    for (const Case& c : cases)
    {
        // The second entry makes the table two long: a continuation to action 1 is then inside and
        // one to action 2 is just outside.
        const TableBytes file = fixtures::WriteActionTable({c.entry, {"b.ani", 0, 0, 0, 0}});
        EXPECT_EQ(ErrorText([&] { SelectCharacterAction(file, 0); }), c.error) << c.entry.name;
    }
    // The count decides before any entry is read: a table cut short after its count still
    // answers an action beyond it as outside.
    const TableBytes cut{'A', 'L', '3', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ErrorText([&] { SelectCharacterAction(cut, 2); }), "Character action outside ALT table");
}

// ---- ITM -------------------------------------------------------------------------------------

fixtures::PartTable SampleItemTable()
{
    // The entries cover one with a swing colour, one that refers to no mesh or texture, and one
    // that uses the last mesh index.
    fixtures::PartTable table;
    table.meshNames = {"sword.3DO", "shield.3DO"};
    table.textureNames = {"sword.dds"};
    table.entries = {{0, 0, 7, 0xFFFFFFFFu, fixtures::SwingColour{0xAB332211u, 0.1f, 0.9f}},
                     {-1, -1, 0, 12, std::nullopt},
                     {1, 0, 2, 0, std::nullopt}};
    return table;
}

ModelEntryTable SampleItemRecords()
{
    ModelEntryTable table;
    table.meshNames = {"sword.3DO", "shield.3DO"};
    table.textureNames = {"sword.dds"};
    // The mode 7 is read as 7.0f, the value 0xFFFFFFFF as -1, and the colour 0xAB332211 as
    // 0x00112233. The last two entries leave out the colour fields, which must then equal those of
    // a record read without a colour.
    table.entries = {{0, 0, 7.0f, -1, 0x00112233u, 0.1f, 0.9f, 1}, {-1, -1, 0.0f, 12}, {1, 0, 2.0f, 0}};
    return table;
}

TEST(ItemPartTable, ReadsAllThreeFormsAndTheCookedTwinAlike)
{
    const TableBytes plain = fixtures::WriteItemPartTable(SampleItemTable());
    const TableBytes it2 = fixtures::WriteItemPartTable(SampleItemTable(), fixtures::ItemTableForm::It2);
    const TableBytes panda = fixtures::WriteItemPartTable(SampleItemTable(), fixtures::ItemTableForm::PandaIt2);
    // Three entries bring three skip blocks: 3072 more bytes here, and 5 + 4608 = 4613 for the
    // panda form with its prefix.
    EXPECT_EQ(it2.size(), plain.size() + 3 * 1024);
    EXPECT_EQ(panda.size(), plain.size() + 5 + 3 * 1536);
    for (const TableBytes& file : {plain, it2, panda, cooked_writer::WriteCookedPartTableTwin(SampleItemRecords(), true)})
    {
        EXPECT_EQ(ReadItemPartTable(file), SampleItemRecords());
    }
    // A cooked body-part table is no item table.
    EXPECT_NE(ErrorText([&] { ReadItemPartTable(cooked_writer::WriteCookedPartTableTwin(SampleItemRecords(), false)); }), "");
}

TEST(ItemPartTable, DamagedTablesNameTheirFault)
{
    // The form is a parameter, so a fault can also be tried behind the skip blocks of the longer
    // forms.
    const auto damaged = [](auto change, fixtures::ItemTableForm form = fixtures::ItemTableForm::Plain) {
        fixtures::PartTable table = SampleItemTable();
        change(table);
        return ErrorText([&] { ReadItemPartTable(fixtures::WriteItemPartTable(table, form)); });
    };
    // -2 is the first index below the allowed -1. The message gives each index with the size of
    // its name list, here two meshes and one texture.
    EXPECT_EQ(damaged([](auto& t) { t.entries[1].mesh = -2; }), "Unsupported ITM entry 1: mesh -2/2, texture -1/1");
    // Naming entry 2 with the right numbers also shows that the 1536-byte blocks of entries 0 and
    // 1 were passed exactly.
    EXPECT_EQ(damaged([](auto& t) { t.entries[2].texture = 1; }, fixtures::ItemTableForm::PandaIt2),
              "Unsupported ITM entry 2: mesh 1/2, texture 1/1");
    // Only entry 0 has a swing colour, so the bad scalar has to go there.
    EXPECT_EQ(damaged([](auto& t) { t.entries[0].swing->end = std::numeric_limits<float>::infinity(); }),
              "Nonfinite or excessive character asset scalar");
    EXPECT_EQ(damaged([](auto& t) { t.meshNames[0] = ".."; }), "Character reference must be a safe basename");
    // The hex escape ends at the dot, so the name holds the single control byte 0x7F, which the
    // strict name reading refuses.
    EXPECT_EQ(damaged([](auto& t) { t.textureNames[0] = "sword\x7F.dds"; }),
              "Invalid character asset reference encoding/termination");
    // One entry more than kMaxPartTableEntries allows.
    EXPECT_EQ(damaged([](auto& t) { t.entries.resize(100001); }).rfind("Invalid character asset count/extent", 0), 0u);

    const TableBytes file = fixtures::WriteItemPartTable(SampleItemTable(), fixtures::ItemTableForm::It2);
    TableBytes longer = file;
    longer.push_back(0);
    EXPECT_EQ(ErrorText([&] { ReadItemPartTable(longer); }), "Unsupported trailing character asset bytes");
    // The cut falls inside the last entry's 1024-byte skip block, which must be present in full
    // although its contents are not used.
    EXPECT_EQ(ErrorText([&] { ReadItemPartTable(TableBytes(file.begin(), file.end() - 1)); }), "Truncated character asset");
    TableBytes wrong = fixtures::WriteItemPartTable(SampleItemTable());
    // "ITX" matches neither IT2 form, so it is tried as plain ITM and fails there.
    wrong[2] = 'X';
    EXPECT_EQ(ErrorText([&] { ReadItemPartTable(wrong); }), "Unsupported character table signature");
    EXPECT_EQ(ErrorText([&] { ReadItemPartTable(TableBytes{'I', 'T'}); }), "Truncated character asset");
}

// ---- MLT -------------------------------------------------------------------------------------

TEST(ModelPartTable, ReadsEntriesWithoutPartValuesOrColours)
{
    fixtures::PartTable table;
    table.meshNames = {"upper.3DC"};
    table.textureNames = {"upper.dds", "upper2.dds"};
    // The mode 2 is the highest one accepted. The zero in the value place has no counterpart in an
    // MLT entry, so the expected records hold -1.
    table.entries = {{0, 1, 2, 0, std::nullopt}, {-1, -1, 0, 0, std::nullopt}};
    ModelEntryTable expected;
    expected.meshNames = table.meshNames;
    expected.textureNames = table.textureNames;
    expected.entries = {{0, 1, 2.0f, -1}, {-1, -1, 0.0f, -1}};
    EXPECT_EQ(ReadModelPartTable(fixtures::WriteModelPartTable(table)), expected);
    EXPECT_EQ(ReadModelPartTable(cooked_writer::WriteCookedPartTableTwin(expected, false)), expected);

    // The table is captured by reference but copied before the change, so the expected records and
    // the later cases still see the good one.
    const auto damaged = [&](auto change) {
        fixtures::PartTable copy = table;
        change(copy);
        return ErrorText([&] { ReadModelPartTable(fixtures::WriteModelPartTable(copy)); });
    };
    // The next three faults share one text, so changing a single field at a time is what shows
    // that each check works: a mode above 2, a mesh index equal to the count, and an index below
    // -1.
    EXPECT_EQ(damaged([](auto& t) { t.entries[0].alphaMode = 3; }), "Unsupported MLT reference or alpha mode");
    EXPECT_EQ(damaged([](auto& t) { t.entries[1].mesh = 1; }), "Unsupported MLT reference or alpha mode");
    EXPECT_EQ(damaged([](auto& t) { t.entries[1].texture = -2; }), "Unsupported MLT reference or alpha mode");
    TableBytes longer = fixtures::WriteModelPartTable(table);
    longer.push_back(0);
    EXPECT_EQ(ErrorText([&] { ReadModelPartTable(longer); }), "Unsupported trailing character asset bytes");
    // The extra byte is still there, but the signature is checked first and its error wins.
    longer[0] = 'X';
    EXPECT_EQ(ErrorText([&] { ReadModelPartTable(longer); }), "Unsupported character table signature");
}

// ---- MON -------------------------------------------------------------------------------------

fixtures::CatalogRecord SampleCatalogRecord()
{
    fixtures::CatalogRecord record;
    record.skipped = {1, 2, 3};
    record.kind = 4;
    // "bad/name.ani" has a path separator, the last sound a control byte and the second part's
    // mesh a colon. All three must read as empty instead of failing the catalog, while "LOAD"
    // stays as a name without an extension.
    record.clips = {"walk.ani", "run.ani", "LOAD", "", "bad/name.ani", "", "idle.ani", "", ""};
    record.sounds = {"roar.wav", "", "", "", "", "", "", "x\x01"};
    record.extraReference = "extra.txt";
    record.parts = {{"body.3DC", "body.dds"}, {"c:head.3DC", "head.dds"}};
    record.nameHeight = 1.75f;
    record.events = {{1, -2}, {3, 4}};
    return record;
}

MonsterModelRecord SampleCatalogRecordRead(bool extra)
{
    MonsterModelRecord record;
    record.kind = 4;
    record.clips = {"walk.ani", "run.ani", "LOAD", "", "", "", "idle.ani", "", ""};
    record.sounds = {"roar.wav", "", "", "", "", "", "", ""};
    if (extra)
        record.overrideText = "extra.txt";
    record.parts = {{"body.3DC", "body.dds"}, {"", "head.dds"}};
    // The reader keeps the height's raw bits as an integer, so 1.75f is expected as 0x3FE00000 and
    // not as 1.
    record.value = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(1.75f));
    record.events = {{1, -2}, {3, 4}};
    return record;
}

TEST(ModelCatalog, ReadsEverySignatureAndReadsBadNamesAsEmpty)
{
    for (const std::string signature : {"MO2", "MO3", "MO4"})
    {
        const bool extra = signature != "MO2";
        // Two equal records are used because the second reads correctly only if the first ended at
        // exactly the right byte.
        const std::vector<MonsterModelRecord> expected(2, SampleCatalogRecordRead(extra));
        TableBytes file = fixtures::WriteModelCatalog({SampleCatalogRecord(), SampleCatalogRecord()}, signature);
        file.push_back(0xEE); // ignored
        EXPECT_EQ(ReadModelCatalog(file), expected) << signature;
        EXPECT_EQ(ReadModelCatalog(cooked_writer::WriteCookedCatalogTwin(expected)), expected) << signature;
    }
}

TEST(ModelCatalog, DamagedCatalogsNameTheirFault)
{
    const auto damaged = [](auto change) {
        fixtures::CatalogRecord record = SampleCatalogRecord();
        change(record);
        return ErrorText([&] { ReadModelCatalog(fixtures::WriteModelCatalog({record})); });
    };
    EXPECT_EQ(damaged([](auto& r) { r.parts.resize(11); }).rfind("Invalid character asset count/extent", 0), 0u);
    // Eleven parts are one over kMaxCatalogParts, and the width 8 is the two name lengths that
    // even an empty part has.
    EXPECT_NE(damaged([](auto& r) { r.parts.resize(11); }).find("limit=10, width=8"), std::string::npos);
    // A skipped block longer than the file names its length field.
    TableBytes file = fixtures::WriteModelCatalog({SampleCatalogRecord()});
    // Byte 7 follows the 3-byte signature and the 4-byte record count, so it is the length of the
    // first record's skipped block.
    world_test::PutU32(file, 7, 0x7FFFFFFF);
    EXPECT_EQ(ErrorText([&] { ReadModelCatalog(file); }).rfind("Invalid character asset count/extent at byte 7: count=2147483647, limit=4294967295, width=1", 0), 0u);
    file = fixtures::WriteModelCatalog({SampleCatalogRecord()});
    // The events come last: two of 8 bytes need 16 and only 15 are left, so the count is refused
    // before any event is read and the error is not "Truncated character asset".
    EXPECT_EQ(ErrorText([&] { ReadModelCatalog(TableBytes(file.begin(), file.end() - 1)); }).rfind("Invalid character asset count/extent", 0), 0u);
    world_test::PutU32(file, 3, 1000); // more records than 85 bytes each can hold
    EXPECT_EQ(ErrorText([&] { ReadModelCatalog(file); }).rfind("Invalid character asset count/extent at byte 3: count=1000, limit=4294967295, width=85", 0), 0u);
    // The record count is still the damaged one, yet the signature error is expected, since the
    // signature is checked before the count is read.
    file[2] = '5';
    EXPECT_EQ(ErrorText([&] { ReadModelCatalog(file); }), "Unsupported character table signature");
}

} // namespace
} // namespace native
