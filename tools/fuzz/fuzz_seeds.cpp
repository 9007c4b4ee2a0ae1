// Seed inputs for every fuzz target, written by the fixture writers, in each target's input
// framing (see the target's comment). Dictionaries list each format's magic words.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_actors_generated.h"
#include "client/settings/character_option_state.h"
#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_emblems_zones_generated.h"
#include "client/data/cooked/cooked_items_generated.h"
#include "client/data/cooked/cooked_messages_generated.h"
#include "client/data/cooked/cooked_npc_quests_generated.h"
#include "client/data/cooked/cooked_skills_generated.h"
#include "client/data/cooked/cooked_small_tables_generated.h"
#include "client/data/release_signature.h"
#include "client/net/frames.h"
#include "client/net/login_handshake.h"
#include "client/net/login_network.h"
#include "client/net/login_session.h"
#include "tools/cooked/cooked_writer.h"
#include "tools/fixtures/archive_writer.h"
#include "tools/fixtures/install_writer.h"
#include "tools/fixtures/kdata_writer.h"
#include "tools/fixtures/original_table_writers.h"
#include "tools/fixtures/pack_writer.h"
#include "tools/fixtures/table_text_writers.h"
#include "tools/fixtures/test_signing_key.h"
#include "tools/test_site/site_answers.h"
#include "tools/update_server/release_writer.h"
#include "platform/delta.h"

#include "launcher/window_placement.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>

