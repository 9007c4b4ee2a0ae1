/*
 * Checks the settings loader against real files in a temporary game folder. A test writes
 * client.toml, game.ini or data files through the fixture, then compares either the options from
 * Load or the exact exception text from LoadError, so rewording a message breaks tests here. The
 * address rules, the splitting of pack lists and the copying of data-source settings are also
 * called directly. The test of the session log loads in a child process and reads the log file
 * afterwards.
 */
#include "client/settings/client_toml.h"

#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/session_log.h"
#include "client/settings/settings_test_support.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using Field = std::array<char, kLoginAddressFieldSize>;

// The field starts out as all NULs, so text of up to 15 characters stays terminated. Longer text
// must not be passed: 16 characters leave no NUL, and more would run past the array.
Field MakeField(std::string_view text)
{
    Field field{};
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}

// This is the one value that LoadClientToml swaps for the built-in address when no settings file
// is in use.
const Field kBuiltField = MakeField("127.0.0.1");

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the next.
class ClientToml : public ::testing::Test
{
  protected:
    // The data folder gives the loader an asset source to find; without it, tests that are not
    // about assets would end in "Asset source is missing".
    void SetUp() override { fs::create_directory(folder_ / "data"); }

    // The temporary stream closes at the end of the statement, so the content is written out
    // before a following Load. An existing file is replaced, not extended.
    void Write(const fs::path& name, const std::string& content) { std::ofstream(folder_ / name) << content; }

    LaunchOptions Load(bool readSettingsFiles = true, const Field& field = kBuiltField)
    {
        LaunchOptions options;
        LoadClientToml(options, folder_, readSettingsFiles, field);
        return options;
    }

