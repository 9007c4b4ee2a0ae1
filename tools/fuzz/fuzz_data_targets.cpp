// Fuzz targets for the game-data back-ends: KVPAK packs, the archive pair, asset names and the
// signed-record check.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/archive_pair.h"
#include "client/data/asset_name.h"
#include "client/data/game_data.h"
#include "client/data/pack.h"
#include "client/data/release_signature.h"
#include "platform/crypto.h"
#include "tools/fixtures/pack_writer.h"

#include <algorithm>
#include <cstring>

namespace fuzz
{
namespace
{

// Reads of a fuzzed data source stay small; the bound itself is one of the things checked.
constexpr std::uint64_t kReadBound = 1u << 20;
constexpr std::size_t kMaxReadsPerInput = 32;

std::uint32_t TakeU32(std::span<const std::uint8_t>& input)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && !input.empty(); ++i)
    {
        value |= static_cast<std::uint32_t>(input[0]) << (8 * i);
        input = input.subspan(1);
    }
    return value;
}

// Everything a game-data user does with an opened source, on every entry it lists.
void ExerciseGameData(const native::GameData& data)
{
    const std::vector<std::u16string> names = data.list();
    std::size_t reads = 0;
    for (const std::u16string& name : names)
    {
        if (reads++ == kMaxReadsPerInput)
        {
            break;
        }
        try
        {
            (void)data.exists(name);
            (void)data.size(name);
            (void)data.read(name);
            (void)data.cookedTwin(name);
            const std::size_t slash = name.find_last_of(u"\\/");
            (void)data.findByBaseName(slash == std::u16string::npos ? name : name.substr(slash + 1));
        }
        catch (const std::exception&)
        {
            // One bad entry is refused on its own; the others stay readable.
        }
    }
    (void)data.entryCount();
}

// The made-up naming key the seed packs were written with; no verification key, so a pack
// opens only on its registered digest.
native::PackTrust FuzzPackTrust()
{
    native::PackTrust trust;
    trust.verificationKey.clear();
    native::PackNamingKey naming{};
    for (std::size_t i = 0; i < naming.size(); ++i)
    {
        naming[i] = static_cast<std::uint8_t>(0x3C ^ (i * 11));
    }
    trust.namingKey = naming;
    return trust;
}

} // namespace

// Input: a flag byte, then either the pack file as it stands (flag bit 0 clear) or a pack image
// sealed here (bit 0 set: 128-byte header, u32 index length, index, data) so that the index and
// data are reached past the index digest. Bit 1 registers the file's digest as a release object,
// the proof that lets an unsigned pack open.
void FuzzPackSet(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::uint8_t flags = input[0];
    input = input.subspan(1);
    std::vector<std::uint8_t> file;
    if ((flags & 1) != 0)
    {
        fixtures::PackImage image;
        const std::size_t headerBytes = std::min(input.size(), image.header.size());
        std::copy_n(input.begin(), headerBytes, image.header.begin());
        input = input.subspan(headerBytes);
        image.format = image.header[8] == 1 ? 1 : 3;
        const std::size_t indexLength = std::min<std::size_t>(TakeU32(input), input.size());
        image.index.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(indexLength));
        image.data.assign(input.begin() + static_cast<std::ptrdiff_t>(indexLength), input.end());
        file = fixtures::SealPack(image, nullptr);
    }
    else
    {
        file.assign(input.begin(), input.end());
    }
    const std::filesystem::path path = WriteScratchFile("fuzz.kvpak", file);
    native::PackDigest digest{};
    if ((flags & 2) != 0)
    {
        const platform::Sha256Digest sha = platform::Sha256(std::span<const std::uint8_t>(file));
        std::copy(sha.begin(), sha.end(), digest.begin());
    }
    // An unregistered pack has a digest that never matches, so its header decides.
    native::PackTrust trust = FuzzPackTrust();
    trust.registerReleaseObjectDigest(path, digest);
    const native::GameData data(path.u16string(), kReadBound, trust);
    ExerciseGameData(data);
}

// Input: u32 index length, the .kvh index, then the .kvf payload.
void FuzzArchivePair(std::span<const std::uint8_t> input)
{
    const std::size_t indexLength = std::min<std::size_t>(TakeU32(input), input.size());
    WriteScratchFile("fuzz.kvh", input.first(indexLength));
    WriteScratchFile("fuzz.kvf", input.subspan(indexLength));
    const native::GameData data((ScratchFolder() / "fuzz.kvh").u16string(), kReadBound);
    ExerciseGameData(data);
}

// Input: UTF-16LE text of an asset name (first byte picks the check).
void FuzzAssetName(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::uint8_t which = input[0] % 6;
    input = input.subspan(1);
    const std::u16string name = Utf16Units(input);
    switch (which)
    {
    case 0:
        (void)native::ValidateAssetPath(name);
        (void)native::AssetNameKey::fromAssetName(name).folder();
        break;
    case 1:
        native::KvpakCheckEntryName(AsText(input));
        (void)native::AssetNameKey::fromEntryBytes(AsText(input)).fileName();
        break;
    case 2:
        (void)native::KvpakEntryName(name);
        break;
    case 3:
        (void)native::ParseKvpakIndexPath(name);
        (void)native::IsArchivePairPath(name);
        break;
    case 4:
        (void)native::GameData::cookedAssetPath(name);
        break;
    default:
        native::RequireSingleFileName(name, "bad file name");
        break;
    }
}

// Input: body, signature text and public key text, separated by NUL bytes.
void FuzzReleaseSignature(std::span<const std::uint8_t> input)
{
    const std::string_view text = AsText(input);
    const std::size_t first = text.find('\0');
    const std::string_view body = text.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    const std::size_t second = rest.find('\0');
    const std::string_view signature = rest.substr(0, second);
    const std::string_view key =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    (void)native::VerifyEcdsaP256Signature(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
        signature, key);
    std::vector<std::uint8_t> decoded;
    (void)native::DecodeKeyHex(key, decoded);
    (void)native::DecodeHexBytes(signature, 64, decoded);
    (void)native::PackKeyBlobFromHex(key);
}

} // namespace fuzz
