// The realm's checked-in login key and the whole sign-in against it: with the key's digest
// pinned the sign-in runs from the greeting to the roster; a build that pins the test key
// (as scripts/test.sh configures it) signs in with its own pins.

#include "client/net/login_session.h"
#include "platform/crypto.h"
#include "platform/test_temp_folder.h"
#include "tools/realm/realm_sign_in.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// One account and two servers, the first of them unavailable, so a sign-in that names no server
// has to pass over it and choose server 2. ExpectedSteps spells out these values and must change
// with them.
realm::TestRealmConfig SignInConfig()
{
    realm::TestRealmConfig config;
    config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
    config.lifetimeMs = 20000;
    config.accounts = {{"demo", "demo-password", 0, 4242, 0}};
    config.servers = {{1, 2, 0, 1000, "Closed", {127, 0, 0, 1}, 0}, {2, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    // The characters sit in slots 0 and 2, so the roster has a gap and the printed slot numbers
    // are 1 and 3.
    config.characters = {realm::ParseRealmCharacter("0:101:Aria:0:2:7"),
                         realm::ParseRealmCharacter("2:103:Cato:1:1:3")};
    config.faction = 1;
    return config;
}

// Address and ports are read from the running realm. No server id is set, which leaves the choice
// to SignIn.
realm::SignInRequest RequestFor(const realm::TestRealm& realm, native::PinnedDigestList pins)
{
    realm::SignInRequest request;
    request.address = realm.address();
    request.loginPort = realm.port();
    request.characterPort = realm.characterPort();
    request.pins = std::move(pins);
    request.budgetMs = 5000;
    return request;
}

std::vector<std::string> ExpectedSteps(const realm::TestRealm& realm)
{
    return {"greeting: 127.0.0.1:" + std::to_string(realm.port()) + ", login key matches a pinned digest",
            "login: accepted, account 4242",
            "server list: 1 Closed (0/1000, unavailable), 2 Ashfall (10/1000)",
            "server 2 selected: character service at 127.0.0.1",
            "admission: admitted, world receive mode 2",
            "roster: faction 1, 1 Aria (id 101, level 1), 3 Cato (id 103, level 1)"};
}

// Must match the account in SignInConfig, or the realm has no such login.
native::LoginCredentials Demo()
{
    return native::MakeLoginCredentials(u"demo", u"demo-password");
}

// Signs in three times against one realm: with the right pin, with none and with a wrong one. Only
// the first may succeed.
TEST(TestRealmKey, TheCheckedInKeyIsGreetedWithAndItsPinnedDigestSignsIn)
{
    realm::TestRealm realm(SignInConfig());
    // Ties the digest the build was given to the key the realm really loaded; the pins below are
    // made from that same digest.
    EXPECT_EQ(platform::HexLower(realm.modulusDigest()), KORVAN_TEST_REALM_KEY_DIGEST);
    EXPECT_EQ(realm::SignIn(RequestFor(realm, native::ParseLoginKeyDigests(KORVAN_TEST_REALM_KEY_DIGEST)), Demo()),
              ExpectedSteps(realm));
    // Checks the realm's side too: account 4242 came in by ticket, which is the request's default
    // admission setting.
    EXPECT_TRUE(realm.waitForEvent("admission 4242 ticket", 1000));

    // Unpinned, or pinned to another key, the realm is refused at the greeting.
    native::PinnedDigestList other = native::ParseLoginKeyDigests(KORVAN_TEST_REALM_KEY_DIGEST);
    // Flipping one bit gives a digest that is well formed but certain to differ from the realm's.
    other.front()[0] ^= 1;
    for (const native::PinnedDigestList& pins : {native::PinnedDigestList{}, other})
    {
        try
        {
            realm::SignIn(RequestFor(realm, pins), Demo());
            ADD_FAILURE() << "signed in with " << pins.size() << " other pins";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "The login server's identity could not be verified.");
        }
    }
}

// Each case spoils one thing in the good key file and expects the message for just that fault.
TEST(TestRealmKey, ADamagedKeyFileIsRefusedWithItsFault)
{
    std::ifstream in(KORVAN_TEST_REALM_KEY_FILE);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string good = whole.str();
    const auto replaced = [&](const std::string& name, const std::string& value)
    {
        // Finds where the value starts: the 4 stands for the newline and " = ". The newline and
        // the " = " in the search keep "modulus" from matching "modulus-sha256". The field must
        // not be on the file's first line, where no newline precedes it.
        const std::size_t at = good.find("\n" + name + " = ") + name.size() + 4;
        return good.substr(0, at) + value + good.substr(good.find('\n', at));
    };
    const std::string prefix = "Test realm key file ";
    // The values are chosen to reach one check each: "10001" is valid hex but no partner to the
    // public exponent, "ff" is odd but only 8 bits long, and "1000g" has a digit that isn't hex.
    // The shortened modulus no longer fits its digest either, so that case also holds the size
    // check ahead of the digest check.
    const struct
    {
        std::string text;
        std::string fault;
    } cases[] = {
        {replaced("modulus-sha256", std::string(64, '0')),
         "modulus-sha256 is missing or is not the digest of the modulus"},
        {replaced("private-exponent", "10001"), "the exponents do not form a key with the modulus"},
        {replaced("modulus", "ff"),
         "the modulus must be odd and exactly 1024 bits, the public exponent at most 512 bits"},
        {replaced("public-exponent", "1000g"), "public-exponent is not a hexadecimal number of at most 1024 bits"},
        {good + "modulus = 1\n", "a line is not \"name = value\" or repeats a name"},
    };
    platform::TestTempFolder folder;
    const std::filesystem::path file = folder.path() / "key.txt";
    for (const auto& c : cases)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the file is loaded; trunc drops the previous case's text.
        std::ofstream(file, std::ios::trunc) << c.text;
        try
        {
            realm::LoadRealmKeyFile(file);
            ADD_FAILURE() << "accepted: " << c.fault;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(error.what(), prefix + file.string() + ": " + c.fault);
        }
    }
    // Shows that the undamaged file loads, so the refusals above come from the changes made to it.
    EXPECT_NO_THROW(realm::LoadRealmKeyFile(KORVAN_TEST_REALM_KEY_FILE));
}

// The build's own pins, as the game and the demo's sign-in use them.
TEST(TestRealmKey, APinnedBuildSignsInToTheRealmWithItsOwnPins)
{
    const native::PinnedDigestList pins = native::PinnedLoginKeyDigests();
    const native::PinnedDigestList test = native::ParseLoginKeyDigests(KORVAN_TEST_REALM_KEY_DIGEST);
    // Pins depend on how the build was configured, so a missing test key skips the test instead of
    // failing it.
    if (std::find(pins.begin(), pins.end(), test.front()) == pins.end())
    {
        GTEST_SKIP() << "this build does not pin the test realm's key; configure it with "
                        "-DKORVAN_LOGIN_KEY_DIGESTS=" KORVAN_TEST_REALM_KEY_DIGEST
                        " (the modulus-sha256 of tools/realm/test_login_key.txt), as scripts/test.sh does";
    }
    realm::TestRealm realm(SignInConfig());
    // Passes the full list of pins, which may hold other digests besides the test key's.
    EXPECT_EQ(realm::SignIn(RequestFor(realm, pins), Demo()), ExpectedSteps(realm));
}

} // namespace
