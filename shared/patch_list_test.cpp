/*
 * Tests the patch list reader, the relative-path rule and the signature checks on lists built in
 * memory. FileLine and List assemble the text, so each case spells out just the part it is about.
 * The reader tests call ParsePatchList directly, without a signature; the SignedPatchList tests
 * sign the same kind of text with fixture keys and go through the verifying functions. Failures
 * are compared by their full sentence, so rewording a message in the reader means changing it here
 * as well.
 */
#include "shared/patch_list.h"

#include "shared/launcher_helpers.h"

#include "tools/fixtures/test_signing_key.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

// Has the form of a SHA-256 digest, which is all the reader checks; it belongs to no real content.
const std::string kHash(64, 'a');

// digests is the comma-separated field as written, so a case can give a count that does not fit
// size.
std::string FileLine(std::string_view path, std::uint64_t size, std::string_view digests, std::string_view keep = "-")
{
    return "file\t" + std::string(keep) + "\t" + std::to_string(size) + "\t" + kHash + "\t" + std::string(digests) +
           "\t" + std::string(path) + "\n";
}

// Supplies a header, version and chunk size that pass, so a failure comes from records. With
// chunks of 4194304 bytes, a small file needs exactly one digest.
std::string List(std::string_view records)
{
    return "LUMARIS-PATCH 1\nversion\t7\nchunk\t4194304\n" + std::string(records);
}

// Also covers what the reader tolerates: extra text after the header's 1, CR line ends, a repeated
// version where the later 12 wins over 3, and unknown or blank lines. The final version line has a
// third field, so it is skipped and 12 stays. The notes end in a lone backslash, which must
// survive.
TEST(PatchList, ReadsEveryRecord)
{
    const std::string text = "QUILLMERE-PATCH 12 trailing\r\nversion\t3\r\nchunk\t65536\nversion\t12\n"
                             "launcher\t" + kHash + "\t1234\tLumarisLauncher\n"
                             "launcher\t" + std::string(64, 'A') + "\t9\tIgnored\n"
                             "file\tk\t0\t" + kHash + "\td0\tconfig/user.ini\n"
                             "file\t-\t100000\t" + kHash + "\td0,d1\tdata/a.pak\n"
                             "channel\tbeta\nrelease\tSpring\nnotes\tline\\nnext\\ttab\\\\end\\\n"
                             "# comment\n\nunknown\trecord\nversion\t1\textra\n";
    PatchList list;
    std::string message;
    ASSERT_TRUE(ParsePatchList(text, list, message)) << message;
    EXPECT_EQ(list.version, 12);
    EXPECT_EQ(list.chunkSize, 65536u);
    EXPECT_EQ(list.launcherSha256, kHash);
    EXPECT_EQ(list.launcherSize, 1234u);
    EXPECT_EQ(list.launcherName, "LumarisLauncher");
    EXPECT_EQ(list.channel, "beta");
    EXPECT_EQ(list.release, "Spring");
    EXPECT_EQ(list.notes, "line\nnext\ttab\\end\\");
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_TRUE(list.files[0].keep);
    EXPECT_FALSE(list.files[1].keep);
    EXPECT_EQ(list.files[1].path, "data/a.pak");
    // 100000 bytes in chunks of 65536 make two pieces, the second with the remaining 34464 bytes.
    // Its key uses the digest text as it stands in the list.
    const std::vector<ChunkPiece> pieces = PiecesOf(list.files[1], list.chunkSize);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].offset, 65536u);
    EXPECT_EQ(pieces[1].size, 100000u - 65536u);
    EXPECT_EQ(PieceKey(pieces[1]), "d1:34464");

    // An upper-case launcher digest is skipped: the list names no launcher.
    ASSERT_TRUE(ParsePatchList(List("launcher\t" + std::string(64, 'A') + "\t1\tLumarisLauncher\n"), list, message));
    EXPECT_TRUE(list.launcherSha256.empty());
}