    // Catches std::exception to cover the filesystem errors as well as the loader's own. If
    // nothing is thrown, "(accepted)" matches no expected text and the comparison fails visibly.
    std::string LoadError(bool readSettingsFiles = true, const Field& field = kBuiltField)
    {
        try
        {
            Load(readSettingsFiles, field);
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "(accepted)";
    }

    platform::TestTempFolder temp_;
    // Must be declared after temp_, because members are initialised in the order of declaration
    // and this one reads temp_.
    const fs::path folder_ = temp_.path();
};

TEST_F(ClientToml, WithoutSettingsFilesTheFieldDecides)
{
    Write("client.toml", "[Network]\nLoginAddress = \"127.0.0.9\"\n");
    LaunchOptions options = Load(false);
    EXPECT_EQ(options.loginAddress, KORVAN_BUILTIN_LOGIN_ADDRESS);
    EXPECT_FALSE(options.originalClientAdmission);
    EXPECT_EQ(fs::path(options.worldLoadLogPath), folder_ / "world-load.log");
    EXPECT_EQ(fs::path(options.assetSource), folder_ / "data");

    options = Load(false, MakeField("10.0.0.5"));
    EXPECT_EQ(options.loginAddress, "10.0.0.5");

    fs::remove(folder_ / "client.toml");
    EXPECT_EQ(Load(true, MakeField("10.0.0.5")).loginAddress, "10.0.0.5"); // no file: nothing read
    EXPECT_FALSE(Load(true).originalClientAdmission);
}

TEST_F(ClientToml, FieldWithoutNulStopsStartUp)
{
    Field field;
    // All 16 bytes are filled, which leaves no room for a NUL.
    field.fill('1');
    EXPECT_EQ(LoadError(false, field),
              "Hex-edited KorvanLoginIPv4 must be NUL-terminated within its 16-byte field");
    // A terminated field still goes through the same address check as a value from a file.
    EXPECT_EQ(LoadError(false, MakeField("1.2.3")), "LoginAddress must be a numeric IPv4 address");
}

TEST_F(ClientToml, ClientTomlKeys)
{
    // Section and key are in lower case on purpose: their names are matched without regard to
    // case.
    Write("client.toml", "[network]\nloginaddress = \"127.0.0.2\"\n");
    Write("game.ini", "[Network]\nLoginAddress=127.0.0.3\nAdmission=SessionTicket\n");
    LaunchOptions options = Load();
    EXPECT_EQ(options.loginAddress, "127.0.0.2"); // client.toml wins over game.ini
    // game.ini asks for SessionTicket here, so this also shows that keys missing from client.toml
    // are not taken from game.ini.
    EXPECT_TRUE(options.originalClientAdmission); // the default once a file is read

    Write("client.toml", "[Network]\nAdmission = \"SessionTicket\"\n");
    options = Load();
    EXPECT_EQ(options.loginAddress, "127.0.0.1"); // the field as built, unchanged
    EXPECT_FALSE(options.originalClientAdmission);

    Write("client.toml", "this is [not toml");
    EXPECT_TRUE(Load().originalClientAdmission); // reads as an empty document
}

// The front end's look: the artwork's screens unless [Interface] Look asks for the modern ones.
TEST_F(ClientToml, InterfaceLookChoosesTheModernScreens)
{
    EXPECT_FALSE(Load().modernLook);
    Write("client.toml", "[Interface]\nLook = \"Modern\"\n");
    EXPECT_TRUE(Load().modernLook);
    Write("client.toml", "[Interface]\nLook = \"Original\"\n");
    EXPECT_FALSE(Load().modernLook);
    // Values, unlike key names, are compared with regard to case.
    Write("client.toml", "[Interface]\nLook = \"modern\"\n");
    EXPECT_EQ(LoadError(), "client.toml [Interface] Look must be Original or Modern");
}

// The fonts' glyph caches: 8192 characters each unless [Interface] GlyphCacheLimit says otherwise.
TEST_F(ClientToml, GlyphCacheLimitIsAPositiveWholeNumber)
{
    EXPECT_EQ(Load().glyphCacheLimit, 8192u);
    Write("client.toml", "[Interface]\nGlyphCacheLimit = 300\n");
    EXPECT_EQ(Load().glyphCacheLimit, 300u);
    // The number must be whole and above zero; all of these end in the same text, so the value is
    // printed to tell which case failed.
    for (const char* bad : {"0", "-4", "\"12x\"", "\"\""})
    {
        Write("client.toml", std::string("[Interface]\nGlyphCacheLimit = ") + bad + "\n");
        EXPECT_EQ(LoadError(), "client.toml [Interface] GlyphCacheLimit must be a positive whole number") << bad;
    }
}

// A client.toml that does not parse reads as empty, and the session log says which file and why.
TEST_F(ClientToml, IgnoredClientTomlIsNamedInTheSessionLog)
{
    const struct
    {
        std::string toml;
        std::string line; // empty: nothing is logged
    } cases[] = {
        {"[Network]\nLoginAddress = \"127.0.0.2\"\n", ""},
        {"[Network\nLoginAddress = \"127.0.0.2\"\n", "(line 1, column "},
        {"[Network]\nAdmission = \"SessionTicket\"\nAdmission = 1\n", "(line 3, column "},
    };
    for (const auto& c : cases)
    {
        Write("client.toml", c.toml);
        platform::TestTempFolder logs;
        // In a child process: the session log opens once per process.
        const ChildResult child = RunInChild(
            [&]
            {
                OpenSessionLog(logs.path());
                return Load().loginAddress;
            });
        EXPECT_EQ(child.output, c.line.empty() ? "127.0.0.2" : "127.0.0.1") << c.toml;
        const std::vector<std::string> names = testing::FolderNames(logs.path());
        // Stops the test unless there is exactly one log file, as names[0] is read next.
        ASSERT_EQ(names.size(), 1u);
        const std::string log = testing::ReadText(logs.path() / names[0]);
        const std::string prefix =
            "settings: " + (folder_ / "client.toml").string() + " could not be read as TOML and is ignored: ";
        if (c.line.empty())
        {
            EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("settings: "))) << c.toml;
            continue;
        }
        const std::size_t at = log.find(prefix);
        ASSERT_NE(at, std::string::npos) << log;
        // Takes what follows the prefix up to the line's end: with the prefix at 10, 80 characters
        // long, and the newline at 130, that is 40 characters from position 90.
        const std::string line = log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size());
        EXPECT_THAT(line, ::testing::HasSubstr(c.line)) << line;
        // Position 0 would mean an empty reason. That the text occurs at all is settled by the
        // check above, since npos would pass this one too.
        EXPECT_GT(line.find(" (line "), 0u) << line; // the parser's reason comes first
    }
}

TEST_F(ClientToml, GameIniAloneIsRead)
{
    Write("game.ini", "[Network]\nLoginAddress=127.0.0.3\n");
    const LaunchOptions options = Load();
    EXPECT_EQ(options.loginAddress, "127.0.0.3");
    // game.ini alone also counts as a settings file and so changes the default admission.
    EXPECT_TRUE(options.originalClientAdmission);
}