namespace fuzz
{
namespace
{

namespace cw = native::cooked_writer;
namespace ck = native::cooked;

// Copies by length and adds no terminator. A literal passed directly ends at its first zero byte,
// while a std::string keeps the zeros inside it.
Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The framing of targets that read more than one kind of data: a selector byte, then the data. The
// meaning of the byte belongs to each target, so the numbers used by the builders below must stay
// in step with it.
Bytes Prefixed(std::uint8_t first, const Bytes& rest)
{
    Bytes out(rest.size() + 1);
    out[0] = first;
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

// Writes the low byte first whatever the host's byte order, so 0x0102 becomes 02 01 00 00. Bits
// above the 32nd are dropped.
void AppendU32(Bytes& out, std::size_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Each unit goes out low byte first, so U+AC00 becomes 00 AC. Nothing is checked, which lets a
// lone surrogate through as GameTextSeeds wants.
Bytes Utf16Bytes(std::u16string_view text)
{
    Bytes out;
    for (char16_t unit : text)
    {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

// Takes the members by value and adds the two keys that all the JSON seeds share. The members must
// be an object, since the library throws when a key is set on an array. Strings must be valid
// UTF-8 because dump() throws on anything else by default.
Bytes Json(const std::string& format, nlohmann::json members)
{
    members["format"] = format;
    members["version"] = 1;
    return Text(members.dump());
}

// Nine seeds: for each of the three pack formats, one put together from the image's parts and two
// that hold the same sealed file under different selectors.
std::vector<Bytes> PackSeeds()
{
    // The assets cover a repeated byte of 3000, a name in mixed case and a file with no bytes and
    // no group.
    const std::vector<fixtures::PackAsset> assets = {
        {"tex\\a.dds", Text("texture a"), std::nullopt, "tex"},
        {"models\\Hero.3DC", Bytes(3000, 0x5A), std::nullopt, "models"},
        {"ui\\bar.tga", Text("bar"), std::nullopt, "ui"},
        {"empty.bin", {}, std::nullopt, ""},
    };
    std::vector<Bytes> seeds;
    for (int format : {1, 2, 3})
    {
        fixtures::PackOptions options;
        options.format = format;
        for (std::size_t i = 0; i < options.namingKey.size(); ++i)
        {
            // Byte 0 is 0x3C and byte 1 is 0x3C ^ 0x0B = 0x37. The formula has to give the same
            // key as the target's, or the names in these packs would be keyed differently from
            // what the target expects.
            options.namingKey[i] = static_cast<std::uint8_t>(0x3C ^ (i * 11)); // the target's key
        }
        const fixtures::PackImage image = fixtures::BuildPackImage(assets, options);
        // Selector 3 takes the parts unsealed: header, index size, index, data. The size in the
        // middle is what lets a reader tell where the index ends and the data begins.
        Bytes sealed(image.header.begin(), image.header.end());
        AppendU32(sealed, image.index.size());
        sealed.insert(sealed.end(), image.index.begin(), image.index.end());
        sealed.insert(sealed.end(), image.data.begin(), image.data.end());
        seeds.push_back(Prefixed(3, sealed));
        // The same sealed bytes go out under selectors 2 and 0, so both ways of reading start from
        // a whole pack.
        seeds.push_back(Prefixed(2, fixtures::SealPack(image, nullptr)));
        seeds.push_back(Prefixed(0, fixtures::SealPack(image, nullptr)));
    }
    return seeds;
}

// Builds one folder tree in both offset layouts. Each seed is the index size, the index and then
// the payload, so one input can carry the two files of a pair.
std::vector<Bytes> ArchiveSeeds()
{
    fixtures::ArchiveFolder root;
    root.files = {{"top.txt", Text("top")}};
    // A second Icon.dds with other contents sits in A/B beside the one in Interface, so the tree
    // holds two files that only their folders tell apart.
    fixtures::ArchiveFolder b{"B", {{"c.txt", Text("c")}, {"Icon.dds", Text("other icon")}}, {}};
    root.children = {{"Interface", {{"Icon.dds", Text("icon")}, {"empty.bin", {}}}, {}}, {"A", {}, {b}}};
    std::vector<Bytes> seeds;
    for (auto layout : {fixtures::ArchiveLayout::LongOffsets, fixtures::ArchiveLayout::ShortOffsets})
    {
        const fixtures::ArchivePairImage pair = fixtures::BuildArchivePair(root, layout);
        Bytes seed;
        AppendU32(seed, pair.index.size());
        seed.insert(seed.end(), pair.index.begin(), pair.index.end());
        seed.insert(seed.end(), pair.payload.begin(), pair.payload.end());
        seeds.push_back(seed);
    }
    return seeds;
}

// Eight names under six selectors give 48 seeds. Beside ordinary paths there are a step to the
// parent folder, a drive letter with a second colon, and doubled separators of both kinds.
std::vector<Bytes> AssetNameSeeds()
{
    std::vector<Bytes> seeds;
    for (std::u16string_view name :
         {u"tex\\a.dds", u"world\\login3.wld", u"..\\x", u"C:\\a:b", u"data\\i.cooked", u"ui\\bar.tga",
          u"archive\\000001.kvpak", u"a//b\\\\c"})
    {
        for (std::uint8_t which = 0; which < 6; ++which)
        {
            // Selector 1 takes one byte per character and the others take UTF-16. Copying each
            // unit into a char loses nothing only because all the names are ASCII, so a name
            // outside ASCII would need a real conversion here.
            seeds.push_back(
                Prefixed(which, which == 1 ? Text(std::string(name.begin(), name.end())) : Utf16Bytes(name)));
        }
    }
    return seeds;
}

// One seed of three fields: the body, the signature in hex and the public key in hex, with a zero
// byte between them. That works because hex text holds no zero byte and neither does this body.
std::vector<Bytes> SignatureSeeds()
{
    // One key object gives both the signature and the public key, so the seed verifies as a
    // matching pair.
    const fixtures::TestSigningKey key;
    const Bytes body = Text("release record body");
    Bytes seed = body;
    seed.push_back(0);
    const std::string signature = key.signBodyHex(body);
    seed.insert(seed.end(), signature.begin(), signature.end());
    seed.push_back(0);
    const std::string publicKey = key.publicKeyHex();
    seed.insert(seed.end(), publicKey.begin(), publicKey.end());
    return {seed};
}

// Tables with and without one default row per list: the verifier's and the reader's paths.
std::vector<Bytes> CookedSeeds(std::string_view target)
{
    // SeedsFor sends every name starting with "cooked_" here except cooked_json. A new cooked
    // target therefore needs a branch in this chain, or it ends up with no seeds.
    std::vector<Bytes> seeds;
    if (target == "cooked_container")
    {
        const Bytes payload(24, 0);
        seeds.push_back(cw::WrapCookedPayload("NTBL", "ITEM", payload));
        seeds.push_back(cw::WrapCookedPayload("NTBL", "ITEM", payload, {2, 3, 0}));
    }
    else if (target == "cooked_items")
    {
        ck::CookedItemsT table;
        seeds.push_back(cw::WriteCookedItems(table));
        table.items.push_back(std::make_unique<ck::CookedItemT>());
        seeds.push_back(cw::WriteCookedItems(table));
    }
    else if (target == "cooked_monsters")
    {
        ck::CookedMonstersT table;
        seeds.push_back(cw::WriteCookedMonsters(table));
        table.monsters.push_back(std::make_unique<ck::CookedMonsterT>());
        seeds.push_back(cw::WriteCookedMonsters(table));
    }
    else if (target == "cooked_npc_actors")
    {
        ck::CookedNpcActorsT table;
        seeds.push_back(cw::WriteCookedNpcActors(table));
        table.actors.push_back(std::make_unique<ck::CookedNpcActorT>());
        table.actors.back()->name = "npc";
        seeds.push_back(cw::WriteCookedNpcActors(table));
    }
    else if (target == "cooked_npc_quests")
    {
        ck::CookedNpcQuestsT table;
        seeds.push_back(cw::WriteCookedNpcQuests(table));
        table.text = {'h', 'i', 0};
        table.itemQuestLinks.push_back(std::make_unique<ck::CookedItemQuestLinkT>());
        table.quests.push_back(std::make_unique<ck::CookedQuestT>());
        table.npcs.push_back(std::make_unique<ck::CookedNpcT>());
        seeds.push_back(cw::WriteCookedNpcQuests(table));
    }
    else if (target == "cooked_skills")
    {
        ck::CookedSkillsT table;
        seeds.push_back(cw::WriteCookedSkills(table));
        // The player group gets one level and the group for npcSkills gets none, so readers meet
        // both a filled and an empty list of levels.
        auto group = std::make_unique<ck::CookedSkillGroupT>();
        group->levels.push_back(std::make_unique<ck::CookedSkillLevelT>());
        table.playerSkills.push_back(std::move(group));
        table.npcSkills.push_back(std::make_unique<ck::CookedSkillGroupT>());
        seeds.push_back(cw::WriteCookedSkills(table));
    }
    else if (target == "cooked_small_tables")
    {
        // The selector picks the table: 0 kill status, 1 nameplates, 2 products, 3 dual layer
        // parts, 4 sets, 5 guild house. The first five are written empty and then again with one
        // row. The guild house is written once, with four bytes.
        ck::CookedKillStatusT kill;
        seeds.push_back(Prefixed(0, cw::WriteCookedKillStatus(kill)));
        auto country = std::make_unique<ck::KillStatusCountryT>();
        country->levels.push_back(std::make_unique<ck::KillStatusLevelT>());
        country->levels.back()->bonuses = {1, 2, 3};
        kill.countries.push_back(std::move(country));
        seeds.push_back(Prefixed(0, cw::WriteCookedKillStatus(kill)));
        ck::CookedNameplatesT plates;
        seeds.push_back(Prefixed(1, cw::WriteCookedNameplates(plates)));
        plates.nameplates.push_back(std::make_unique<ck::CookedNameplateT>());
        plates.nameplates.back()->text = "plate";
        seeds.push_back(Prefixed(1, cw::WriteCookedNameplates(plates)));
        ck::CookedProductsT products;
        seeds.push_back(Prefixed(2, cw::WriteCookedProducts(products)));
        products.products.push_back(std::make_unique<ck::CookedProductT>());
        products.products.back()->code = {'A', 0};
        seeds.push_back(Prefixed(2, cw::WriteCookedProducts(products)));
        ck::CookedDualLayerPartsT parts;
        seeds.push_back(Prefixed(3, cw::WriteCookedDualLayerParts(parts)));
        parts.records.push_back(std::make_unique<ck::CookedDualLayerPartT>());
        parts.records.back()->parts = {1, 2};
        seeds.push_back(Prefixed(3, cw::WriteCookedDualLayerParts(parts)));
        ck::CookedSetsT sets;
        seeds.push_back(Prefixed(4, cw::WriteCookedSets(sets)));
        auto set = std::make_unique<ck::CookedSetT>();
        set->bonuses.push_back(std::make_unique<ck::CookedSetBonusT>());
        set->name = {'s', 0};
        sets.sets.push_back(std::move(set));
        seeds.push_back(Prefixed(4, cw::WriteCookedSets(sets)));
        ck::CookedGuildHouseT house;
        house.bytes = {1, 2, 3, 4};
        seeds.push_back(Prefixed(5, cw::WriteCookedGuildHouse(house)));
    }
    else if (target == "cooked_messages")
    {
        ck::CookedMessagesT table;
        seeds.push_back(cw::WriteCookedMessages(table));
        table.messages.push_back(std::make_unique<ck::CookedMessageT>());
        table.messages.back()->id = 7;
        table.messages.back()->text = "hello";
        seeds.push_back(cw::WriteCookedMessages(table));
    }
    else if (target == "cooked_emblems_zones")
    {
        // Selector 0 is the emblem table and 1 the tactics zones. The emblem count is stored
        // beside the list of names, so it is raised to 1 together with the one name added.
        ck::CookedEmblemsT emblems;
        seeds.push_back(Prefixed(0, cw::WriteCookedEmblems(emblems)));
        emblems.count = 1;
        emblems.names.push_back(std::make_unique<ck::CookedNameT>());
        emblems.names.back()->name = {'e', 0};
        seeds.push_back(Prefixed(0, cw::WriteCookedEmblems(emblems)));
        ck::CookedTacticsZonesT zones;
        seeds.push_back(Prefixed(1, cw::WriteCookedTacticsZones(zones)));
        zones.zones.push_back(std::make_unique<ck::CookedTacticsZoneT>());
        zones.zones.back()->corners.resize(4);
        seeds.push_back(Prefixed(1, cw::WriteCookedTacticsZones(zones)));
    }
    return seeds;
}

// One seed for each selector from 0 to 5. The first four hold rows or slots with the fields their
// format uses, and the last two use known formats with unusual contents.
std::vector<Bytes> CookedJsonSeeds()
{
    // The type of 3.5 stands where the neighbouring ids are whole numbers, so the reader has to
    // deal with a fraction there.
    const nlohmann::json chaotic = {
        {"id", 1},         {"type", 3.5},         {"typeId", 4},     {"background", "bg.tga"},
        {"list", "l.tga"}, {"success", "s"},      {"okButton", "o"}, {"closeButton", "c"},
        {"useMessage", 1}, {"successMessage", 2}, {"failMessage", 3}};
    nlohmann::json slots = nlohmann::json::array();
    // Sixty slots that differ from each other: slot 5 has bone 5 and rotations 5, 6 and 7. The
    // offsets mix a fraction, a negative and a whole number.
    for (int i = 0; i < 60; ++i)
    {
        slots.push_back({{"bone", i},
                         {"rotationX", i},
                         {"rotationY", i + 1},
                         {"rotationZ", i + 2},
                         {"upDown", 0.5},
                         {"frontBack", -1},
                         {"leftRight", 2}});
    }
    // The sixth seed tests number ranges. 4294967297 is 2^32 + 1 and would turn into 1 if it were
    // cut to 32 bits, and -1.5e300 fits no integer type. The fifth has a text where rows would be,
    // and the pet size row has a true among its numbers.
    return {
        Prefixed(0, Json("quillmere.chaoticsquare", {{"rows", {chaotic}}})),
        Prefixed(1, Json("quillmere.petsize", {{"rows",
                                                {{{"monsterId", 7},
                                                  {"dyeingSize", 2},
                                                  {"pointShopSize", 1.5},
                                                  {"particleEffectSize", true},
                                                  {"effectSize3d", -0.25},
                                                  {"effectHeight3d", 3}}}}})),
        Prefixed(2, Json("quillmere.itemaddoption",
                         {{"rows", {{{"type", 3}, {"typeId", 12}, {"criticalHitDamage", 40}}}}})),
        Prefixed(3, Json("quillmere.wingposition", {{"slots", slots}})),
        Prefixed(4, Json("quillmere.petsize", {{"text", "\xea\xb0\x80"}})),
        Prefixed(5, Json("quillmere.itemaddoption",
                         {{"rows", {{{"type", 4294967297LL}, {"typeId", -1.5e300}, {"name", "x"}}}}})),
    };
}

// The same sheet is changed step by step, so each seed keeps the changes made before it. The third
// still has the byte order mark, the CR LF line ends and the odd counts of the second.
std::vector<Bytes> ExcelSeeds()
{
    fixtures::SheetXml sheet;
    sheet.rows = {
        {{"ID"}, {"Name"}, {"Rate"}}, {{"1"}, {"first &amp; one"}, {"0.5"}}, {{"2"}, {"second"}, {"1e3", 5}}};
    std::vector<Bytes> seeds = {Prefixed(1, Text(fixtures::WriteSheetXml(sheet)))};
    sheet.byteOrderMark = true;
    sheet.lineEnd = "\r\n";
    // The stated counts do not fit the contents: nine rows for a sheet of three, and a column
    // count that is not a number. A reader that sized its storage from them would be caught out.
    sheet.rowCount = "9";
    sheet.columnCount = "x";
    seeds.push_back(Prefixed(1, Text(fixtures::WriteSheetXml(sheet))));
    // Without the prolog and the namespace less is left to recognise the sheet by. This seed goes
    // out under selector 2 instead of 1.
    sheet.prolog = false;
    sheet.excelNamespace = false;
    seeds.push_back(Prefixed(2, Text(fixtures::WriteSheetXml(sheet))));
    return seeds;
}

// Shared by the builders that need INI text. The line end is a parameter because files come with
// LF as well as CR LF.
Bytes Ini(const std::vector<fixtures::IniSection>& sections, const std::string& lineEnd = "\n")
{
    return Text(fixtures::WriteIniText(sections, lineEnd));
}

// One seed is INI text and the other JSON. No selector byte comes first, so the reader has to tell
// them apart by their contents.
std::vector<Bytes> PruSeeds()
{
    // The numbered keys agree with their counts: COUNT 3 goes with GROUP1 to GROUP3 in both
    // sections, and COUNT 1 with the keys ending in 1. The JSON has 22.9 and true where the INI
    // text has whole numbers, so it also tests number conversion.
    return {
        Ini({{"CALL_PRU_ITEM", {{"TYPE", "14"}, {"TYPEID", "22"}}},
             {"LEVEL_GROUP",
              {{"COUNT", "3"}, {"MAXLEVEL", "9"}, {"GROUP1", "11"}, {"GROUP2", "12"}, {"GROUP3", "13"}}},
             {"NEED_COUNT", {{"GROUP1", "101"}, {"GROUP2", "102"}, {"GROUP3", "103"}}},
             {"MATERIAL_LIST",
              {{"COUNT", "1"},
               {"WEAPON_START_TYPE1", "1"},
               {"WEAPON_START_TYPEID1", "2"},
               {"ARMOR_START_TYPE1", "3"},
               {"ARMOR_START_TYPEID1", "4"}}}}),
        Json("quillmere.pru",
             {{"itemType", 14},
              {"itemTypeId", 22.9},
              {"maxLevel", true},
              {"groups", {{{"level", 1}, {"need", 10}}}},
              {"materials",
               {{{"weaponType", 1}, {"weaponTypeId", 2}, {"armorType", 3}, {"armorTypeId", 4}}}}}),
    };
}

std::vector<Bytes> MapLayoutSeeds()
{
    // Fills the eight fields with numbers counting up from base, so no two fields of a region are
    // equal. Base 10 gives Country 10, MapNum 11 and so on up to ImgPos_y 17.
    const auto region = [](const std::string& name, int base) -> fixtures::IniSection
    {
        return {name,
                {{"Country", std::to_string(base)},
                 {"MapNum", std::to_string(base + 1)},
                 {"Click_left", std::to_string(base + 2)},
                 {"Click_top", std::to_string(base + 3)},
                 {"Click_right", std::to_string(base + 4)},
                 {"Click_bottom", std::to_string(base + 5)},
                 {"ImgPos_x", std::to_string(base + 6)},
                 {"ImgPos_y", std::to_string(base + 7)}}};
    };
    // The first layout names its second region "01" rather than "1", so a lookup by number meets a
    // leading zero. The second leaves most keys out and has a MapNum of -1, which shows what the
    // reader does with missing and negative values.
    return {
        Prefixed(0,
                 Ini({{"WorldMap", {{"count", "3"}}}, region("0", 10), region("01", 40), region("2", 20)})),
        Prefixed(1, Ini({{"WorldMap", {{"count", "2"}}},
                         {"0", {{"MapNum", "5"}, {"ImgPos_x", "6"}, {"ImgPos_y", "7"}}},
                         {"1", {{"MapNum", "-1"}}}},
                        "\r\n")),
    };
}

// Shared by the player_settings_toml and input_options seeds, so a change here alters both. The
// numbers are quoted strings, and one key is in single quotes because it contains a space.
const char* const kPlayerToml = "# Quillmere player settings\n"
                                "[VIDEO]\nGAMMA = \"3\"\nSHADOW = \"TRUE\"\n"
                                "[OPTION]\nKEY0 = \"30\"\n'KEY 1' = \"x\"\n"
                                "[LOGIN]\nID = \"player\"\n";

// Each seed is a 16-byte address field, a selector byte and then the settings text.
std::vector<Bytes> ClientTomlSeeds()
{
    const auto field = [](std::string_view address)
    {
        Bytes out(address.begin(), address.end());
        out.resize(16, 0);
        return out;
    };
    std::vector<Bytes> seeds;
    // The second seed has its section and key in lower case. The third goes out under selector 1
    // and leaves its values without quotes, which is INI style and not valid TOML.
    for (const auto& [address, which, text] : std::vector<std::tuple<std::string, std::uint8_t, std::string>>{
             {"127.0.0.1", 0,
              "[Network]\nLoginAddress = \"127.0.0.9\"\nAdmission = \"SessionTicket\"\n"
              "[Assets]\nPack = \"data.kvh\"\n"},
             {"10.1.2.3", 0, "[network]\nloginaddress = \"127.0.0.2\"\n"},
             {"127.0.0.1", 1,
              "[Network]\nLoginAddress=127.0.0.5\nAdmission=OriginalClient\n[Assets]\nPack=x\n"}})
    {
        Bytes seed = field(address);
        seed.push_back(which);
        seed.insert(seed.end(), text.begin(), text.end());
        seeds.push_back(seed);
    }
    return seeds;
}

// One seed per command line. The arguments are joined with a zero unit between them and none at
// the end, then written as UTF-16, low byte first.
std::vector<Bytes> CommandLineSeeds()
{
    // The lines cover switches with no value, whole and fractional numbers, an exponent form
    // (1e1), an address and file names.
    const std::vector<std::vector<std::u16string>> lines = {
        {u"--warp", u"--benchmark", u"--debug", u"--frames", u"100", u"--seconds", u"2.5"},
        {u"--probe-login", u"127.0.0.1", u"--report", u"r.json"},
        {u"--auto-login", u"3", u"--auto-server", u"1", u"--asset", u"world\\login3.wld"},
        {u"--perf-csv", u"new.csv", u"--perf-warmup", u"5", u"--perf-duration", u"1e1"},
        {u"--loading-preview", u"12", u"--server-preview"},
        {u"--help"},
    };
    std::vector<Bytes> seeds;
    for (const auto& line : lines)
    {
        std::u16string joined;
        for (const std::u16string& argument : line)
        {
            // The separator is added only once something has been written, so an empty first
            // argument would vanish from the seed. None of the lines above starts with one.
            if (!joined.empty())
            {
                joined.push_back(u'\0');
            }
            joined += argument;
        }
        seeds.push_back(Utf16Bytes(joined));
    }
    return seeds;
}

// Twenty seeds: each of the ten selectors gets one byte text and one UTF-16 text, including
// selectors meant for the other kind, so mismatched encodings are tried too.
std::vector<Bytes> GameTextSeeds()
{
    std::vector<Bytes> seeds;
    // In code page 949 the pairs B0 A1 and C7 D1 are Hangul syllables. The final 0x81 is a lead
    // byte with no second byte after it, so a decoder that reads in pairs must stop at the end.
    const Bytes cp949 = {0xB0, 0xA1, 'a', 0xC7, 0xD1, 0x81};
    // A three-byte character and a four-byte one. The second needs a surrogate pair when it is
    // turned into UTF-16, so the number of units and characters differ.
    const Bytes utf8 = Text("\xea\xb0\x80 text \xf0\x9f\x98\x80");
    for (std::uint8_t which = 0; which < 10; ++which)
    {
        // Selectors 1, 2 and 4 get the UTF-8 text and the other seven the code page bytes.
        seeds.push_back(Prefixed(which, which == 1 || which == 2 || which == 4 ? utf8 : cp949));
        // The text holds a high surrogate with no partner, and an accented e written both as one
        // character and as a letter with a combining mark.
        seeds.push_back(Prefixed(which, Utf16Bytes(u"\uac00b\xd800 \u00e9e\u0301")));
    }
    return seeds;
}

// Builds the frame with the client's own SendFrame, so the seeds follow its framing if that
// changes. Without a cipher argument the pointer is null, and FrameSeeds passes one for its sealed
// frames. Packet, further down, writes a different layout by hand.
Bytes Frame(std::uint16_t opcode, const Bytes& payload, native::LoginCipher* cipher = nullptr)
{
    native::WorldPacket packet;
    packet.opcode = opcode;
    packet.payload = payload;
    return native::SendFrame(packet, cipher);
}

std::vector<Bytes> FrameSeeds()
{
    std::vector<Bytes> seeds;
    // Two frames back to back, so the reader has to find where the first one ends before it can
    // read the second.
    const Bytes plain = [&]
    {
        Bytes out = Frame(0x1234, Text("payload"));
        const Bytes second = Frame(0xA201, Bytes(40, 1));
        out.insert(out.end(), second.begin(), second.end());
        return out;
    }();
    // The plain frames go out under even setup bytes and the sealed frame below under the odd
    // ones, 1 and 3.
    for (std::uint8_t setup : {0, 2, 0x20 | 2, 0xFC})
    {
        seeds.push_back(Prefixed(setup, plain));
    }
    std::array<std::uint8_t, 32> secret{};
    // Fills the secret with the bytes 1 to 32, a fixed pattern, so the cipher is set up the same
    // way on every run.
    std::iota(secret.begin(), secret.end(), 1);
    native::LoginCipherHandle cipher = native::MakeLoginCipher(secret);
    // Sealed once and used for both seeds, so they differ in nothing but the setup byte.
    const Bytes sealed = Frame(0x1234, Text("payload"), cipher.get());
    seeds.push_back(Prefixed(1, sealed));
    seeds.push_back(Prefixed(3, sealed));
    return seeds;
}

// Builds a greeting record whose fields look like an RSA public key, then sends it under both
// selectors, and once more with its first byte set to 0.
std::vector<Bytes> GreetingSeeds()
{
    native::LoginGreeting greeting{};
    greeting[0] = 1;
    greeting[1] = 64;
    greeting[2] = 128;
    // Bytes 0 and 2 of the exponent become 1, giving 01 00 01, which is the common RSA exponent
    // 65537.
    greeting[native::kGreetingExponentOffset] = 0x01;
    greeting[native::kGreetingExponentOffset + 2] = 0x01;
    for (std::size_t i = 0; i < native::kGreetingModulusSize; ++i)
    {
        // A pattern that fills the whole modulus without a long run of equal bytes: the first is
        // 0x9D and the second 0x9D + 31 = 0xBC.
        greeting[native::kGreetingModulusOffset + i] = static_cast<std::uint8_t>(0x9D + 31 * i);
    }
    // An RSA modulus is odd and uses its full width. Read low byte first, these two lines make
    // sure of both. The pattern above already gives 0x9D and, at byte 127, 0xFE, so they only
    // change something if the pattern does.
    greeting[native::kGreetingModulusOffset] |= 1;
    greeting[native::kGreetingModulusOffset + 127] |= 0x80;
    const Bytes record(greeting.begin(), greeting.end());
    Bytes modeZero = record;
    modeZero[0] = 0;
    return {Prefixed(1, record), Prefixed(0, record), Prefixed(1, modeZero)};
}

// Each seed is a flag byte, the length of a first stream as two bytes, then the first and the
// second stream, so one input can play two connections in turn.
std::vector<Bytes> LoginReplySeeds()
{
    // A zero first, then four bytes that read low byte first as 0x3039 = 12345, and another zero.
    // The resize below fills the other 48 bytes up to 54 with 0xAB.
    Bytes login = {0, 0x39, 0x30, 0, 0, 0};
    login.resize(54, 0xAB); // the ticket and the admission key
    // The first byte is the number of entries and has to match the loop below, which adds two.
    Bytes list = {2};
    for (std::uint8_t id : {1, 2})
    {
        Bytes entry = {id, static_cast<std::uint8_t>(id - 1), 10, 0, 100, 0};
        const std::string name = "Server " + std::to_string(id);
        entry.insert(entry.end(), name.begin(), name.end());
        // Entries have a fixed size, so the name is padded with zeros. Without the padding the
        // second entry would be read from the wrong place.
        entry.resize(native::kServerListEntrySize, 0);
        list.insert(list.end(), entry.begin(), entry.end());
    }
    // The first stream holds a login frame with a single byte, then the full login reply and the
    // server list, in the order they are appended here.
    Bytes first = Frame(native::kOpcodeLogin, {16});
    for (const Bytes& frame : {Frame(native::kOpcodeLogin, login), Frame(native::kOpcodeServerList, list)})
    {
        first.insert(first.end(), frame.begin(), frame.end());
    }
    // A zero byte and then the four bytes of the address 127.0.0.1. This is the only frame of the
    // second stream.
    const Bytes second = Frame(native::kOpcodeServerSelect, {0, 127, 0, 0, 1});
    std::vector<Bytes> seeds;
    for (std::uint8_t flags : {0, 1})
    {
        Bytes seed(3 + first.size() + second.size());
        seed[0] = flags;
        // The length is split low byte first. It covers the first stream only, and the second runs
        // to the end of the input.
        seed[1] = static_cast<std::uint8_t>(first.size() & 0xFF);
        seed[2] = static_cast<std::uint8_t>(first.size() >> 8);
        std::copy(first.begin(), first.end(), seed.begin() + 3);
        std::copy(second.begin(), second.end(), seed.begin() + 3 + static_cast<std::ptrdiff_t>(first.size()));
        seeds.push_back(seed);
    }
    // A login reply whose first byte is 3 instead of 0. This seed has no second stream.
    const Bytes refusal = Frame(native::kOpcodeLogin, {3, 0, 0, 0, 0, 9});
    Bytes refused(3 + refusal.size());
    // Only the low byte of the length is written. The flag and the high byte stay zero from the
    // vector's construction, which is right as long as the frame is shorter than 256 bytes.
    refused[1] = static_cast<std::uint8_t>(refusal.size());
    std::copy(refusal.begin(), refusal.end(), refused.begin() + 3);
    seeds.push_back(refused);
    return seeds;
}

// Two record bodies go out under selector 0 and two short texts under selector 1.
std::vector<Bytes> ReleaseRecordSeeds()
{
    const std::string_view object = "fuzz release object"; // the object every fuzzed install holds
    fixtures::ReleaseRecord record;
    record.assets.push_back(
        {"ui\\bar.tga", "sha256:" + std::string(64, 'a'), "texture@1", "asset-1", 1, "base"});
    // The digest and the size are worked out from the object's text, so the package always
    // describes the bytes the install holds. If the text changes here, the target's object has to
    // change with it.
    record.packages.push_back(
        {"base",
         {{"sha256:" + native::EncodeHexLower(native::Sha256Digest(std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(object.data()), object.size()))),
           object.size()}}});
    std::vector<Bytes> seeds = {Prefixed(0, Text(fixtures::ReleaseBodyText(record)))};
    // The second record requires the same contract that it provides, so the path that matches
    // requirements has something to match.
    record.provides.push_back("client.runtime@1.0");
    record.requirements = {"client.runtime@1.0"};
    seeds.push_back(Prefixed(0, Text(fixtures::ReleaseBodyText(record))));
    seeds.push_back(Prefixed(1, Text("-\n")));
    seeds.push_back(Prefixed(1, Text(std::string(64, '0'))));
    return seeds;
}

// Frames a payload as opcode and length, both low byte first, and then the bytes. Opcode 0x0109
// with two bytes starts 09 01 02 00. A payload above 65535 bytes would have its length cut to 16
// bits.
Bytes Packet(std::uint16_t opcode, const Bytes& payload)
{
    Bytes out = {static_cast<std::uint8_t>(opcode & 0xFF), static_cast<std::uint8_t>(opcode >> 8),
                 static_cast<std::uint8_t>(payload.size() & 0xFF),
                 static_cast<std::uint8_t>(payload.size() >> 8)};
    out.resize(4 + payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// Twenty seeds with one packet each, and a last one with all of them in a row.
std::vector<Bytes> WorldReplySeeds()
{
    // Counts up from a starting byte and wraps after 255, so neighbouring bytes differ and a field
    // read from the wrong offset gives another value.
    const auto filled = [](std::size_t size, std::uint8_t first)
    {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            bytes[i] = static_cast<std::uint8_t>(first + i);
        }
        return bytes;
    };
    std::vector<Bytes> seeds;
    Bytes all;
    for (const auto& [opcode, size] : std::vector<std::pair<std::uint16_t, std::size_t>>{{0x0101, 64},
                                                                                         {0x0109, 2},
                                                                                         {0x0119, 1},
                                                                                         {0x0102, 1},
                                                                                         {0x0103, 5},
                                                                                         {0x0105, 120},
                                                                                         {0x0301, 6},
                                                                                         {0x051C, 6},
                                                                                         {0x0108, 25},
                                                                                         {0x010A, 25},
                                                                                         {0x010B, 13},
                                                                                         {0x0A01, 8},
                                                                                         {0x0B02, 30},
                                                                                         {0x2401, 8},
                                                                                         {0x0209, 3},
                                                                                         {0x0106, 69},
                                                                                         {0x0204, 72},
                                                                                         {0x0205, 34},
                                                                                         {0x0206, 5},
                                                                                         {0x022E, 14}})
    {
        // The fill starts at the opcode's low byte, so the payload of 0x0105 begins 05 06 07.
        const Bytes packet = Packet(opcode, filled(size, static_cast<std::uint8_t>(opcode)));
        seeds.push_back(packet);
        all.insert(all.end(), packet.begin(), packet.end());
    }
    // The joined seed gives the target a run of packets in a single input, which the single ones
    // cannot.
    seeds.push_back(all);
    return seeds;
}

} // namespace

// Wraps a table with the schedule from FuzzKDataSchedule. All the enciphered seeds go through the
// same schedule, so a reader that uses it can open them.
Bytes Enciphered(const Bytes& table)
{
    return fixtures::WrapKDataEnciphered(table, FuzzKDataSchedule());
}

// Selector 0 gets the table plain, enciphered, and enciphered with 16 extra cipher bytes, so the
// reader sees both forms under one selector.
std::vector<Bytes> KDataEnvelopeSeeds()
{
    const Bytes table = fixtures::WriteEmblemListFile(2, {"first.dds", "second.dds"});
    fixtures::KDataOptions trailingBytes;
    trailingBytes.extraCipherBytes = 16;
    // Eight zero bytes followed by the table's size as four bytes, a 12-byte input of its own for
    // selector 2.
    Bytes header(8);
    AppendU32(header, table.size());
    return {
        Prefixed(0, table),
        Prefixed(0, Enciphered(table)),
        Prefixed(0, fixtures::WrapKDataEnciphered(table, FuzzKDataSchedule(), trailingBytes)),
        Prefixed(1, table),
        Prefixed(2, header),
    };
}

// The selector picks the file: 0 kill status, 1 cash products, 2 tactics zones. Each is written
// more than once with different writer arguments, so readers see more than the plain form.
std::vector<Bytes> KillCashZoneSeeds()
{
    fixtures::KillStatusFileRecord kill;
    kill.country = 1;
    kill.kills = 100;
    kill.value = 3;
    kill.bonuses[0] = {2, 10};
    native::CashTable cash;
    // Only the first product is filled in. The second keeps its default values, so a nearly empty
    // record is read as well.
    cash.products.resize(2);
    cash.products[0].name = "product";
    cash.products[0].key = "key";
    cash.products[0].items[0] = {1234, 2};
    std::vector<native::TacticsZone> zones(2);
    zones[0].bounded = 1;
    zones[0].corners[1] = {1.0f, 2.0f, 3.0f};
    zones[1].high = 5.0f;
    return {
        Prefixed(0, fixtures::WriteKillStatusFile({kill, fixtures::KillStatusFileRecord{}})),
        Prefixed(0, fixtures::WriteKillStatusFile({kill}, 3)),
        Prefixed(1, fixtures::WriteCashFile(cash)),
        Prefixed(1, fixtures::WriteCashFile(cash, 5)),
        Prefixed(2, fixtures::WriteTacticsZonesFile(3, zones)),
        Prefixed(2, fixtures::WriteTacticsZonesFile(2, zones, {}, "")),
        Prefixed(2, fixtures::WriteTacticsZonesFile(3, zones, 4)),
    };
}

// Two skills that differ only in their ids, written once as they are and once with an extra writer
// argument.
std::vector<Bytes> SkillFileSeeds()
{
    std::vector<native::SkillDefinition> skills(2);
    skills[0].skillId = 1;
    skills[1].skillId = 2;
    return {fixtures::WriteSkillFile(skills), fixtures::WriteSkillFile(skills, 3)};
}

// The key of an NPC packs two numbers, one in the upper 16 bits and one in the lower. The last
// seed is the first half of the file, so the reader runs out of data partway through.
std::vector<Bytes> NpcQuestFileSeeds()
{
    native::NpcQuestData data;
    data.npcs[(1u << 16) | 1u] = {};
    data.quests.resize(1);
    const Bytes file = fixtures::WriteNpcQuestFile(data);
    return {Prefixed(0, file), Prefixed(1, file),
            Prefixed(1, Bytes(file.begin(), file.begin() + file.size() / 2))};
}

// Selector 1 gets both an enciphered and a plain table. The second row has an empty name and zero
// values.
std::vector<Bytes> MonsterNameplateSeeds()
{
    const Bytes table = fixtures::WriteMonsterTableFile({{"wolf", 2, 9, 11}, {"", 0, 0, 0}});
    return {Prefixed(0, table), Prefixed(1, Enciphered(table)),
            Prefixed(1, fixtures::WriteMonsterTableFile({{"wolf", 2, 9, 11}}, 4))};
}

// The same three forms as the nameplate seeds: plain, enciphered, and a single-row table with an
// extra writer argument. The second row is a default record, so unset fields are read too.
std::vector<Bytes> MonsterDefinitionSeeds()
{
    native::MonsterRecord wolf;
    wolf.name = u"wolf";
    wolf.modelNumber = 2;
    wolf.walkPeriod = 1500;
    wolf.walkStride = 3;
    const Bytes table = fixtures::WriteMonsterDefinitionFile({wolf, {}});
    return {Prefixed(0, table), Prefixed(1, Enciphered(table)), Prefixed(1, fixtures::WriteMonsterDefinitionFile({wolf}, 4))};
}

std::vector<Bytes> NpcActorTableSeeds()
{
    native::NpcActorMap actors;
    // The key repeats the first two fields of the record, the first in the upper 16 bits and the
    // second in the lower: 13 << 16 | 2 goes with {13, 2, ...}. Keep the two in step when adding
    // an actor.
    actors[1u << 16 | 1] = {1, 1, 7, 3, 2, 1500, u"Mara"};
    actors[2u << 16 | 1] = {2, 1, 0, 55, 0, 0, u"Gatekeeper"};
    actors[13u << 16 | 2] = {13, 2, 0, 4, 1, 900, u"Last"};
    const Bytes file = fixtures::WriteNpcActorFile(actors);
    return {Prefixed(0, file), Prefixed(1, Enciphered(file)),
            Prefixed(1, Bytes(file.begin(), file.begin() + 200))};
}

// Three items, each with different fields filled in. The file is written with writer arguments 0
// and 1, and selector 2 gets an enciphered file as well as a plain one.
std::vector<Bytes> ItemDefinitionSeeds()
{
    native::ItemDefinitionMap items;
    items[0x0101].nameText = "Sword";
    items[0x0101].modelNumber = 1;
    items[0x0103].nameText = "Helm";
    items[0x0103].restoreValues = {1, 2, 3};
    items[0x0201].fieldAD = 1;
    return {Prefixed(0, fixtures::WriteItemDefinitionFile(items, 0)), Prefixed(1, fixtures::WriteItemDefinitionFile(items, 1)),
            Prefixed(2, Enciphered(fixtures::WriteItemDefinitionFile(items, 1))),
            Prefixed(2, fixtures::WriteItemDefinitionFile(items, 0))};
}

// Selector 0 is the clothes table and 1 the set table. The second clothes row keeps its defaults,
// and only one member and one bonus of the set are filled in.
std::vector<Bytes> ItemSetClothesSeeds()
{
    native::DualLayerClothes clothes(2);
    clothes[0].itemId = 7;
    clothes[0].parts = {1, 2, 3, 4, 5, 6};
    native::SetItemTable sets(1);
    sets[0].setId = 3;
    sets[0].name = "set";
    sets[0].members[0] = {1, 2};
    sets[0].bonuses[1] = "bonus";
    return {
        Prefixed(0, fixtures::WriteDualLayerClothesFile(clothes)),
        Prefixed(0, fixtures::WriteDualLayerClothesFile(clothes, 5)),
        Prefixed(1, fixtures::WriteSetItemFile(sets)),
        Prefixed(1, fixtures::WriteSetItemFile(sets, 2)),
    };
}

// The first list passes 2 with two names. The second passes 5 with a single name, so number and
// names do not agree.
std::vector<Bytes> EmblemListSeeds()
{
    return {fixtures::WriteEmblemListFile(2, {"a.dds", "b.dds"}),
            fixtures::WriteEmblemListFile(5, {"a.dds"})};
}

// The same craft type once as a sheet and once as JSON: id 4, type 1 and type id 2 in both. No
// selector byte is written, so the reader tells the forms apart itself.
std::vector<Bytes> CraftTypeSeeds()
{
    fixtures::SheetXml sheet;
    // A heading row comes before the row of column names, so the names are not in the first row.
    // Only five columns are given, while the JSON row has eleven members.
    sheet.rows = {{{"types"}},
                  {{"CHAOTICSQUARE_TYPE"}, {"TYPE"}, {"TYPEID"}, {"IMG_BG"}, {"USE_MSG"}},
                  {{"4"}, {"1"}, {"2"}, {"bg.dds"}, {"77"}}};
    nlohmann::json row = {{"id", 4},
                          {"type", 1},
                          {"typeId", 2},
                          {"background", "bg.tga"},
                          {"list", "l.tga"},
                          {"success", "s.tga"},
                          {"okButton", "ok.tga"},
                          {"closeButton", "x.tga"},
                          {"useMessage", 10},
                          {"successMessage", 11},
                          {"failMessage", 12}};
    return {Text(fixtures::WriteSheetXml(sheet)), Json("quillmere.chaoticsquare", {{"rows", {row}}})};
}

namespace
{

// A status selector byte (its index among the statuses the readers tell apart), then the body.
std::vector<Bytes> SiteAnswerSeeds()
{
    // The position of a status in this list is the selector byte of a seed, so 404 becomes 4.
    // Reordering the list would make the bytes stand for other statuses than the target reads.
    static constexpr std::uint32_t kStatuses[] = {0, 200, 401, 403, 404, 422, 429, 500, 503};
    std::vector<Bytes> seeds;
    for (const auto& [status, body] : test_site::SampleAccountAnswers())
    {
        // A status missing from the list gets the index 9, one past the last entry, because find
        // then returns the end.
        Bytes seed{static_cast<std::uint8_t>(std::find(std::begin(kStatuses), std::end(kStatuses), status) - std::begin(kStatuses))};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

// Two tables from the same writer, one with an id and a board text and one with neither filled in.
std::vector<Bytes> SmbiosTableSeeds()
{
    const std::array<std::uint8_t, 16> uuid{0x44, 0x45, 0x4c, 0x4c, 0x42, 0x00, 0x10, 0x35,
                                            0x80, 0x52, 0xb4, 0xc0, 0x4f, 0x4a, 0x4e, 0x32};
    return {Text(test_site::WriteRawSmbiosTable(uuid, "MB-12345")), Text(test_site::WriteRawSmbiosTable({}, ""))};
}

// Settings files as the engine-port client keeps them: CR LF text, LF text with a UTF-8 mark,
// and UTF-16LE with its mark.
std::vector<Bytes> EnginePortSettingsSeeds()
{
    const std::string crlf = "[Quillmere.Options]\r\nMusicVolume=0.42\r\nInvertY=1\r\nNameScale=110\r\n"
                             "[/Script/Engine.GameUserSettings]\r\nVersion=5\r\nFrameRateLimit=60.000000\r\n"
                             "[D3DRHIPreference]\r\nPreferredRHI=dx11\r\n";
    // Starts with the UTF-16LE byte order mark. The loop then writes each ASCII character followed
    // by a zero byte, which is its UTF-16LE form. Text keeps those zeros because a std::string is
    // copied by its length.
    std::string wide = "\xFF\xFE";
    for (const char c : std::string("[Quillmere.Graphics]\nRunning=D3D12\n"))
    {
        wide += c;
        wide += '\0';
    }
    // This text has a comment right after the mark, a section name in lower case, the same key
    // twice with different values and spacing, and no line end at the close.
    return {Text(crlf), Text("\xEF\xBB\xBF; comment\n[quillmere.options]\nShowFps = true\nShowFps=False"),
            Text(wide)};
}

// Page commands as the page writes them, paths and links it uses, and a placement file.
std::vector<Bytes> LauncherPageSeeds()
{
    // The record is encoded with the launcher's own EncodePlacement, so the seed follows the
    // format when it changes.
    launcher::PlacementRecord placement;
    placement.monitor[0] = u'D';
    placement.monitor[1] = u'P';
    placement.width = 1280;
    placement.height = 760;
    // Selector 0 is a command, 1 a path, 2 a link and 3 a placement file. The third command nests
    // an object with a closing brace inside a string, which a parser that only counts braces would
    // get wrong. The fourth spells one character as an escaped surrogate pair.
    return {Prefixed(0, Text(R"({"cmd":"ready"})")),
            Prefixed(0, Text(R"({"cmd":"config.set","server":"007","closeOnPlay":true,"channel":"beta"})")),
            Prefixed(0, Text(R"({"cmd":"rollback.apply","patch":"12","x":{"a":[1,"}"]}})")),
            Prefixed(0, Text(R"({"cmd":"auth.code","code":"\ud83d\ude00"})")),
            Prefixed(1, Text("/_l/app.js?v=1#x")),
            Prefixed(1, Text("/assets/game/unreal-roster/r1m2h3f4b5j6s7_1x2x3-4x5x6.glb")),
            Prefixed(2, Text("https://site.invalid/news/a-b-1")),
            Prefixed(2, Text("https://discord.gg/abc")),
            Prefixed(3, Text(launcher::EncodePlacement(placement)))};
}

// Selector 0 is a transfer plan and 1 a release body. Each is written once nearly empty or plain
// and once with more of its optional parts, so readers see them both absent and present.
std::vector<Bytes> UpdaterRecordSeeds()
{
    using namespace update_server;
    // Sixty-four hex digits, the length of a SHA-256 digest. Using the same two names throughout
    // lets the bodies, objects and stages refer to each other.
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    TransferPlanSpec plan;
    plan.body = {{b, a, 100}, {"", b, 7}};
    PlanPiecesSpec pieces;
    pieces.from = {b};
    pieces.list = {{"0123456789abcdef", 5000}, {"fedcba9876543210", 4096}};
    // Object a carries a delta and a list of pieces, while b has neither, so both ways of
    // describing an object are in one plan.
    plan.objects = {{a, {{b, a, 9}}, pieces}, {b, {}, std::nullopt}};
    // Both stages list object a, so the reader meets an object that belongs to more than one
    // stage.
    plan.stages = std::vector<PlanStageSpec>{{"base", {a}}, {"late-2", {a, b}}};
    ReleaseSpec plain;
    plain.packages = {{"base", {{a, 3}}}};
    plain.requirements = {"client.runtime@3", "kvpak@2.1"};
    ReleaseSpec carrying;
    // The two releases ask for different kvpak versions, 2.1 and 3.0. Only this one also names a
    // runtime contract, its files and a runtime list.
    carrying.requirements = {"client.runtime@3", "kvpak@3.0"};
    carrying.runtimeContract = "client.runtime@3.1";
    carrying.runtimeFiles = {{"game.exe", a, 10}, {"bin/x.dll", b, 20}};
    carrying.runtimes = std::vector<std::string>{a};
    // The plans are written for the release id from FuzzPlanReleaseId, the empty one too, so both
    // name the same release.
    return {Prefixed(0, Text(WriteTransferPlanBody(plan, FuzzPlanReleaseId()))),
            Prefixed(0, Text(WriteTransferPlanBody(TransferPlanSpec{}, FuzzPlanReleaseId()))),
            Prefixed(1, Text(WriteReleaseBody(plain))), Prefixed(1, Text(WriteReleaseBody(carrying)))};
}

std::vector<Bytes> DeltaPatchSeeds()
{
    // The two texts share a long stretch, so a delta between them can copy from the base as well
    // as carry new bytes.
    const std::string source = "the older body of a release record, long enough to be referenced";
    const std::string target = "the newer body of a release record, long enough to be referenced!";
    // Views the text as bytes without copying it, so the strings must outlive the call that uses
    // the span. Here they live to the end of the function.
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    std::vector<Bytes> seeds;
    // With an empty base the patch has nothing to copy from and must carry the whole target
    // itself, which is the other path through the reader.
    for (const std::string& base : {source, std::string()})
    {
        const std::vector<std::uint8_t> patch = platform::CreateDelta(bytes(base), bytes(target));
        // The length of the base comes first, low byte first, so the reader knows where the patch
        // starts. The 64 characters of the source give 40 00 and the empty base 00 00.
        Bytes seed = {static_cast<std::uint8_t>(base.size() & 0xFF), static_cast<std::uint8_t>(base.size() >> 8)};
        seed.insert(seed.end(), base.begin(), base.end());
        seed.insert(seed.end(), patch.begin(), patch.end());
        seeds.push_back(seed);
    }
    return seeds;
}

} // namespace

// The options' page writer's entries, one line each: the defaults, and a custom size with
// every slider at its top.
std::vector<Bytes> CharacterOptionSeeds()
{
    native::CharacterOptionValues custom;
    // The custom resolution id is set together with a width and a height, so the entries written
    // below describe one consistent choice.
    custom.graphic.resolutionId = native::kCustomResolutionId;
    custom.graphic.customWidth = 1366;
    custom.graphic.customHeight = 768;
    custom.graphic.colorDepth = 16;
    custom.graphic.gamma = 4;
    custom.sound.soundLevels = {0, 3, 6};
    custom.user.userFlags.fill(false);
    custom.user.mouseSensitivity = 6;
    std::vector<Bytes> seeds;
    for (const native::CharacterOptionValues& values : {native::CharacterOptionValues{}, custom})
    {
        std::u16string lines;
        for (std::int32_t page = 1; page <= 3; ++page)
        {
            // Every entry becomes one line: the section as a digit, the key, an equals sign and
            // the value. One digit is enough only for sections 0 to 9. An entry without a value
            // still gets its line, ending right after the equals sign.
            for (const native::CharacterOptionEntry& entry : native::CharacterOptionEntriesForPage(values, page))
                lines += static_cast<char16_t>(u'0' + entry.section) + entry.key + u"=" + entry.value.value_or(u"") + u"\n";
        }
        seeds.push_back(Utf16Bytes(lines));
    }
    // Written by hand to hold what the two sets above do not: a 24-bit colour depth, a gamma of 9,
    // and words as values.
    seeds.push_back(Utf16Bytes(u"0SIZE_X=600\n0SIZE_Y=400\n0COLOR=24\n0GAMMA=9\n0TEXTURE=high\n2USE_MOUSE=false\n"));
    return seeds;
}

// Finds the seeds of a target by name. Names with a builder of their own are compared directly;
// the grouped builders are asked in turn and return an empty list for names they do not know. A
// target that ends up without seeds fails the replay test, which wants at least one accepted seed
// each.
std::vector<Bytes> SeedsFor(std::string_view target)
{
    if (target == "pack_set")
        return PackSeeds();
    if (target == "archive_pair")
        return ArchiveSeeds();
    if (target == "asset_name")
        return AssetNameSeeds();
    if (target == "release_signature")
        return SignatureSeeds();
    // This test by prefix has to leave out cooked_json, which has its own builder on the next
    // line. Any other name with the prefix ends here, even when CookedSeeds has nothing for it.
    if (target.starts_with("cooked_") && target != "cooked_json")
        return CookedSeeds(target);
    if (target == "cooked_json")
        return CookedJsonSeeds();
    if (target == "excel_sheet")
        return ExcelSeeds();
    // The first text starts with a key outside any section. The second has sections "A" and "a",
    // spaces around a key and a value, and a semicolon after the value.
    if (target == "ini_text")
        return {Ini({{std::nullopt, {{"loose", "1"}}},
                     {"Main", {{"Count", "3"}, {"Key1", "a"}, {"Key2", "-7"}}}}),
                Ini({{"A", {{" spaced ", " value ; comment"}}}, {"a", {{"x", "2"}}}}, "\r\n")};
    if (target == "pru_data")
        return PruSeeds();
    // The third text is written by hand, because it has words before the first marker and an
    // indented marker line.
    if (target == "character_name_words")
        return {Text(fixtures::WriteCharacterNameWordList(
                    {{"<ban", {"Admin", "game master // staff"}}, {"<filter", {"<skip", "\xB1\xDD"}}})),
                Text(fixtures::WriteCharacterNameWordList({{"<char", {"admin", "\xC4\xB3"}}}, true)),
                Text("words before a marker\r\n\t<\xC4\xB3\xB8\xAF\xC5\xCD>\r\nname\r\n")};
    if (target == "map_layouts")
        return MapLayoutSeeds();
    // The second text gives GAMMA as a number where the first has a string, and adds an array of
    // tables, which the settings themselves do not use.
    if (target == "player_settings_toml")
        return {Text(kPlayerToml), Text("[VIDEO]\nGAMMA = 3\n[[arr]]\nx = 1\n")};
    if (target == "input_options")
    {
        // The settings file goes in front of the target's own seeds, so the input options are also
        // read from a whole player file.
        std::vector<Bytes> seeds = InputOptionsSeeds();
        seeds.insert(seeds.begin(), Text(kPlayerToml));
        return seeds;
    }
    // The three texts cover a path under $HOME, an absolute path followed by an unquoted relative
    // one, and two broken values: $HOMEX, which only begins like $HOME, and a quote that is never
    // closed.
    if (target == "pictures_user_dirs")
        return {Text("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                     "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"),
                Text("XDG_PICTURES_DIR=\"/srv/shots\"\r\nXDG_PICTURES_DIR=relative\n"),
                Text("XDG_PICTURES_DIR=\"$HOMEX\"\nXDG_PICTURES_DIR=\"\n")};
    if (target == "client_toml")
        return ClientTomlSeeds();
    if (target == "config_ini")
        return {Ini({{"VIDEO", {{"GAMMA", "3"}, {"SHADOW", "TRUE"}}},
                     {"SOUND", {{"VOL_BGM", "4"}}},
                     {"OPTION", {{"KEY0", "30"}}},
                     {"LOGIN", {{"ID", "player"}}},
                     {"D3D12", {{"VSYNC", "0"}}}},
                    "\r\n"),
                // Hand-edited values the readers refuse or clamp: a frame limit off the list, a
                // 24-bit colour depth and a gamma above the slider's range.
                Ini({{"VIDEO", {{"COLOR", "24"}, {"GAMMA", "9"}}}, {"D3D12", {{"FRAME_LIMIT", "100"}}}}, "\n")};
    if (target == "character_options")
        return CharacterOptionSeeds();
    if (target == "command_line")
        return CommandLineSeeds();
    // The three values are a number, a name with spaces around the equals sign, and a number
    // chosen to be different from the code pages in the dictionary.
    if (target == "game_ini_code_page")
        return {Text("[Text]\nCodePage=949\n"), Text("[Text]\r\nCodePage = utf-8\r\n"),
                Text("[Text]\nCodePage=12345\n")};
    if (target == "game_text")
        return GameTextSeeds();
    if (target == "net_frames")
        return FrameSeeds();
    if (target == "login_greeting")
        return GreetingSeeds();
    if (target == "login_replies")
        return LoginReplySeeds();
    if (target == "release_record")
        return ReleaseRecordSeeds();
    if (target == "world_replies")
        return WorldReplySeeds();
    if (target == "kdata_envelope")
        return KDataEnvelopeSeeds();
    if (target == "kill_cash_zones")
        return KillCashZoneSeeds();
    if (target == "skill_file")
        return SkillFileSeeds();
    if (target == "stat_presets")
        return StatPresetSeeds();
    if (target == "message_markup")
        return MessageMarkupSeeds();
    // Two targets share this builder, so the name is passed on for it to choose by.
    if (target == "claim_frames" || target == "gambling_replies")
        return GamblingSeeds(target);
    if (target == "npc_quest_file")
        return NpcQuestFileSeeds();
    if (target == "monster_nameplates")
        return MonsterNameplateSeeds();
    if (target == "monster_definitions")
        return MonsterDefinitionSeeds();
    if (target == "npc_actor_tables")
        return NpcActorTableSeeds();
    if (target == "item_definitions")
        return ItemDefinitionSeeds();
    if (target == "item_sets_clothes")
        return ItemSetClothesSeeds();
    if (target == "emblem_list")
        return EmblemListSeeds();
    if (target == "craft_types")
        return CraftTypeSeeds();
    if (target == "updater_records")
        return UpdaterRecordSeeds();
    if (target == "delta_patch")
        return DeltaPatchSeeds();
    if (target == "site_answers")
        return SiteAnswerSeeds();
    if (target == "smbios_table")
        return SmbiosTableSeeds();
    if (target == "engine_port_settings")
        return EnginePortSettingsSeeds();
    if (target == "launcher_page")
        return LauncherPageSeeds();
    // The list is made once in the condition and returned if it holds anything. An empty list
    // means the name belongs to someone else, so a builder that knows a name but has no seeds for
    // it looks the same as one that does not. The lines below work alike.
    if (std::vector<Bytes> seeds = WorldFileSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = CompiledWorldSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldMotionSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldActorSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldEventSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = ItemMallSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldGuildSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldPartySeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldRaidSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = EntityEffectSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = MountStateSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldCombatSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = GroundDropSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = NpcTradeSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = ItemUseSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = ItemServiceSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = QuestSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldSkillSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = SkillStateSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = WorldDuelSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = RewardSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = ReleaseChannelSeeds(target); !seeds.empty())
        return seeds;
    if (target == "world_routing")
        return WorldRoutingSeeds();
    if (target == "equipment_looks")
        return EquipmentLooksSeeds();
    if (target == "character_record")
        return CharacterRecordSeeds();
    if (target == "chat_frames")
        return ChatFrameSeeds();
    if (target == "item_links")
        return ItemLinkSeeds();
    if (target == "notice_frames")
        return NoticeFrameSeeds();
    if (target == "gm_frames")
        return GmFrameSeeds();
    if (std::vector<Bytes> seeds = PictureSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = SoundSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = CharacterFileSeeds(target); !seeds.empty())
        return seeds;
    if (std::vector<Bytes> seeds = EffectFileSeeds(target); !seeds.empty())
        return seeds;
    if (target == "companion_messages")
        return CompanionMessageSeeds();
    if (target == "game_settings")
        return GameSettingsSeeds();
    if (target == "companion_templates")
        return CompanionTemplateSeeds();
    if (target == "travel_messages")
        return TravelMessageSeeds();
    if (target == "item_panel_replies")
        return ItemPanelReplySeeds();
    if (target == "dye_replies")
        return DyeReplySeeds();
    // Nothing is tested here: whatever is left goes to the scene assets, and a misspelled name
    // comes back as an empty list.
    return SceneAssetSeeds(target);
}

// Gives the dictionary as text, one quoted word per line, the form that fuzzers such as libFuzzer
// and AFL read. A target without an entry gets an empty text.
std::string DictionaryFor(std::string_view target)
{
    // Built once, on the first call. The views point at string literals, which live as long as the
    // program. Backslashes are doubled for C++, so "FLD\\x00" reaches the dictionary as FLD\x00
    // and the fuzzer turns that into a zero byte.
    static const std::map<std::string_view, std::vector<std::string_view>> words = {
        {"pack_set", {"KVPAK001", "KVPAK002", "KVPAK003", "\\x00\\x00\\x01\\x00", ".dds", ".cooked"}},
        {"archive_pair", {"KVH", ".kvh", ".kvf"}},
        {"original_world_file", {"FLD\\x00", "DUN\\x00", "NWLD"}},
        {"world_navigation", {"FLD\\x00", "DUN\\x00", "NWLD"}},
        {"nmesh_file", {"NMSH", "\\x01\\x00\\x00\\x00"}},
        {"ani_animation", {"ANI_V2", "NANI"}},
        {"character_mesh", {"\\xbc\\x01\\x00\\x00", "\\x4d\\x01\\x00\\x00", "NMSH"}},
        {"item_attachment_mesh", {"NMSH"}},
        {"action_table", {"AL3", ".ani", "NCHR"}},
        {"cloak_profile", {"NCLO", "3DC"}},
        {"back_weapon_table", {"main", "off", "back", "hip", "#"}},
        {"wing_position_sheet", {"{", "<Row>", "<Cell>", "FAMILY", "WING_UP_DOWN", "quillmere.wingposition"}},
        {"item_part_table", {"ITM", "IT2", "pandaIT2", "NCHR"}},
        {"model_part_table", {"ML2", "NCHR"}},
        {"model_catalog", {"MO2", "MO3", "MO4", "LOAD", "NCHR"}},
        {"effect_mesh", {"NVFX", "3DE_", "\\x96\\x00\\x00\\x00"}},
        {"eft_effect", {"EFT", "EF2", "EF3", "NVFX", "EFT_"}},
        {"effect_groups", {"NVFX", "KEFF", "\\x06\\x00\\x00\\x00"}},
        {"compiled_texture", {"NTX1", "\\x00\\x20\\x00\\x00"}},
        {"environment_timeline", {"V2", "\\x3b\\x09\\x00\\x00", "\\x00\\x00\\xc8\\x42"}},
        {"nworld_file",
         {"NWORLD\\x0d\\x0a", "META", "GSRF", "LTRN", "LPLC", "LENV", "LMON", "CMPT", "MTER", "MOBJ",
          "FBLK"}},
        {"world_registry", {"NWREG\\x0d\\x0a\\x1a", "\\x01\\x00"}},
        {"excel_sheet",
         {"<?xml",
          "<Workbook",
          "</Workbook>",
          "<Worksheet",
          "</Worksheet>",
          "<Table",
          "</Table>",
          "<Row",
          "</Row>",
          "<Cell",
          "</Cell>",
          "<Data",
          "</Data>",
          "ss:Index=",
          "ss:ExpandedRowCount=",
          "ss:ExpandedColumnCount=",
          "ss:Type=\"Number\"",
          "ss:Type=\"String\"",
          "xmlns:x=",
          "&amp;",
          "&#x",
          "&#",
          "<![CDATA[",
          "<!--",
          "-->",
          "/>",
          "mso-application"}},
        {"ini_text", {"[", "]", "=", ";", "\\x0d\\x0a"}},
        {"cooked_json",
         {"\"format\"", "\"version\"", "\"rows\"", "\"slots\"", "quillmere.", "{", "}", "[", "]", "true",
          "null", "1e308", "-0.5"}},
        {"player_settings_toml", {"[", "]", "[[", "]]", "=", "\"\"\"", "'''", "\\\\u", "inf", "nan", "true"}},
        {"client_toml",
         {"[Network]", "[Assets]", "LoginAddress", "Admission", "SessionTicket", "OriginalClient", "Pack",
          "127.0.0.1", "0.0.0.0", "255.255.255.255"}},
        {"command_line",
         {"-\\x00", "-\\x00b\\x00e\\x00n\\x00c\\x00h\\x00", "-\\x00f\\x00r\\x00a\\x00m\\x00e\\x00s\\x00"}},
        {"release_record",
         {"\"format\"", "quillmere.release/2", "\"requires\"", "\"provides\"", "\"assets\"", "\"packages\"",
          "\"objects\"", "sha256:", "kvpak@3.0", "client.runtime@1.0", "client.assets@1.0",
          "\"layoutEpoch\""}},
        {"game_ini_code_page", {"[Text]", "CodePage", "utf-8", "949", "65001"}},
        {"kdata_envelope", {"0001CBCEBC5B2784D3FC9A2A9DB84D1C3FEB6E99"}},
        {"monster_nameplates", {"0001CBCEBC5B2784D3FC9A2A9DB84D1C3FEB6E99"}},
        {"monster_definitions", {"0001CBCEBC5B2784D3FC9A2A9DB84D1C3FEB6E99"}},
        {"npc_actor_tables", {"0001CBCEBC5B2784D3FC9A2A9DB84D1C3FEB6E99"}},
        {"item_definitions", {"0001CBCEBC5B2784D3FC9A2A9DB84D1C3FEB6E99"}},
        {"kill_cash_zones", {"NZON"}},
        {"login_texture", {"DDS ", "\\x7c\\x00\\x00\\x00", "DXT1", "DXT3", "DXT5", "BM", "\\x00\\x00\\x0a"}},
        {"interface_image",
         {"\\xff\\xd8\\xff", "\\xff\\xd9", "BM", "\\x89PNG\\x0d\\x0a\\x1a\\x0a", "GIF89a", "GIF87a"}},
        {"png_picture",
         {"\\x89PNG\\x0d\\x0a\\x1a\\x0a", "IHDR", "PLTE", "tRNS", "IDAT", "IEND", "gAMA", "sRGB", "iCCP"}},
        {"gif_picture", {"GIF89a", "GIF87a", "\\x21\\xf9\\x04", "\\x2c", "\\x3b", "NETSCAPE2.0"}},
        {"bitmap_picture",
         {"BM", "\\x28\\x00\\x00\\x00", "\\x7c\\x00\\x00\\x00", "\\x0c\\x00\\x00\\x00", "BGRs"}},
        {"tga_picture", {"\\x00\\x01\\x01", "\\x00\\x00\\x0a", "TRUEVISION-XFILE.\\x00"}},
        {"wave_sound", {"RIFF", "WAVE", "fmt ", "data", "LIST", "\\x01\\x00", "\\x02\\x00", "\\x07\\x00"}},
        {"nsound_file", {"NSND", "\\x01\\x00\\x00\\x00", "RIFF", "OggS"}},
        {"ogg_pages", {"OggS", "OpusHead", "OpusTags", "\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff"}},
        {"ogg_opus", {"OggS", "OpusHead", "OpusTags", "\\x38\\x01"}},
        {"ntex_texture",
         {"\\xabNTEX\\xbb\\x0d\\x0a", "\\xc0\\x11\\xe2\\x5c", "\\xabKTX 20\\xbb\\x0d\\x0a\\x1a\\x0a",
          "quillmere.fileLevels", "KTXwriter"}},
        {"message_table", {"\\xff\\xfe", "\\x22\\x00", "\\x0a\\x00", "\\x09\\x00"}},
        {"world_labels", {"{", "\"format\"", "quillmere.worldlabels", "\"lines\"", "\\x09\\x00"}},
        {"craft_types", {"<Row", "</Row>", "<Cell", "<Data", "quillmere.chaoticsquare", "\"rows\""}},
        {"channel_pointer",
         {"\"format\":", "lumaris.channel/1", "\"channel\":", "\"generation\":", "\"release\":", "sha256:",
          "\"expires\":", "\"rollout\":{", "\"percent\":", "\"salt\":", "\"sources\":[", "https://",
          "http://127.0.0.1:", "2030-01-01T00:00:00Z"}},
        {"patch_list",
         {"LUMARIS-PATCH 1\\x0a", "version\\x09", "chunk\\x09", "channel\\x09", "release\\x09", "notes\\x09",
          "launcher\\x09", "file\\x09", "cdcparams\\x09fastcdc1\\x09", "cdcfile\\x09", "\\x09k\\x09",
          "\\x09-\\x09", "\\\\n", "\\\\t", "../", "C:"}},
        {"helper_requests",
         {"install\\x09", "repair-from\\x09", "install-launcher\\x09", "rollback", "start", "confirm",
          "verify", "/tmp", "\\x0d", "\\x0a"}},
        {"launcher_settings",
         {"[Launcher]", "GameDir=", "LegacyDir=", "DownloadLimitKiB=", "PatchList=", "RollbackPatch=",
          "Channel=", "ReleaseChannel=", "StageWhilePlaying=", "\\x0d\\x0a", "\\xef\\xbb\\xbf",
          "\\xff\\xfe"}},
    };
    // Looked up with find because operator[] cannot be used on a const map, and it would add an
    // entry for each unknown name.
    const auto it = words.find(target);
    if (it == words.end())
    {
        return "";
    }
    std::string text;
    for (std::string_view word : it->second)
    {
        text += '"';
        for (char c : word)
        {
            // Only quotes are escaped here: the word "rows" with its own quotes comes out as
            // "\"rows\"". Escaping backslashes as well would break the \x forms. A word that needs
            // a real backslash therefore has it doubled already, as in the patch list's \\n.
            if (c == '"')
            {
                text += '\\'; // backslashes in the words are escapes already
            }
            text += c;
        }
        text += "\"\n";
    }
    return text;
}

} // namespace fuzz
