#include "client/settings/client_toml.h"

#include "platform/test_temp_folder.h"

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

Field MakeField(std::string_view text)
{
    Field field{};
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}

const Field kBuiltField = MakeField("127.0.0.1");

class ClientToml : public ::testing::Test
{
  protected:
    void SetUp() override { fs::create_directory(folder_ / "data"); }

    void Write(const fs::path& name, const std::string& content) { std::ofstream(folder_ / name) << content; }

    LaunchOptions Load(bool readSettingsFiles = true, const Field& field = kBuiltField)
    {
        LaunchOptions options;
        LoadClientToml(options, folder_, readSettingsFiles, field);
        return options;
    }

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
    field.fill('1');
    EXPECT_EQ(LoadError(false, field),
              "Hex-edited KorvanLoginIPv4 must be NUL-terminated within its 16-byte field");
    EXPECT_EQ(LoadError(false, MakeField("1.2.3")), "LoginAddress must be a numeric IPv4 address");
}

TEST_F(ClientToml, ClientTomlKeys)
{
    Write("client.toml", "[network]\nloginaddress = \"127.0.0.2\"\n");
    Write("game.ini", "[Network]\nLoginAddress=127.0.0.3\nAdmission=SessionTicket\n");
    LaunchOptions options = Load();
    EXPECT_EQ(options.loginAddress, "127.0.0.2"); // client.toml wins over game.ini
    EXPECT_TRUE(options.originalClientAdmission); // the default once a file is read

    Write("client.toml", "[Network]\nAdmission = \"SessionTicket\"\n");
    options = Load();
    EXPECT_EQ(options.loginAddress, "127.0.0.1"); // the field as built, unchanged
    EXPECT_FALSE(options.originalClientAdmission);

    Write("client.toml", "this is [not toml");
    EXPECT_TRUE(Load().originalClientAdmission); // reads as an empty document
}

TEST_F(ClientToml, GameIniAloneIsRead)
{
    Write("game.ini", "[Network]\nLoginAddress=127.0.0.3\n");
    const LaunchOptions options = Load();
    EXPECT_EQ(options.loginAddress, "127.0.0.3");
    EXPECT_TRUE(options.originalClientAdmission);
}

TEST_F(ClientToml, BadValuesGiveTheirTexts)
{
    const std::string admission = "client.toml [Network] Admission must be SessionTicket or OriginalClient";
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
            ADD_FAILURE() << c.address;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.text) << c.address;
        }
    }
    for (const char* good : {"0.0.0.1", "255.255.255.254", "10.0.0.5", "127.0.0.1"})
    {
        EXPECT_NO_THROW(ParseLoginAddress(good)) << good;
    }
}

TEST_F(ClientToml, DataSourceChoice)
{
    Write("data.kvh", "");
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "data.kvh");
    fs::remove(folder_ / "data.kvh");
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "data");

    fs::remove(folder_ / "data");
    const std::string missing = (folder_ / KORVAN_BUILTIN_ASSET_SOURCE).lexically_normal().string();
    EXPECT_EQ(LoadError(),
              "Asset source is missing: " + missing +
                  ". Place data.kvh and data.kvf (or the data folder) beside game.exe, or set [Assets] "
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
    EXPECT_EQ(LoadError().substr(0, 26), "Asset source is missing: /");
    Write("packs/patch.kvpak", "");
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "packs/main.kvpak;;patch.kvpak");

    Write("client.toml", "[Assets]\nPack = \"" + (folder_ / "packs").string() + "\"\n");
    EXPECT_EQ(fs::path(Load().assetSource), folder_ / "packs");
}

TEST_F(ClientToml, CopyDataSourceSettings)
{
    LaunchOptions options = Load();
    options.maxAssetBytes = 99;
    const DataSourceSettings copy = CopyDataSourceSettings(options);
    EXPECT_EQ(copy.assetSource, options.assetSource);
    EXPECT_EQ(copy.worldLoadLogPath, options.worldLoadLogPath);
    EXPECT_EQ(copy.maxAssetBytes, 99u);
}

} // namespace
} // namespace native