TEST_F(ClientToml, BadValuesGiveTheirTexts)
{
    const std::string admission = "client.toml [Network] Admission must be SessionTicket or OriginalClient";
    // The repeated OriginalClient text has 32 characters and fails on its length, yet gives the
    // same text as an unknown name. The boolean must be refused, not treated as unset, which would
    // pass as OriginalClient. The path of 32767 characters is the shortest that is too long.
    const struct
    {
        std::string toml;
        std::string text;
    } cases[] = {
        {"[Network]\nAdmission = \"sessionticket\"\n", admission},
        {"[Network]\nAdmission = \"OriginalClientOriginalClientOrig\"\n", admission},
        {"[Network]\nAdmission = true\n", admission},
        {"[Network]\nLoginAddress = \"1111111111.2222222222.3333333333\"\n",
         "client.toml LoginAddress is too long"},
        {"[Network]\nLoginAddress = \"localhost\"\n", "LoginAddress must be a numeric IPv4 address"},
        {"[Assets]\nPack = \"" + std::string(32767, 'a') + "\"\n", "client.toml asset path is too long"},
    };
    for (const auto& c : cases)
    {
        Write("client.toml", c.toml);
        EXPECT_EQ(LoadError(), c.text) << c.toml.substr(0, 60);
    }
    // Thirty characters are still read (and then checked as an address).
    Write("client.toml", "[Network]\nLoginAddress = \"127.0.0.1                     \"\n");
    // The blanks are not trimmed: the value passes the length check and then fails as an address.
    EXPECT_EQ(LoadError(), "LoginAddress must be a numeric IPv4 address");
}

TEST_F(ClientToml, LoginAddressRules)
{
    const struct
    {
        const char* address;
        const char* text;
    } cases[] = {
        {"192.168.001.5", "LoginAddress must be a numeric IPv4 address"},
        {"1.2.3", "LoginAddress must be a numeric IPv4 address"},
        {"1.2.3.4.5", "LoginAddress must be a numeric IPv4 address"},
        {"1.2.3.4 ", "LoginAddress must be a numeric IPv4 address"},
        {"01.2.3.4", "LoginAddress must be a numeric IPv4 address"},
        {"+1.2.3.4", "LoginAddress must be a numeric IPv4 address"},
        {"1..3.4", "LoginAddress must be a numeric IPv4 address"},
        {"", "LoginAddress must be a numeric IPv4 address"},
        {"1234.1.1.1", "LoginAddress must be a numeric IPv4 address"},
        {"1.2.3.256", "LoginAddress IPv4 octet exceeds 255"},
        {"999.1.1.x", "LoginAddress IPv4 octet exceeds 255"}, // the earlier part's error wins
        {"0.0.0.0", "LoginAddress must identify a server, not an unspecified/broadcast address"},
        {"255.255.255.255", "LoginAddress must identify a server, not an unspecified/broadcast address"},
    };
    for (const auto& c : cases)
    {
        try
        {
            ParseLoginAddress(c.address);
            // Reached only if the address was accepted. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.address;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.text) << c.address;
        }
    }
    // The first two are the direct neighbours of the refused addresses, showing that only those
    // two exact values are excluded.
    for (const char* good : {"0.0.0.1", "255.255.255.254", "10.0.0.5", "127.0.0.1"})
    {
        EXPECT_NO_THROW(ParseLoginAddress(good)) << good;
    }
}

TEST_F(ClientToml, DataSourceChoice)
{
    // SetUp has already made the data folder, so both sources exist and the archive must win. An
    // empty file will do, because only its existence is checked.
    Write("data.kvh", "");
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "data.kvh");
    fs::remove(folder_ / "data.kvh");
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "data");

    fs::remove(folder_ / "data");
    // Joining with "/" leaves an absolute built-in source unchanged and puts a relative one in the
    // game folder, as the loader does, so the expectation holds for either kind of build.
    const std::string missing = (folder_ / KORVAN_BUILTIN_ASSET_SOURCE).lexically_normal().string();
    EXPECT_EQ(
        LoadError(),
        "Asset source is missing: " + missing +
            ". Place data.kvh and data.kvf (or the data folder) beside the game program, or set [Assets] "
            "Pack in client.toml.");

    // A release that supplied its packs keeps them; nothing is checked.
    LaunchOptions options;
    options.assetSource = u"/nowhere/release.kvpak";
    LoadClientToml(options, folder_, true, kBuiltField);
    EXPECT_EQ(options.assetSource, u"/nowhere/release.kvpak");
}

