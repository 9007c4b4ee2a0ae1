/*
 * Turns cooked cloak bytes into a profile set or a texture name list. Both readers take the same
 * path: wrap the bytes, verify header and payload, then copy fields out through the shared
 * readers. The tag is the same for both, so the table id keeps a texture file from being read as a
 * profile file. Any failure throws, so a caller never receives a half-filled result.
 */
#include "client/data/cooked/cooked_cloaks.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_cloaks_generated.h"
#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_verify.h"

#include <stdexcept>

namespace native
{
namespace
{

std::vector<CloakNameEntry>
ReadCookedCloakMeshes(const flatbuffers::Vector<flatbuffers::Offset<cooked::CloakMesh>>* meshes,
                      std::string_view words)
{
    // An absent list throws with words in its text, such as "NTBL cloak base meshes missing".
    const auto& list = *RequiredCookedField(meshes, words);
    std::vector<CloakNameEntry> entries;
    entries.reserve(list.size());
    for (const cooked::CloakMesh* mesh : list)
    {
        entries.push_back({mesh->value(), CookedBytesToString(mesh->name())});
    }
    return entries;
}

} // namespace

CloakProfileSet ReadCookedCloakProfile(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedCloakProfile>(buffer.view(), CookedFourCc("CPRO"), "NCLO");
    CloakProfileSet set;
    set.baseMeshes = ReadCookedCloakMeshes(root->baseMeshes(), "cloak base meshes");
    set.clothMeshes = ReadCookedCloakMeshes(root->clothMeshes(), "cloak cloth meshes");
    const auto* controls = RequiredCookedField(root->controls(), "cloak controls");
    // Zero bytes pass and give no profiles, while 525 bytes leave a remainder of 1 and are
    // refused. The loop below needs this, because first<kCloakProfileSize>() must not be asked of
    // a shorter tail.
    if (controls->size() % kCloakProfileSize != 0)
    {
        throw std::runtime_error("Cooked cloak controls are not whole 0x20C-byte records");
    }
    const std::span<const std::uint8_t> all(controls->data(), controls->size());
    set.profiles.reserve(all.size() / kCloakProfileSize);
    for (std::size_t at = 0; at < all.size(); at += kCloakProfileSize)
    {
        set.profiles.push_back(DecodeCloakProfile(all.subspan(at).first<kCloakProfileSize>()));
    }
    return set;
}

CloakTextureList ReadCookedCloakTextures(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedCloakTextures>(buffer.view(), CookedFourCc("CTEX"), "NCLO");
    CloakTextureList names = ReadCookedNameList(root->names());
    for (const std::string& name : names)
    {
        // Exactly 256 bytes still fit.
        if (!FitsCookedNameRecord(name, kCloakTextureNameSize))
        {
            throw std::runtime_error("Cooked cloak texture name does not fit its 256-byte record");
        }
    }
    return names;
}

} // namespace native
