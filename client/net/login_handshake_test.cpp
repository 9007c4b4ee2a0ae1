/*
 * Drives the key exchange and the parsers around it without a socket. A synthetic greeting goes
 * through RunLoginKeyExchange with its own modulus digest as the pin, and the resulting handshake
 * is turned into a reply frame whose fields are checked. Refusals are compared by their exact
 * text. Stream secrets are derived from a fixed 32-byte pattern, so the expected key and counter
 * bytes can be computed beside them. The last tests cover the fixed-width credential block and the
 * digest list setting.
 */
#include "client/net/login_handshake.h"
#include "client/net/login_session.h"
#include "platform/bignum.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// A greeting with a made-up odd 1024-bit modulus and the exponent 65537.
LoginGreeting MakeGreeting(std::uint8_t mode = 1)
{
    LoginGreeting greeting{};
    greeting[0] = mode;
    greeting[1] = 64;
    greeting[2] = 128;
    // The exponent is stored little-endian: 1 in byte 0 and 1 in byte 2 give 1 + 65536 = 65537.
    greeting[kGreetingExponentOffset] = 0x01;
    greeting[kGreetingExponentOffset + 2] = 0x01;
    for (std::size_t i = 0; i < kGreetingModulusSize; ++i)
    {
        // The sum is cut to a byte, so i = 4 gives 157 + 124 = 281, stored as 25.
        greeting[kGreetingModulusOffset + i] = static_cast<std::uint8_t>(0x9D + 31 * i);
    }
    // The exchange refuses an even modulus or one below 1024 bits; byte 0 is the lowest and byte
    // 127 the highest, so these two bits decide both.
    greeting[kGreetingModulusOffset] |= 1;
    greeting[kGreetingModulusOffset + 127] |= 0x80;
    return greeting;
}

// Covers the 128 modulus bytes alone, so changing the mode or a length byte leaves the digest, and
// thus the pin, matching.
platform::Sha256Digest ModulusDigest(const LoginGreeting& greeting)
{
    return platform::Sha256(std::span<const std::uint8_t>(greeting.data() + kGreetingModulusOffset, 128));
}