TEST_F(ClientToml, PackListsResolveAgainstTheFirstEntry)
{
    fs::create_directory(folder_ / "packs");
    Write("packs/main.kvpak", "");
    Write("client.toml", "[Assets]\nPack = \"packs/../packs/main.kvpak;;patch.kvpak\"\n");
    // The 26 characters end with the "/" of the path, which shows that the relative first entry
    // was made absolute. The load fails because patch.kvpak does not exist yet.
    EXPECT_EQ(LoadError().substr(0, 26), "Asset source is missing: /");
    Write("packs/patch.kvpak", "");
    // patch.kvpak lies in packs and not in the game folder, so it is found only if later entries
    // are resolved beside the first one.
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "packs/main.kvpak;;patch.kvpak");

    Write("client.toml", "[Assets]\nPack = \"" + (folder_ / "packs").string() + "\"\n");
    // A folder is accepted here because the setting is a single path and not a list.
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "packs");
}

// Every entry is normalised alone, so a ".." in one entry never swallows the entries before
// it; a backslash, as written on the system the files come from, separates folders.
TEST_F(ClientToml, PackListEntriesAreNormalisedOneByOne)
{
    fs::create_directories(folder_ / "packs" / "sub");
    Write("packs/main.kvpak", "");
    Write("packs/patch.kvpak", "");
    const std::string main = (folder_ / "packs" / "main.kvpak").string();
    // Normalised as one text, "packs/main.kvpak;sub/../patch.kvpak" would lose "main.kvpak;sub" to
    // the ".." and become "packs/patch.kvpak". Four backslashes in the source are two in the file,
    // which TOML reads as one.
    const struct
    {
        std::string pack;
        std::string source;
    } cases[] = {
        {"packs/main.kvpak;sub/../patch.kvpak", main + ";patch.kvpak"},
        {"packs\\\\main.kvpak;sub\\\\..\\\\patch.kvpak", main + ";patch.kvpak"},
        {"packs\\\\sub\\\\..\\\\main.kvpak", main},
        {"packs/main.kvpak;;./patch.kvpak;" + (folder_ / "packs/sub/../patch.kvpak").string(),
         main + ";;patch.kvpak;" + (folder_ / "packs/patch.kvpak").string()},
    };
    for (const auto& c : cases)
    {
        Write("client.toml", "[Assets]\nPack = \"" + c.pack + "\"\n");
        const LaunchOptions options = Load();
        EXPECT_EQ(fs::path(options.assetSource).string(), c.source) << c.pack;
        // Splits the stored text again, to show that it still leads to real files after
        // normalising.
        for (const fs::path& pack : PackListPaths(options.assetSource))
        {
            EXPECT_TRUE(fs::is_regular_file(pack)) << c.pack << ": " << pack;
        }
    }
    Write("client.toml", "[Assets]\nPack = \"packs\\\\main.kvpak;sub\\\\missing.kvpak\"\n");
    // The message quotes the list as normalised: the first entry is absolute, the later one is
    // still relative, and the backslashes have become slashes.
    EXPECT_TRUE(LoadError().starts_with("Asset source is missing: " + main + ";sub/missing.kvpak. "))
        << LoadError();
}

// The development folder of converted worlds: none unless [Assets] DevelopmentWorlds names one;
// a relative one stands in the game folder, and a mounted release keeps it too.
TEST_F(ClientToml, DevelopmentWorldsNameTheFolderOfConvertedWorlds)
{
    EXPECT_TRUE(Load().developmentWorldFolder.empty());
    Write("client.toml", "[Assets]\nDevelopmentWorlds = \"content/./worlds\"\n");
    // The folder is never created, so this also shows that its existence is not checked.
    EXPECT_EQ(fs::path(Load().developmentWorldFolder), folder_ / "content" / "worlds");
    Write("client.toml", "[Assets]\nDevelopmentWorlds = \"/srv/worlds\"\n");
    LaunchOptions options;
    // A preset source makes LoadClientToml return before it looks for packs; the development
    // folder has to be read ahead of that return.
    options.assetSource = u"/nowhere/release.kvpak";
    LoadClientToml(options, folder_, true, kBuiltField);
    EXPECT_EQ(fs::path(options.developmentWorldFolder), fs::path("/srv/worlds"));
}

TEST_F(ClientToml, CopyDataSourceSettings)
{
    LaunchOptions options = Load();
    // Differs from the 0 that DataSourceSettings starts with, so a limit that was not copied would
    // be noticed.
    options.maxAssetBytes = 99;
    const DataSourceSettings copy = CopyDataSourceSettings(options);
    EXPECT_EQ(copy.assetSource, options.assetSource);
    EXPECT_EQ(copy.worldLoadLogPath, options.worldLoadLogPath);
    EXPECT_EQ(copy.maxAssetBytes, 99u);
}

} // namespace
} // namespace native
