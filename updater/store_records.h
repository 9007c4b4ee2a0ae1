#pragma once
// The small records a root keeps beside its objects: the verified-object cache, the stored
// signed releases and the object lists of their packages; and the store's clean-up and the
// byte count a list of objects still lacks.

#include "updater/signed_fields.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace updater
{

struct InstallState;

// One content object to make present: the bare 64-digit id and the size it must have.
struct Object
{
    std::string id;
    std::uint64_t size = 0;

    friend bool operator==(const Object&, const Object&) = default;
};

// A file's size, last-write time and creation time (Windows file times).
struct VerifiedCacheEntry
{
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    std::uint64_t creation = 0;

    friend bool operator==(const VerifiedCacheEntry&, const VerifiedCacheEntry&) = default;
};
using VerifiedCache = std::map<std::string, VerifiedCacheEntry>;

// The facts of a regular file (a folder or a link gives nullopt).
std::optional<VerifiedCacheEntry> QueryObjectFacts(const std::filesystem::path& file);

// The cache "verified" of the root's state folder; damaged lines are skipped.
VerifiedCache ReadVerifiedCache(const std::filesystem::path& root);
// Keeps the entries whose Objects/<id> still has the same facts and writes them in id order.
void WriteVerifiedCache(const std::filesystem::path& root, const VerifiedCache& cache);

// Releases/<id>/release.body when it hashes to the id and its release.sig verifies; throws
// "The stored release <id> does not verify.".
std::string ReadStoredRelease(const std::filesystem::path& root, std::string_view releaseId, const RecordKeys& keys);
// The distinct objects of one package (or of all, with an empty name) in body order.
std::vector<Object> PackageObjects(std::string_view body, std::string_view package);

// Empties a store of what it need not keep: objects not in keep, Staging entries but the
// partial downloads of kept ids and the quarantine, releases but keepRelease, the install-state
// files of its state folder; then sweeps old quarantine entries. Single removals may fail.
void PruneStore(const std::filesystem::path& store, const std::set<std::string>& keep, std::string_view keepRelease);
// After an activation: removes the objects and stored releases that none of the state's active,
// previous, runtimeFrom and previousRuntimeFrom releases needs (a release whose record does not
// verify keeps nothing), journals "collected <n>" when objects went, sweeps old quarantine
// entries and returns how many objects were removed.
std::size_t CollectUnneededContent(const std::filesystem::path& root, const InstallState& state,
                                   const RecordKeys& keys);
// What the objects still lack in the store: from Objects/<id>, else Staging/<id>.partial.
std::uint64_t BytesStillNeeded(const std::filesystem::path& store, const std::vector<Object>& objects);

} // namespace updater