std::string ExchangeFailure(const LoginGreeting& greeting, const PinnedDigestList& pins)
{
    try
    {
        RunLoginKeyExchange(greeting, pins);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "accepted";
}

TEST(LoginKeyExchange, AcceptsAPinnedModeOneGreeting)
{
    LoginGreeting greeting = MakeGreeting();
    std::unique_ptr<LoginHandshake> handshake = RunLoginKeyExchange(greeting, {ModulusDigest(greeting)});
    EXPECT_TRUE(handshake->modeOne);
    EXPECT_EQ(handshake->responseLength,
              LoginResponseLengthByte(platform::LittleEndianBitLength(handshake->response)));
    std::vector<std::uint8_t> reply = BuildGreetingReply(*handshake);
    ASSERT_EQ(reply.size(), kGreetingReplyLength);
    // The frame length counts its own 4-byte header: 4 + 1 length byte + 128 response bytes = 133.
    // The opcode A101 follows low byte first.
    EXPECT_EQ(reply[0], 133);
    EXPECT_EQ(reply[2], 0x01);
    EXPECT_EQ(reply[3], 0xA1);
    EXPECT_EQ(reply[4], handshake->responseLength);
    EXPECT_TRUE(std::equal(handshake->response.begin(), handshake->response.end(), reply.begin() + 5));
}

TEST(LoginKeyExchange, RefusesUnverifiedOrMalformedGreetings)
{
    const std::string identity = "The login server's identity could not be verified.";
    const std::string lengths = "Unsupported original login cipher mode or public parameter lengths";
    const std::string parameters = "Invalid legacy login public parameters or random material";
    struct Case
    {
        const char* name;
        void (*change)(LoginGreeting&);
        // Whether the digest is taken from the changed greeting. With true the modulus matches its
        // pin, so unless emptyPins is set the refusal must come from another check; with false the
        // pin still names the unchanged modulus.
        bool pinAfterChange;
        bool emptyPins;
        std::string expected;
    };
    const Case cases[] = {
        {"no pinned digest", [](LoginGreeting&) {}, true, true, identity},
        {"another server's key", [](LoginGreeting& g) { g[kGreetingModulusOffset + 5] ^= 1; }, false, false,
         identity},
        {"mode 0 though pinned", [](LoginGreeting& g) { g[0] = 0; }, true, false, identity},
        {"mode 2", [](LoginGreeting& g) { g[0] = 2; }, true, false, identity},
        {"exponent length 63", [](LoginGreeting& g) { g[1] = 63; }, true, false, lengths},
        {"modulus length 127", [](LoginGreeting& g) { g[2] = 127; }, true, false, lengths},
        {"modulus of 1023 bits", [](LoginGreeting& g) { g[kGreetingModulusOffset + 127] &= 0x7F; }, true,
         false, parameters},
        {"even modulus", [](LoginGreeting& g) { g[kGreetingModulusOffset] &= 0xFE; }, true, false,
         parameters},
        {"exponent 1",
         [](LoginGreeting& g)
         {
             // Clears the 1 in byte 2 as well, which would otherwise leave 65537.
             std::fill_n(g.begin() + kGreetingExponentOffset, 64, 0);
             g[kGreetingExponentOffset] = 1;
         },
         true, false, parameters},
    };
    for (const Case& c : cases)
    {
        LoginGreeting greeting = MakeGreeting();
        PinnedDigestList pins = {ModulusDigest(greeting)};
        c.change(greeting);
        if (c.pinAfterChange)
            pins = {ModulusDigest(greeting)};
        if (c.emptyPins)
            pins.clear();
        EXPECT_EQ(ExchangeFailure(greeting, pins), c.expected) << c.name;
    }
}

TEST(LoginKeyExchange, ResponseLengthByteRoundsBytesUpToWholeWords)
{
    // 992 bits are 124 bytes, already a multiple of 4; 993 bits need 125 bytes and go up to 128.
    // Zero bits stay 0.
    const std::pair<std::size_t, int> cases[] = {{1000, 128}, {992, 124}, {1024, 128},
                                                 {993, 128},  {1, 4},     {0, 0}};
    for (auto [bits, expected] : cases)
    {
        EXPECT_EQ(LoginResponseLengthByte(bits), expected) << bits;
    }
}

TEST(LoginKeyExchange, StreamsShareTheKeyAndSplitTheCounters)
{
    std::array<std::uint8_t, 32> material{};
    // Runs from 1 to 218 in steps of 7, so no two bytes are equal and a wrong offset shows up.
    for (std::size_t i = 0; i < material.size(); ++i)
        material[i] = static_cast<std::uint8_t>(i * 7 + 1);
    auto secret = [&](bool modeOne, SessionStream s) { return DeriveStreamSecret(material, modeOne, s); };

    for (SessionStream s : {SessionStream::LoginSend, SessionStream::LoginReceive,
                            SessionStream::CharacterSend, SessionStream::CharacterReceive})
    {
        EXPECT_TRUE(std::equal(material.begin(), material.begin() + 16, secret(true, s).begin()));
    }
    auto loginReceive = secret(true, SessionStream::LoginReceive);
    EXPECT_TRUE(std::equal(material.begin() + 16, material.end(), loginReceive.begin() + 16));
    // The character streams start from the first half of SHA-256 over material bytes 16 to 31, not
    // from those bytes themselves.
    platform::Sha256Digest counter =
        platform::Sha256(std::span<const std::uint8_t>(material.data() + 16, 16));
    auto characterReceive = secret(true, SessionStream::CharacterReceive);
    EXPECT_TRUE(std::equal(counter.begin(), counter.begin() + 16, characterReceive.begin() + 16));

    // Mode 1 sets the two directions apart in the top bit of the last counter byte.
    for (auto [send, receive] : {std::pair{SessionStream::LoginSend, SessionStream::LoginReceive},
                                 std::pair{SessionStream::CharacterSend, SessionStream::CharacterReceive}})
    {
        auto modeOneSend = secret(true, send);
        auto expected = secret(true, receive);
        expected[31] ^= 0x80;
        EXPECT_EQ(modeOneSend, expected);
        EXPECT_EQ(secret(false, send), secret(false, receive));
    }
    EXPECT_THROW(DeriveStreamSecret(nullptr, SessionStream::LoginSend), std::runtime_error);
}

TEST(LoginCredentials, FillsNameAndPasswordFieldsAndWipesOnMove)
{
    LoginCredentials credentials =
        MakeLoginCredentials(u"an-account-name-longer-than-thirty-two", u"a-password-longer-than-16");
    const auto& bytes = credentials.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 32), "an-account-name-longer-than-thir");
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.end()), "a-password-longe");

    LoginCredentials shortOnes = MakeLoginCredentials(u"ab", u"c");
    // Index 2 is the first byte after "ab"; index 33 is the first after "c", whose field starts at
    // 32.
    EXPECT_EQ(shortOnes.bytes()[2], 0);
    EXPECT_EQ(shortOnes.bytes()[33], 0);
    LoginCredentials moved = std::move(shortOnes);
    EXPECT_EQ(moved.bytes()[0], 'a');
    // Reads the moved-from object on purpose: the move must leave 48 zero bytes behind.
    EXPECT_EQ(shortOnes.bytes(), (std::array<std::uint8_t, 48>{}));

    for (auto [name, password] : {std::pair{u"", u"x"}, std::pair{u"x", u""}})
    {
        try
        {
            MakeLoginCredentials(name, password);
            ADD_FAILURE() << "accepted empty credentials";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Login credentials are empty");
        }
    }
}

TEST(PinnedLoginKeyDigests, ParsesTheSettingsHexList)
{
    std::string a(64, 'a');
    std::string b = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    PinnedDigestList list = ParseLoginKeyDigests(a + ", " + b);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0][0], 0xAA);
    // Byte 15 comes from digits 30 and 31, the upper-case FF; the list accepts both cases and the
    // blank after the comma.
    EXPECT_EQ(list[1][15], 0xFF);
    EXPECT_TRUE(ParseLoginKeyDigests("").empty());
    EXPECT_THROW(ParseLoginKeyDigests("abc"), std::runtime_error);
    // Right length but no hex digit, so this reaches the digit check rather than the length check.
    EXPECT_THROW(ParseLoginKeyDigests(std::string(64, 'g')), std::runtime_error);
}

} // namespace
} // namespace native