TEST(PatchList, EachFaultHasItsSentence)
{
    const std::string notAList = "The patch server sent something that is not a patch list.";
    const std::string badEntry = "The patch list has a bad entry.";
    const std::string incomplete = "The patch list is incomplete.";
    const std::string twice = "The patch list names a file twice.";
    const std::string sizes = "The patch list does not match its own sizes.";
    const std::string badChunk = "The patch list has a bad chunk entry.";
    // Valid parameters: the average, 1048576, is a power of two. One case below swaps in 1000000,
    // which is not, and must fail even though its cdcfile record is good.
    const std::string cdc = "cdcparams\tfastcdc1\t262144\t1048576\t4194304\n";
    // Most cases break one rule and keep the rest valid, so the sentence shows which check
    // answered. The chunk sizes 65535 and 67108865 lie just outside the accepted range. The
    // 9000000-byte file needs 3 digests, so 1 and 4 are both refused. A content-defined piece of
    // 100 for 300 bytes is a size mismatch, while 301 runs past the end and is a bad chunk entry.
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {"", notAList},
        {"LUMARIS-PATCH 2\nversion\t1\nchunk\t65536\n", notAList},
        {"lumaris-patch 1\n", notAList},
        {"LUMARIS-PATCH 1\nchunk\t4194304\n", incomplete},
        {"LUMARIS-PATCH 1\nversion\t0\nchunk\t4194304\n", incomplete},
        {"LUMARIS-PATCH 1\nversion\t1\nchunk\t65535\n", incomplete},
        {"LUMARIS-PATCH 1\nversion\t1\nchunk\t67108865\n", incomplete},
        {List(FileLine("../evil.exe", 1, "d")), badEntry},
        {List(FileLine("a\\b", 1, "d")), badEntry},
        {List(FileLine("C:/b", 1, "d")), badEntry},
        {List("file\t-\t1\t" + std::string(64, 'A') + "\td\ta\n"), badEntry},
        {List(FileLine("a.dll", 1, "d") + FileLine("A.DLL", 1, "d")), twice},
        {List(FileLine("big", 9000000, "d")), sizes},
        {List(FileLine("big", 9000000, "d,d,d,d")), sizes},
        {List(FileLine("empty", 0, "d,d")), sizes},
        {List(FileLine("huge", 1099511627777ull, "d")), sizes},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:100\tbig.ucas\n"), sizes},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:300\tother.ucas\n"), badChunk},
        {List(FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:300\tbig.ucas\n"), badChunk},
        {List("cdcparams\tfastcdc1\t262144\t1000000\t4194304\n" + FileLine("big.ucas", 300, "d") +
              "cdcfile\t0123456789abcdef:300\tbig.ucas\n"),
         badChunk},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:300\tbig.ucas\n" +
              "cdcfile\t0123456789abcdef:300\tbig.ucas\n"),
         badChunk},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789ABCDEF:300\tbig.ucas\n"), badChunk},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef-300\tbig.ucas\n"), badChunk},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:0,0123456789abcdef:300\tbig.ucas\n"),
         badChunk},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:301\tbig.ucas\n"), badChunk},
        {List(cdc + FileLine("big.ucas", 300, "d") + "cdcfile\t0123456789abcdef:300\tBIG.ucas\n"), badChunk},
    };
    // A new list and message for each case keep a sentence left by an earlier one from satisfying
    // the comparison.
    for (const auto& c : cases)
    {
        PatchList list;
        std::string message;
        EXPECT_FALSE(ParsePatchList(c.text, list, message)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

// The pieces of 100 and 200 bytes are far below the minimum of 262144 and still pass, because the
// reader holds each piece only to the maximum. The file of 300 bytes must carry its fixed digest
// as well, since the digest count is checked whether or not there are content-defined pieces.
TEST(PatchList, ContentDefinedPiecesLieBackToBack)
{
    const std::string text = List("cdcparams\tfastcdc1\t262144\t1048576\t4194304\n" + FileLine("big.ucas", 300, "d") +
                                  FileLine("plain", 0, "d") +
                                  "cdcfile\t0123456789abcdef:100,fedcba9876543210:200\tbig.ucas\n");
    PatchList list;
    std::string message;
    ASSERT_TRUE(ParsePatchList(text, list, message)) << message;
    EXPECT_EQ(list.cdcAverage, 1048576u);
    const std::vector<ChunkPiece> pieces = PiecesOf(list.files[0], list.chunkSize);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].offset, 0u);
    EXPECT_EQ(pieces[0].size, 100u);
    EXPECT_EQ(pieces[1].offset, 100u);
    EXPECT_EQ(pieces[1].size, 200u);
    EXPECT_EQ(pieces[1].hash, "fedcba9876543210");
    // "plain" has no cdcfile record, so PiecesOf falls back to its digests and gives one piece for
    // the empty file.
    EXPECT_EQ(PiecesOf(list.files[1], list.chunkSize).size(), 1u);
    // The first 8 bytes of the well-known SHA-256 test value for "abc".
    EXPECT_EQ(PieceHash16(std::string_view("abc")), "ba7816bf8f01cfea");
}

TEST(SafeRelativePath, RefusesEscapesDevicesAndOddComponents)
{
    // "a/" and "a//b" fail through an empty component, "x./y" and "a /b" through a trailing dot or
    // space inside the path. The device names are tried in mixed case, with an extension and below
    // a folder.
    for (const char* refused : {"", "/abs", "a//b", "a/", "../evil.exe", "a/./b", "x./y", "a /b", "con.txt", "a/COM1",
                                "lpt9", "Nul", "a|b", "a?b", "a\"b", "tab\there", "a:b"})
    {
        EXPECT_FALSE(IsSafeRelativePath(refused)) << refused;
    }
    // Near misses that must pass: "console" and "com10" only begin like device names, the accented
    // name has bytes above 0x7F, and a leading dot is allowed where a trailing one is not.
    for (const char* accepted : {"console.dll", "com10.txt", "Data/\xC3\xA9t\xC3\xA9.pak", "a.b/c", ".hidden"})
    {
        EXPECT_TRUE(IsSafeRelativePath(accepted)) << accepted;
    }
}

