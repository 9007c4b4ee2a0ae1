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
    if (meshes == nullptr)
    {
        RaiseCookedMissing(words);
    }
    std::vector<CloakNameEntry> entries;
    entries.reserve(meshes->size());
    for (const cooked::CloakMesh* mesh : *meshes)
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
    const flatbuffers::Vector<std::uint8_t>* controls = root->controls();
    if (controls == nullptr)
    {
        RaiseCookedMissing("cloak controls");
    }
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
        if (name.size() > kCloakTextureNameSize || name.find('\0') != std::string::npos)
        {
            throw std::runtime_error("Cooked cloak texture name does not fit its 256-byte record");
        }
    }
    return names;
}

} // namespace native
