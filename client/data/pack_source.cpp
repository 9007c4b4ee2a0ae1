/*
 * Answers asset lookups from a set of packs, trying a name as given and then the names its cooked
 * form may carry. cookedTwin does the search and returns null on a miss; exists tests that
 * pointer, while read and size go through entryFor, which turns the miss into an error. The
 * bare-name search has its own, similar fallback.
 */
#include "client/data/pack_source.h"

#include "client/data/asset_name.h"
#include "client/data/cooked_name.h"
#include "client/foundation/game_text.h"
#include "platform/crypto.h"

#include <stdexcept>

namespace native
{

PackSetSource::PackSetSource(std::u16string_view packList, std::uint64_t readBound, const PackTrust& trust)
    : packs_(packList, readBound, trust)
{
}

const KvpakEntry* PackSetSource::cookedTwin(std::u16string_view name) const
{
    // The name as given wins over a twin. This call stands outside the try block below, so an
    // error it throws for a bad name reaches the caller.
    if (const KvpakEntry* entry = packs_.find(name))
        return entry;
    if (ParseKvpakIndexPath(name))
        return nullptr;

    const std::u16string twin = CookedAssetPath(name);
    if (twin.empty())
        return nullptr;
    // A derived candidate name may itself be unusable (too long, say): that candidate is
    // simply absent.
    const auto lookup = [this](std::u16string_view candidate) -> const KvpakEntry*
    {
        try
        {
            return packs_.find(candidate);
        }
        catch (const std::runtime_error&)
        {
            return nullptr;
        }
    };
    const bool texture = twin.ends_with(u".ntex");
    if (texture || twin.ends_with(u".nsound"))
    {
        // Numbered twins in one folder belong to different originals; the base-name id tells
        // which one is this original's.
        const std::uint64_t original = packs_.baseNameIdOf(name);
        // Candidate 1 is the plain twin, then come the suffixes -2 to -9, as in tex\a.ntex,
        // tex\a-2.ntex. A gap or a foreign id only moves on to the next number.
        for (unsigned n = 1; n <= 9; ++n)
        {
            const KvpakEntry* entry = lookup(n == 1 ? twin : NumberedTwinPath(twin, n));
            if (entry != nullptr && entry->baseNameId == original)
                return entry;
        }
        // An appended twin, such as ui\bar.tga.ntex for ui\bar.tga, spells out its original's full
        // name, so no id is compared.
        if (texture)
            return lookup(std::u16string(name) + u".ntex");
        return nullptr;
    }
    return lookup(twin);
}

const KvpakEntry& PackSetSource::entryFor(std::u16string_view name) const
{
    if (const KvpakEntry* entry = cookedTwin(name))
        return *entry;
    // An index path is reported as the caller wrote it; other names appear in their normalized key
    // form.
    if (ParseKvpakIndexPath(name))
        RaiseAssetError("KVPAK asset not found: " + WideToUtf8(name));
    RaiseAssetError("KVPAK asset not found: " + AssetNameKey::fromAssetName(name).text());
}

std::vector<std::uint8_t> PackSetSource::read(std::u16string_view name) const
{
    // The lookup and the range read each take their own lock, one after the other; the digest
    // of the whole asset is checked with no lock held.
    const KvpakEntry& entry = entryFor(name);
    std::vector<std::uint8_t> bytes = KvpakReadRange(packs_, entry, 0, entry.size);
    if (platform::Sha256(bytes) != entry.digest)
        RaiseAssetError("KVPAK asset digest mismatch");
    return bytes;
}

bool PackSetSource::exists(std::u16string_view name) const
{
    return cookedTwin(name) != nullptr;
}

std::uint64_t PackSetSource::size(std::u16string_view name) const
{
    return entryFor(name).size;
}

std::vector<std::u16string> PackSetSource::findByBaseName(std::u16string_view fileName) const
{
    RequireSingleFileName(fileName, "KVPAK basename lookup requires one relative filename");
    if (fileName.empty())
        return {};
    std::vector<std::u16string> found = packs_.findByBaseName(fileName);
    if (!found.empty())
        return found;
    const std::u16string cooked = CookedAssetPath(fileName);
    if (cooked.empty())
        return found;
    if (!cooked.ends_with(u".ntex"))
        return packs_.findByBaseName(cooked);
    // Textures are searched by the appended form only, and the five characters of ".ntex" are cut
    // off again, so callers see the original's name.
    found = packs_.findByBaseName(std::u16string(fileName) + u".ntex");
    for (std::u16string& foundName : found)
    {
        if (foundName.size() >= 5 &&
            EqualsIgnoreAsciiCase(std::u16string_view(foundName).substr(foundName.size() - 5), u".ntex"))
            foundName.resize(foundName.size() - 5);
    }
    return found;
}

std::uint64_t PackSetSource::entryCount() const
{
    return packs_.entryCount();
}

std::vector<std::u16string> PackSetSource::list() const
{
    return packs_.list();
}

std::optional<std::vector<std::u16string>> PackSetSource::namesInFolder(std::u16string_view folder) const
{
    try
    {
        // list throws when a pack keeps no names; that becomes nullopt, which differs from an
        // empty folder's empty list.
        return FileNamesInFolder(packs_.list(), folder);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

} // namespace native