// key_ is the signer that the tests list as accepted, and other_ provides a signature or a list
// entry that does not match it. GoogleTest builds a new fixture object for each test, so no test
// sees another's keys.
class SignedPatchList : public ::testing::Test
{
  protected:
    std::string sign(const fixtures::TestSigningKey& key, std::string_view body)
    {
        return key.signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    }
    fixtures::TestSigningKey key_;
    fixtures::TestSigningKey other_;
};

// The accepted variations are line ends after the signature and a matching key that is not the
// first in the list. A trailing space is not trimmed and makes 129 characters, and upper-case
// digits are refused although they would denote the same bytes.
TEST_F(SignedPatchList, VerifiesOnlyTheSignedBytesUnderAListedKey)
{
    const std::string body = List(FileLine("a", 1, "d"));
    const std::string signature = sign(key_, body);
    EXPECT_TRUE(VerifyDetachedSignature(body, signature + "\r\n", key_.publicKeyHex()));
    EXPECT_TRUE(VerifyDetachedSignature(body, signature, other_.publicKeyHex() + "," + key_.publicKeyHex()));

    std::string upper = signature;
    for (char& c : upper)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string tampered = body;
    // The body ends in a tab, "a" and a newline, so this changes one bit of the tab before the
    // path.
    tampered[tampered.size() - 3] ^= 1;
    EXPECT_FALSE(VerifyDetachedSignature(body, upper, key_.publicKeyHex()));
    EXPECT_FALSE(VerifyDetachedSignature(tampered, signature, key_.publicKeyHex()));
    EXPECT_FALSE(VerifyDetachedSignature(body, sign(other_, body), key_.publicKeyHex()));
    EXPECT_FALSE(VerifyDetachedSignature(body, "", key_.publicKeyHex()));
    EXPECT_FALSE(VerifyDetachedSignature(body, signature, ""));
    EXPECT_FALSE(VerifyDetachedSignature(body, signature + " ", key_.publicKeyHex()));
}

TEST_F(SignedPatchList, EachTamperingFailsWithItsText)
{
    const std::string body = List(FileLine("data/a.pak", 1, "d"));
    const std::string signature = sign(key_, body);
    PatchList list;
    std::string message;
    // This successful read fills list, and the loop below reuses it, so the final check there
    // proves that a refused read clears the earlier files.
    ASSERT_TRUE(ReadSignedPatchList(body, signature + "\n", key_.publicKeyHex(), list, message)) << message;
    EXPECT_EQ(list.files.at(0).path, "data/a.pak");

    const std::string unsigned_ = "The patch list is not signed by Lumaris. Nothing was changed.";
    std::string changedByte = body;
    // The result, "data/b.pak", is still a well-formed list, so only the signature can refuse it.
    // The added newline in the second case is likewise harmless to the reader but not covered by
    // the signature.
    changedByte[body.find("a.pak")] = 'b';
    std::string changedSignature = signature;
    // Swaps one hexadecimal digit for another, so the length and digit checks still pass and the
    // refusal has to come from the verification itself.
    changedSignature[10] = changedSignature[10] == '0' ? '1' : '0';
    const struct
    {
        std::string body;
        std::string signature;
        std::string keys;
        std::string message;
    } cases[] = {
        {changedByte, signature, key_.publicKeyHex(), unsigned_},
        {body + "\n", signature, key_.publicKeyHex(), unsigned_},
        {body, changedSignature, key_.publicKeyHex(), unsigned_},
        {body, sign(other_, body), key_.publicKeyHex(), unsigned_},
        {body, "", key_.publicKeyHex(), unsigned_},
        {body, signature, "", unsigned_},
        // Correctly signed but not a good list: the reader's sentence.
        {"LUMARIS-PATCH 1\nversion\t1\n", sign(key_, "LUMARIS-PATCH 1\nversion\t1\n"), key_.publicKeyHex(),
         "The patch list is incomplete."},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(ReadSignedPatchList(c.body, c.signature, c.keys, list, message));
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(list.files.empty());
    }
}

// The image counts only when the signature holds and the signed digest matches. One extra byte in
// the image breaks the digest, and one extra byte in the body breaks the signature.
TEST_F(SignedPatchList, NamesTheLauncherImage)
{
    const std::string image = "launcher image bytes";
    const std::string body = List("launcher\t" + Sha256HexOfText(image) + "\t20\tLumarisLauncher\n");
    const std::string signature = sign(key_, body);
    EXPECT_TRUE(LoadSignedPatchList(image, body, signature, key_.publicKeyHex()));
    EXPECT_FALSE(LoadSignedPatchList(image + "!", body, signature, key_.publicKeyHex()));
    EXPECT_FALSE(LoadSignedPatchList(image, body + "\n", signature, key_.publicKeyHex()));
    EXPECT_FALSE(LoadSignedPatchList(image, body, "", key_.publicKeyHex()));
    EXPECT_FALSE(LoadSignedPatchList(image, body, signature, ""));
    // Correctly signed and readable, but without a launcher record, so it vouches for no image.
    const std::string unnamed = List("");
    EXPECT_FALSE(LoadSignedPatchList(image, unnamed, sign(key_, unnamed), key_.publicKeyHex()));
}

} // namespace
} // namespace launcher
