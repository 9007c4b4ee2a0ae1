/*
 * Checks the rules for asset names, the lookup key built from them and the mapping of original
 * names to cooked ones. The two rule tables pair an input with the error text it must raise, and
 * an empty text there means the input is accepted. Path rules and entry-name rules have separate
 * tables because they differ: a forward slash passes the first and is refused by the second.
 */
#include "client/data/asset_name.h"
#include "client/data/data_test_support.h"
#include "client/data/game_data.h"

namespace native
{
namespace
{

using namespace testing_support;

TEST(AssetNames, ValidateAssetPath)
{
    const char* streams = "Asset name must be a relative path without streams";
    const char* component = "Invalid asset path component";
    // The row with an embedded null gives its length, 3, because a string built from the bare
    // literal would stop at the null and test the name "a" instead.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"tex\\a.dds", ""},
        {u"tex/a.dds", ""},
        {u"C:\\x", streams},
        {u"\\x", streams},
        {u"/x", streams},
        {u"a:b", streams},
        {u"", streams},
        {std::u16string(u"a\0b", 3), streams},
        {u"..\\secret.txt", component},
        {u"a\\..\\b", component},
        {u"a\\b\\", component},
        {u"a\\\\b", component},
        {u"tex\\a?.dds", component},
        {u"tex\\a.", component},
        {u"tex\\a ", component},
    };
    for (const auto& c : cases)
    {
        // Narrowing each UTF-16 unit to one char keeps the trace readable because the rows hold
        // only ASCII.
        SCOPED_TRACE(std::string(c.first.begin(), c.first.end()));
        EXPECT_EQ(ErrorOf([&] { ValidateAssetPath(c.first); }), c.second);
    }
}

TEST(AssetNames, EntryNameRules)
{
    const char* invalid = "KVPAK invalid entry name";
    const char* unsafe = "KVPAK unsafe entry name";
    const char* reserved = "KVPAK reserved entry name";
    // Builds 33 one-letter components, 33 + 32 = 65 bytes, so the 240-byte limit plays no part in
    // the refusal. Dropping the first two bytes leaves 32 components, the deepest name accepted
    // below.
    std::string deep;
    for (int i = 0; i < 33; ++i)
        deep += i == 0 ? "d" : "\\d";
    // The rows sit on both sides of each limit: 240 bytes pass and 241 do not, LPT9 is reserved
    // but COM0 and a bare LPT are not. An extension or a folder in front does not free a device
    // name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tex\\a.dds", ""},
        {"tex/a.dds", invalid},
        {std::string(240, 'a'), ""},
        {std::string(241, 'a'), invalid},
        {"a\x7f", invalid},
        {"a\tb", invalid},
        {"\\tex\\a.dds", unsafe},
        {"tex\\\\a.dds", unsafe},
        {"tex\\a.dds\\", unsafe},
        {"tex\\a.", unsafe},
        {"tex\\a ", unsafe},
        {deep, unsafe},
        {deep.substr(2), ""},
        {"aux.txt", reserved},
        {"Con", reserved},
        {"x\\com1.dds", reserved},
        {"LPT9", reserved},
        {"COM0", ""},
        {"LPT", ""},
        {"console.dds", ""},
        {"nul2", ""},
        // Every component passes the unsafe-name rule before any is judged a device name.
        {"aux\\", unsafe},
        {"aux\\\\b", unsafe},
        {"con\\a.", unsafe},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(ErrorOf([&] { KvpakCheckEntryName(c.first); }), c.second);
    }
}

TEST(AssetNames, LookupKeysFoldCaseAndRefuseWhatTheCodePageLacks)
{
    EXPECT_EQ(AssetNameKey::fromAssetName(u"tex\\A.dds").text(), "TEX\\A.DDS");
    EXPECT_EQ(AssetNameKey::fromAssetName(u"TEX\\a.DDS").text(), "TEX\\A.DDS");
    EXPECT_EQ(AssetNameKey::fromAssetName(u"tex\\a.dds").fileName(), "A.DDS");
    EXPECT_EQ(AssetNameKey::fromAssetName(u"tex\\a.dds").folder(), "TEX\\");
    EXPECT_EQ(ErrorOf([] { KvpakEntryName(std::u16string(240, u'a')); }), "");
    // The conversion reports excess length with its own text, while KvpakCheckEntryName calls the
    // same 241 letters an invalid entry name.
    EXPECT_EQ(ErrorOf([] { KvpakEntryName(std::u16string(241, u'a')); }), "KVPAK entry name is too long");
    EXPECT_EQ(ErrorOf([] { KvpakEntryName(u"tex\\\u4e2d.dds"); }),
              "KVPAK entry name cannot be represented in Windows ANSI");
    EXPECT_EQ(ErrorOf([] { KvpakEntryName(u"tex/a.dds"); }), "KVPAK invalid entry name");
}

TEST(AssetNames, CookedAssetPath)
{
    // An empty result means the name has no cooked form. The folder can decide: zone.txt maps to
    // JSON under world but to nothing under maps. The case of the extension does not matter, as
    // bar.TGA shows.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"world\\login3.wld", u"world\\login3.nworld"},
        {u"data\\PRU.ini", u"data\\PRU.json"},
        {u"world\\zone.txt", u"world\\zone.json"},
        {u"maps\\zone.txt", u""},
        {u"emblem\\x.dat", u"emblem\\x.nemblem"},
        {u"other\\x.dat", u""},
        {u"ui\\bar.TGA", u"ui\\bar.ntex"},
        {u"sound\\a.wav", u"sound\\a.nsound"},
        {u"sound\\a.ogg", u""},
        {u"char\\hero.3dc", u"char\\hero.nmesh"},
        {u"fx\\x.keff", u"fx\\x.nvfxset"},
        {u"anim\\walk.MANI", u"anim\\walk.nmotion"},
        {u"filter.txt", u"filter.json"},
        {u"noext", u""},
    };
    for (const auto& [original, cooked] : cases)
    {
        SCOPED_TRACE(std::string(original.begin(), original.end()));
        EXPECT_EQ(GameData::cookedAssetPath(original), cooked);
    }
}

} // namespace
} // namespace native
