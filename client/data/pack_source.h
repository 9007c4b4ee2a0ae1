#pragma once
// A KVPAK pack set as a source of game data: names are looked up in the set and, failing
// that, under the names of their cooked forms; whole reads are checked against the entry's
// asset digest.

#include "client/data/asset_source.h"
#include "client/data/pack.h"

#include <memory>

namespace native
{

class PackSetSource final : public AssetSource
{
  public:
    PackSetSource(std::u16string_view packList, std::uint64_t readBound, const PackTrust& trust);

    std::vector<std::uint8_t> read(std::u16string_view name) const override;
    bool exists(std::u16string_view name) const override;
    std::uint64_t size(std::u16string_view name) const override;
    std::vector<std::u16string> findByBaseName(std::u16string_view fileName) const override;
    std::uint64_t entryCount() const override;
    std::vector<std::u16string> list() const override;
    // From the packs' names; nothing when a pack keeps none.
    std::optional<std::vector<std::u16string>> namesInFolder(std::u16string_view folder) const override;

    // The entry for the name, its index path or its cooked twin; null when none is found.
    // Throws only for a bad name.
    const KvpakEntry* cookedTwin(std::u16string_view name) const;
    // Throws "KVPAK asset not found: " + name.
    const KvpakEntry& entryFor(std::u16string_view name) const;

    const KvpakPackSet& packs() const { return packs_; }

  private:
    KvpakPackSet packs_;
};

} // namespace native
