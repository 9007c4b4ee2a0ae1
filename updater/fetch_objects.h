#pragma once
// Making content objects present and verified in a root: trusted by the verified-object cache,
// hashed where they lie, copied from a local store, rebuilt from older objects (deltas, reused
// pieces) or downloaded from the mirrors with resume, retries and a shared rate limit; the
// parallel fetch of a list with its "progress" and "ready" lines.

#include "updater/store_records.h"
#include "updater/transfer_plan.h"
#include "updater/update_sources.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace updater
{

// The shared state of one fetch.
struct Transfer
{
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<std::uint64_t> limit{0}; // bytes a second, 0: none
    std::mutex rateLock;
    std::uint64_t nextDueMs = 0;
    const TransferPlan* plan = nullptr;
    VerifiedCache trusted;

    std::mutex objectLock; // guards the four members below
    VerifiedCache newlyVerified;
    std::set<std::u16string> failedMirrors;
    struct Stage
    {
        std::string name;
        std::uint64_t pending = 0;
        std::uint64_t boundary = 0; // objects of this and all earlier stages
    };
    std::vector<Stage> stages;
    std::map<std::string, std::size_t> stageOf;
    std::size_t nextStage = 0;

    std::atomic<std::uint64_t> networkBytes{0};
    std::atomic<std::uint64_t> mirrorIndex{0};
    std::atomic<std::uint32_t> mirrorFailures{0};
};

enum class FetchMode
{
    TrustCache = 0, // the verified-object cache is trusted and written back
    Recheck = 1,    // every present object is hashed; the cache is written back
    Store = 2,      // no cache; "ready" lines per stage of the plan
};

// Makes root/Objects/<id> present and verified; the bytes received over the network or copied.
std::uint64_t EnsureObject(const std::filesystem::path& root, const Source& source, const Object& object,
                           Transfer& transfer);
// Downloads the missing end of the object into the staging file; the bytes received.
std::uint64_t Download(const std::filesystem::path& root, const Source& source, const Object& object,
                       const std::filesystem::path& staging, Transfer& transfer);
// How many objects a fetch works on at once and its starting rate limit: 4 from a local store;
// for downloads 2 in the background (at most 512 KiB/s unless --limit is lower), 8 with a limit,
// else up to 16 adapting to throughput; LUMARIS_OBJECTS_AT_ONCE (1 to 7 characters) fixes the
// download count at 1 to 16.
struct FetchWorkers
{
    std::size_t workers = 4;
    bool adaptive = false;
    std::uint64_t limit = 0;
};
FetchWorkers ChooseFetchWorkers(const Source& source, const char* objectsAtOnce);

// Every object of the list present, with parallel workers; the sum of EnsureObject's results.
std::uint64_t FetchObjects(const std::filesystem::path& root, const Source& source, const std::vector<Object>& objects,
                           FetchMode mode, const TransferPlan* plan);

// The package objects of a stored release that are missing or damaged in root/Objects, in
// release order; the good ones' facts go into `good` when given.
std::vector<Object> FindDamagedPackageObjects(const std::filesystem::path& root, std::string_view releaseId,
                                              const RecordKeys& keys, VerifiedCache* good);

// The body of the background pacing thread: probes the server's answer time and lowers or
// raises transfer.limit (never above userLimit when that is not 0).
void PaceBackgroundTransfer(const Source& source, Transfer& transfer, const std::string& objectId,
                            std::uint64_t userLimit);
// The rate the pacing rule gives after a probe (the rule alone, for the pacing thread).
std::uint64_t PacedRate(std::uint64_t current, bool congested, std::uint64_t userLimit);

// The SHA-256 of a file (links are not followed); empty when it cannot be opened.
std::string HashFileWithRetry(const std::filesystem::path& path);

} // namespace updater
