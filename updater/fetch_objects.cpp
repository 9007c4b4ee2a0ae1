/*
 * Brings a release's objects into root/Objects, where each is named by its SHA-256, and finds
 * stored ones that no longer match. FetchObjects starts workers that claim objects from one shared
 * index. For each, EnsureObject keeps a good stored copy, or fills a staging file from a local
 * store, deltas, pieces or mirrors and moves it into place once its hash matches. A Transfer holds
 * what the threads share: byte counts, the current mirror, the rate limit, stage counts and the
 * stop flag. The first failure sets stop, and FetchObjects throws its text after joining the
 * threads.
 */
#include "updater/fetch_objects.h"

#include "updater/server_access.h"

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/fs_move.h"
#include "platform/http.h"
#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"
#include "shared/patch_list.h"
#include "updater/store_layout.h"
#include "updater/supervisor_output.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace updater
{
namespace
{

// 8 MiB: how much a download writes before it flushes the staging file, which bounds the unflushed
// data of a long request.
constexpr std::uint64_t kFlushEvery = 8388608;
// 512 KiB a second, the starting rate of a background download. Without a user limit the pacer may
// later go above it.
constexpr std::uint64_t kBackgroundRate = 524288;

// Uses the steady clock, so setting the system time does not disturb the rate schedule or the
// probe times. The values make sense only relative to each other.
std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The url itself counts only when there are no base URLs. The list is therefore never empty, which
// Download needs for its modulo.
std::vector<std::u16string> MirrorsOf(const Source& source)
{
    return source.baseUrls.empty() ? std::vector<std::u16string>{source.url} : source.baseUrls;
}

// Called by several workers at once, hence the lock. The facts must describe the very file whose
// hash was checked, since a later run may skip hashing on their word.
void NoteVerifiedObject(Transfer& transfer, const std::string& id, const VerifiedCacheEntry& facts)
{
    const std::lock_guard lock(transfer.objectLock);
    transfer.newlyVerified[id] = facts;
}

std::optional<std::uint64_t> FileSizeNoFollow(const std::filesystem::path& path)
{
    const std::optional<VerifiedCacheEntry> facts = QueryObjectFacts(path);
    return facts ? std::optional(facts->size) : std::nullopt;
}

// Copies a local store's object to a new staging file; false when either side fails. The
// object is opened as a caller's file (beneath the store, no link, no waiting on a FIFO, one
// name, the caller's own or root's), and no more than one byte past its size is copied: a
// larger file fails verification without filling the disk.
bool CopyFromLocalStore(const std::filesystem::path& store, const std::string& id, std::uint64_t size,
                        const std::filesystem::path& to)
{
    platform::File in = OpenCallerFile(store, std::filesystem::path("Objects") / id);
    if (!in.valid())
    {
        return false;
    }
    // CreateNew refuses an existing file, so the caller removes the staging file first.
    platform::File out = platform::OpenNoFollow(to, platform::File::Access::Write, platform::File::Disposition::CreateNew);
    if (!out.valid())
    {
        return false;
    }
    std::vector<char> block(1048576);
    std::uint64_t left = size + 1;
    while (left > 0)
    {
        const std::optional<std::size_t> got =
            in.read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), left)));
        if (!got)
        {
            return false;
        }
        if (*got == 0)
        {
            break;
        }
        if (!out.write(block.data(), *got))
        {
            return false;
        }
        left -= *got;
    }
    // The flush is part of the result: a copy whose data did not reach the disk counts as failed.
    return out.flush();
}

// Tries up to 25 times while another process holds the file, and gives up at once on other errors.
// The caller has already moved any old file away from the final name. The loop relies on
// ThrowFileHeldError not returning.
void MoveIntoObjects(const std::filesystem::path& staging, const std::filesystem::path& final)
{
    constexpr std::uint32_t kErrorLockViolation = 33;
    for (int attempt = 1;; ++attempt)
    {
        if (platform::MoveFileWriteThrough(staging, final))
        {
            return;
        }
        // Read straight after the failed move, because a later call could replace the last error.
        const std::uint32_t code = platform::GetLastError();
        const bool retryable = code == platform::kErrorSharingViolation || code == kErrorLockViolation ||
                               code == platform::kErrorAccessDenied;
        if (!retryable || attempt >= 25)
        {
            ThrowFileHeldError(staging);
        }
        std::this_thread::sleep_for(RetryPause());
    }
}

// A staging entry that is not one plain file of its own (a link, a folder, a FIFO, a second
// name of another file) would be refused by every later write or, worse, written through; it
// is removed as the entry it is, never followed, and the object starts again from nothing.
void RemoveRefusedStaging(const std::filesystem::path& staging)
{
    const platform::LinkState state = platform::QueryLinkState(staging);
    if (state == platform::LinkState::Missing)
    {
        return;
    }
    if (state == platform::LinkState::Plain)
    {
        const platform::File file =
            platform::OpenNoFollow(staging, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
        // Asked of the open file and not of the path, so the answer is about the entry that was
        // opened. If no facts can be had, the entry is removed as well.
        const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(file);
        if (facts && facts->regular && facts->linkCount == 1)
        {
            return;
        }
    }
    std::error_code error;
    std::filesystem::remove_all(staging, error); // removes a link itself, never what it names
    if (error)
    {
        throw std::runtime_error("Cannot write the staging file.");
    }
}

// Removing a file that does not exist is no error for std::filesystem, so this also serves a first
// attempt with no staging file.
void RemoveStaging(const std::filesystem::path& staging)
{
    std::error_code error;
    std::filesystem::remove(staging, error); // a plain file by now (RemoveRefusedStaging)
    if (error)
    {
        throw std::runtime_error("Cannot write the staging file.");
    }
}

} // namespace

// Returns the lower-case SHA-256, or an empty string when the file cannot be opened or is not
// regular. Empty never equals an object id, so callers treat it as a mismatch without a separate
// check.
std::string HashFileWithRetry(const std::filesystem::path& path)
{
    platform::File file;
    for (int attempt = 1;; ++attempt)
    {
        file = platform::OpenNoFollow(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
        if (file.valid())
        {
            break;
        }
        const std::uint32_t code = platform::GetLastError();
        // A file held by another process gets up to 13 tries; a missing file or another error
        // returns at once.
        if ((code != platform::kErrorSharingViolation && code != 33) || attempt >= 13)
        {
            return {};
        }
        std::this_thread::sleep_for(RetryPause());
    }
    if (!file.isRegularFile())
    {
        return {};
    }
    platform::Sha256Hasher hasher;
    std::vector<std::uint8_t> block(1048576);
    for (;;)
    {
        const std::optional<std::size_t> got = file.read(block.data(), block.size());
        if (!got || *got == 0)
        {
            break;
        }
        hasher.update(std::span<const std::uint8_t>(block.data(), *got));
    }
    const platform::Sha256Digest digest = hasher.finish();
    return platform::HexLower(digest);
}

// Continues the staging file from its present length, asking for the remaining range until the
// size is reached. Returns the bytes received in this call, while transfer.done also counts those
// already there. The content is not checked here; EnsureObject hashes it.
std::uint64_t Download(const std::filesystem::path& root, const Source& source, const Object& object,
                       const std::filesystem::path& staging, Transfer& transfer)
{
    const std::vector<std::u16string> mirrors = MirrorsOf(source);
    const std::uint64_t n = mirrors.size();
    // Starts at the mirror the workers last moved on to, so one worker's failure spares the others
    // the same attempt.
    std::uint64_t index = transfer.mirrorIndex.load() % n;
    std::uint64_t have = FileSizeNoFollow(staging).value_or(0);
    // A file longer than the object cannot be a beginning of it, so it is set aside and the
    // download starts at 0.
    if (have > object.size)
    {
        QuarantineFile(root, staging);
        have = 0;
    }
    transfer.done += have;
    std::uint64_t result = 0;
    std::uint64_t failures = 0;
    std::uint64_t permanent = 0;
    for (;;)
    {
        if (transfer.stop)
        {
            throw std::runtime_error("The transfer was stopped.");
        }
        // A staging file that is already complete leaves here without a request, since a range
        // starting at have would lie past the last byte.
        if (have >= object.size)
        {
            break;
        }
        // Reopened for each request in append mode, so new bytes always land after the ones kept
        // from earlier requests.
        platform::File file =
            platform::OpenNoFollow(staging, platform::File::Access::Append, platform::File::Disposition::OpenAlways);
        if (!file.valid())
        {
            throw std::runtime_error("Cannot write the staging file.");
        }
        const std::uint64_t before = have;
        bool sinkFailed = false;
        std::uint64_t sinceFlush = 0;
        platform::HttpRequest request;
        request.url = mirrors[index] + u"objects/" + platform::Utf8ToUtf16(object.id);
        request.useRange = true;
        // Both ends are inclusive: with 400 bytes of a 1000-byte object present, the request is
        // for 400 to 999, which is 600 bytes.
        request.rangeStart = have;
        request.rangeEnd = object.size - 1;
        request.sink = [&](const std::uint8_t* data, std::size_t size, std::uint64_t) {
            // A block larger than what is missing is refused before any of it is written. That
            // keeps have at or below object.size, so the subtraction cannot wrap.
            if (transfer.stop || size > object.size - have)
            {
                return false;
            }
            if (size == 0)
            {
                return true;
            }
            if (!file.write(data, size))
            {
                sinkFailed = true;
                return false;
            }
            // Counted after the write succeeded, so have agrees with the length of the file and is
            // the right offset for the next request.
            have += size;
            result += size;
            transfer.done += size;
            transfer.networkBytes += size;
            // Read anew for each block, because the pacer changes the limit while downloads run.
            // Zero means no limit.
            if (const std::uint64_t limit = transfer.limit.load(); limit != 0)
            {
                std::uint64_t due = 0;
                {
                    const std::lock_guard lock(transfer.rateLock);
                    // All workers book time on one schedule, so the limit holds for their sum.
                    // 65536 bytes at 524288 a second book 125 ms. Taking the later of the schedule
                    // and now stops idle time from being saved up for a burst.
                    transfer.nextDueMs = std::max(transfer.nextDueMs, NowMs()) + size * 1000 / limit;
                    due = transfer.nextDueMs;
                }
                // Sleeps outside the lock, in naps of at most 200 ms, so that a stop is noticed
                // soon.
                for (std::uint64_t now = NowMs(); now < due && !transfer.stop; now = NowMs())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint64_t>(due - now, 200)));
                }
            }
            sinceFlush += size;
            if (sinceFlush >= kFlushEvery)
            {
                sinceFlush = 0;
                if (!file.flush())
                {
                    sinkFailed = true;
                    return false;
                }
            }
            return true;
        };
        const platform::HttpResponse response = FetchFromServer(request);
        // Flushed after a failed request too, because the bytes that did arrive are kept and the
        // next request continues from them.
        const bool flushed = file.flush();
        file.close();
        // A full disk also ends the request early, through the sink returning false. It is
        // reported here, before the mirror could be blamed for it.
        if (sinkFailed || !flushed)
        {
            throw std::runtime_error("Cannot write the staging file.");
        }
        if (transfer.stop)
        {
            throw std::runtime_error("The transfer was stopped.");
        }
        if (have >= object.size)
        {
            break;
        }
        // A request that brought any bytes clears the run of failures and stays with its mirror,
        // which is asked again from the new offset.
        const bool progress = have > before;
        failures = progress ? 0 : failures + 1;
        const std::uint32_t status = response.status;
        // Repeating the request does not help against these answers, so they count separately and
        // cause no pause.
        const bool refused = status == 403 || status == 404 || status == 410 || status == 416;
        if (!progress)
        {
            {
                const std::lock_guard lock(transfer.objectLock);
                transfer.failedMirrors.insert(mirrors[index]);
            }
            // FetchObjects reads and clears this count to decide whether to reduce its workers.
            ++transfer.mirrorFailures;
            if (refused)
            {
                ++permanent;
            }
            index = (index + 1) % n;
            transfer.mirrorIndex = index;
        }
        // With 3 mirrors this gives up after 3 refusals in all or after 18 failures in a row.
        // Refusals are not reset by progress.
        if (permanent >= n || failures >= 6 * n)
        {
            const std::string detail = status != 0 ? std::to_string(status) : response.error;
            throw std::runtime_error("The object " + object.id + " could not be downloaded (" + detail + ").");
        }
        if (failures != 0 && !refused)
        {
            // The pause doubles with each failure in a row: 2 times RetryPause after the first, 4
            // after the second, and 32 from the fifth on.
            std::this_thread::sleep_for(RetryPause() * (1u << std::min<std::uint64_t>(failures, 5)));
        }
    }
    return result;
}

// Returns the bytes brought in, or 0 when the stored copy is good. The loop runs at most twice: a
// second round happens when a resumed download fails its hash, and it starts from nothing.
std::uint64_t EnsureObject(const std::filesystem::path& root, const Source& source, const Object& object,
                           Transfer& transfer)
{
    // Checked before the id becomes part of a path or URL, where other text could name a different
    // place.
    if (!launcher::IsSha256Hex(object.id))
    {
        throw std::runtime_error("A signed record has a bad hash.");
    }
    const std::filesystem::path final = root / "Objects" / object.id;
    if (const std::optional<VerifiedCacheEntry> facts = QueryObjectFacts(final))
    {
        const auto trusted = transfer.trusted.find(object.id);
        // Hashing is skipped when the trusted cache holds exactly the file's present facts and the
        // size is right. Otherwise, and always when the trusted map is empty, the content decides.
        const bool verified = (trusted != transfer.trusted.end() && trusted->second == *facts &&
                               facts->size == object.size) ||
                              HashFileWithRetry(final) == object.id;
        if (verified)
        {
            NoteVerifiedObject(transfer, object.id, *facts);
            transfer.done += object.size;
            return 0;
        }
    }
    // Named after the object, so a later run finds the partial file and resumes it.
    const std::filesystem::path staging = root / "Staging" / (object.id + ".partial");
    RemoveRefusedStaging(staging);
    const bool local = !source.store.empty();
    const std::filesystem::path localObject = source.store / "Objects" / object.id;
    if (local && !QueryObjectFacts(localObject))
    {
        throw std::runtime_error("The local store has no object " + object.id + ".");
    }
    std::uint64_t result = 0;
    bool retry = false;
    for (;;)
    {
        const std::optional<std::uint64_t> stagingSize = FileSizeNoFollow(staging);
        // Worked out again in each round, since the first round may have moved the staging file to
        // quarantine.
        const bool fresh = local || !stagingSize || *stagingSize == 0;
        bool resume = false;
        if (local)
        {
            // Whatever staging holds is unverified, and this copy starts afresh.
            RemoveStaging(staging);
            if (!CopyFromLocalStore(source.store, object.id, object.size, staging))
            {
                std::error_code ignored;
                std::filesystem::remove(staging, ignored); // what was copied of it is not kept
                throw std::runtime_error("The local store has no object " + object.id + ".");
            }
            const std::optional<std::uint64_t> copied = FileSizeNoFollow(staging);
            if (!copied)
            {
                throw std::filesystem::filesystem_error("file_size", staging,
                                                        std::make_error_code(std::errc::io_error));
            }
            transfer.done += *copied;
            result += *copied;
        }
        else
        {
            bool built = false;
            // Building from older data needs an empty start, so a partial download is continued
            // instead. After a failed check the plan is not tried again.
            if (fresh && !retry && transfer.plan != nullptr)
            {
                std::atomic<std::uint64_t> received{0};
                built = ApplyObjectDeltas(source, *transfer.plan, object.id, object.size, staging, received,
                                          transfer.done) ||
                        AssembleObjectFromPieces(source, *transfer.plan, object.id, object.size, staging, received, transfer.done);
                // Added even when the building failed, because those bytes were still received.
                result += received;
                transfer.networkBytes += received;
            }
            if (!built)
            {
                // Remembers that part of the file came from earlier. If the hash then fails, that
                // part may be the cause, which is what earns the second round.
                resume = !fresh;
                result += Download(root, source, object, staging, transfer);
            }
        }
        // Taken before hashing and compared after the move. If they differ, the file may not be
        // the one that was hashed, so it is installed but not recorded as verified.
        const std::optional<VerifiedCacheEntry> stagedFacts = QueryObjectFacts(staging);
        if (HashFileWithRetry(staging) == object.id)
        {
            // A damaged copy may still sit under the final name; it is set aside so the move finds
            // the name free.
            QuarantineFile(root, final);
            MoveIntoObjects(staging, final);
            if (stagedFacts && QueryObjectFacts(final) == stagedFacts)
            {
                NoteVerifiedObject(transfer, object.id, *stagedFacts);
            }
            return result;
        }
        if (local)
        {
            // A caller's store is the caller's to look at: a copy of it kept here would only let
            // whoever may ask the service fill the install's disk with root's files.
            RemoveStaging(staging);
            throw std::runtime_error("The local store's object " + object.id +
                                     " failed verification and was deleted.");
        }
        QuarantineFile(root, staging);
        if (!resume || retry)
        {
            throw std::runtime_error("The object " + object.id + " failed verification and was quarantined.");
        }
        // Takes the object back out of the progress, as the next round counts its bytes again. The
        // minimum keeps the unsigned counter from wrapping: with 900 done and a size of 1000, 900
        // is subtracted.
        transfer.done -= std::min(transfer.done.load(), object.size);
        retry = true;
    }
}

namespace
{

// Counts one object off its stage, then announces finished stages strictly in order. With pending
// counts 1 and 0 nothing is printed until the first reaches 0, and then both are. A null id counts
// nothing off and just announces stages that need no waiting.
void ReportObjectDone(Transfer& transfer, const std::string* id)
{
    const std::lock_guard lock(transfer.objectLock);
    if (id != nullptr)
    {
        if (const auto found = transfer.stageOf.find(*id); found != transfer.stageOf.end())
        {
            std::uint64_t& pending = transfer.stages[found->second].pending;
            pending = pending == 0 ? 0 : pending - 1;
        }
    }
    while (transfer.nextStage < transfer.stages.size() && transfer.stages[transfer.nextStage].pending == 0)
    {
        PrintOutput("ready " + transfer.stages[transfer.nextStage].name + "\n");
        ++transfer.nextStage;
    }
}

// Holds references to FetchObjects' arguments and locals, so its threads must be joined before
// that function returns. The caller raises running before it starts a thread; active says how many
// of the threads may take work.
struct WorkerPool
{
    const std::filesystem::path& root;
    const Source& source;
    const std::vector<Object>& objects;
    Transfer& transfer;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> active{0};
    std::atomic<std::uint64_t> result{0};
    std::atomic<std::size_t> running{0};
    std::mutex errorLock;
    std::string failure;

    void work(std::size_t worker)
    {
        for (;;)
        {
            if (transfer.stop || next.load() >= objects.size())
            {
                return;
            }
            // Surplus workers wait instead of ending, so that raising active puts them to work
            // without starting threads.
            if (worker >= active.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            {
                std::unique_lock lock(transfer.objectLock);
                // Holds back objects of later stages until the current one is complete: a boundary
                // of 5 lets indexes 0 to 4 start. The lock is released before sleeping, because
                // ReportObjectDone needs it to move the stage on.
                if (transfer.nextStage < transfer.stages.size() &&
                    next.load() >= transfer.stages[transfer.nextStage].boundary)
                {
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
            }
            const std::size_t index = next++;
            // Several workers can pass the check at the top of the loop together, so the index
            // each one has claimed is tested again.
            if (index >= objects.size())
            {
                return;
            }
            try
            {
                result += EnsureObject(root, source, objects[index], transfer);
                ReportObjectDone(transfer, &objects[index].id);
            }
            catch (const std::exception& error)
            {
                fail(error.what());
            }
            catch (...)
            {
                fail("");
            }
        }
    }

    // Keeps the first failure. Setting stop makes the other workers throw "The transfer was
    // stopped.", and those later texts must not replace the real cause.
    void fail(std::string text)
    {
        const std::lock_guard lock(errorLock);
        if (!transfer.stop)
        {
            failure = text.empty() ? "The transfer failed." : std::move(text);
            transfer.stop = true;
        }
    }
};

} // namespace

// Picks the number of threads and the starting rate. Local stores and background runs get few
// threads, and an unlimited foreground download gets up to 16, adjusted as it runs.
FetchWorkers ChooseFetchWorkers(const Source& source, const char* objectsAtOnce)
{
    FetchWorkers plan;
    plan.limit = source.limit;
    const bool network = source.store.empty();
    if (!network)
    {
        plan.workers = 4;
        return plan; // the variable is for downloads only
    }
    if (source.background)
    {
        plan.workers = 2;
        // A user limit below the background rate is kept; no limit or a higher one becomes the
        // background rate.
        if (source.limit < 1 || source.limit > kBackgroundRate)
        {
            plan.limit = kBackgroundRate;
        }
    }
    else if (source.limit != 0)
    {
        plan.workers = 8;
    }
    else
    {
        plan.workers = 16;
        plan.adaptive = true;
    }
    const std::size_t length = objectsAtOnce == nullptr ? 0 : std::strlen(objectsAtOnce);
    // Seven characters at most, so the number cannot overflow. "99" gives 16, "0" and "12x" give
    // 1, and an empty or longer text changes nothing. A number set this way also turns the
    // adjusting off.
    if (length >= 1 && length <= 7)
    {
        std::uint64_t number = 0;
        for (std::size_t i = 0; i < length; ++i)
        {
            if (objectsAtOnce[i] < '0' || objectsAtOnce[i] > '9')
            {
                number = 0;
                break;
            }
            number = number * 10 + static_cast<std::uint64_t>(objectsAtOnce[i] - '0');
        }
        plan.workers = static_cast<std::size_t>(std::clamp<std::uint64_t>(number, 1, 16));
        plan.adaptive = false;
    }
    return plan;
}

// Throws when any object fails, but first joins the threads and saves what was learned about
// mirrors and verified files. Otherwise returns the bytes brought in. Progress, stage and cache
// handling all happen around the workers, which do the fetching.
std::uint64_t FetchObjects(const std::filesystem::path& root, const Source& source, const std::vector<Object>& objects,
                           FetchMode mode, const TransferPlan* plan)
{
    std::uint64_t total = 0;
    std::uint64_t present = 0;
    for (const Object& object : objects)
    {
        total += object.size;
        // A matching size is enough for the progress figures; whether the content is good is
        // decided later by EnsureObject.
        if (FileSizeNoFollow(root / "Objects" / object.id) == object.size)
        {
            present += object.size;
        }
    }
    Transfer transfer;
    transfer.plan = plan;
    if (mode == FetchMode::Store && plan != nullptr && !plan->stages.empty())
    {
        std::set<std::string> listed;
        for (const Object& object : objects)
        {
            listed.insert(object.id);
        }
        std::uint64_t boundary = 0;
        for (const PlanStage& stage : plan->stages)
        {
            std::uint64_t count = 0;
            for (const std::string& id : stage.objects)
            {
                // An object named by two stages belongs to the first, and one that is not being
                // fetched is ignored. Otherwise a stage would wait for a completion that never
                // comes.
                if (listed.contains(id) && transfer.stageOf.try_emplace(id, transfer.stages.size()).second)
                {
                    ++count;
                }
            }
            // Boundaries are running totals: stages of 3 and 2 objects end at 3 and 5. They are
            // used as indexes into objects, so the caller must list the staged objects first and
            // in stage order.
            boundary += count;
            transfer.stages.push_back({stage.name, count, boundary});
        }
        // Announces leading stages that have nothing to fetch, which no finished object would
        // trigger.
        ReportObjectDone(transfer, nullptr);
    }
    VerifiedCache cache;
    if (mode != FetchMode::Store)
    {
        cache = ReadVerifiedCache(root);
        // The other mode using the cache hashes everything again and only refreshes the entries.
        if (mode == FetchMode::TrustCache)
        {
            transfer.trusted = cache;
        }
    }
    const bool network = source.store.empty();
    const FetchWorkers chosen = ChooseFetchWorkers(source, std::getenv("LUMARIS_OBJECTS_AT_ONCE"));
    transfer.limit = chosen.limit;
    const std::size_t workers = chosen.workers;
    const bool adaptive = chosen.adaptive;
    std::thread pacer;
    if (network && source.background)
    {
        const std::string first = objects.empty() ? std::string() : objects.front().id;
        pacer = std::thread([&source, &transfer, first] { PaceBackgroundTransfer(source, transfer, first, source.limit); });
    }
    WorkerPool pool{root, source, objects, transfer, {}, {}, {}, {}, {}, {}};
    const std::size_t threads = std::min(workers, objects.size());
    // An adaptive run creates all its threads now but lets 4 of them work at first.
    pool.active = adaptive ? std::min<std::size_t>(threads, 4) : threads;
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < threads; ++i)
    {
        try
        {
            // Raised before the thread exists, so the loop below cannot read 0 while a worker is
            // still starting.
            ++pool.running;
            running.emplace_back([&pool, i] {
                pool.work(i);
                --pool.running;
            });
        }
        catch (const std::system_error&)
        {
            --pool.running; // the fetch goes on with the workers already running
            break;
        }
    }
    const auto printProgress = [&] {
        const std::uint64_t done = std::min(transfer.done.load(), total);
        // Objects present at the start are left out of both figures: with a total of 100, 60
        // present and 75 done, the line reads "progress 15 40".
        const std::uint64_t a = done > present ? done - present : 0;
        PrintOutput("progress " + std::to_string(a) + " " + std::to_string(total - present) + "\n");
    };
    std::uint64_t ticks = 0;
    std::uint64_t lastBytes = 0;
    std::uint64_t bestRate = 0;
    while (pool.running.load() > 0)
    {
        // Progress every 250 ms, but a fetch that is done returns at once.
        for (int slice = 0; slice < 25 && pool.running.load() > 0; ++slice)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pool.running.load() == 0)
        {
            break;
        }
        printProgress();
        // Eight ticks of 250 ms, so the number of workers is reconsidered about every two seconds.
        if (adaptive && ++ticks % 8 == 0)
        {
            const std::uint64_t bytes = transfer.networkBytes.load();
            const std::uint64_t window = bytes - lastBytes;
            lastBytes = bytes;
            if (transfer.mirrorFailures.exchange(0) != 0)
            {
                // Any mirror failure in the window halves the workers, down to 2 at the least, and
                // forgets the best rate so that growth can begin again.
                pool.active = std::max<std::size_t>(pool.active.load() / 2, 2);
                bestRate = 0;
            }
            else if (pool.active.load() < threads && window > bestRate + bestRate / 10)
            {
                // Two more workers are allowed after a window more than a tenth above the best so
                // far. After a best of 10 MB, 11 MB is not enough.
                bestRate = window;
                pool.active = std::min(pool.active.load() + 2, threads);
            }
        }
    }
    for (std::thread& thread : running)
    {
        thread.join();
    }
    // The pacer loops until it sees this flag, so it has to be set before the join below, and
    // after the workers have ended.
    transfer.finished = true;
    if (pacer.joinable())
    {
        pacer.join();
    }
    if (network)
    {
        RememberFailedSources(root, source, transfer.failedMirrors);
    }
    if (mode != FetchMode::Store)
    {
        // No lock is needed, as the workers have been joined.
        for (const auto& [id, entry] : transfer.newlyVerified)
        {
            cache[id] = entry;
        }
        try
        {
            WriteVerifiedCache(root, cache);
        }
        catch (const std::exception&)
        {
            // The cache only spares hashing time; a run does not fail over it.
        }
    }
    // Thrown this late so that a failed run still keeps its failed mirrors and verified objects
    // for the next one.
    if (transfer.stop)
    {
        throw std::runtime_error(pool.failure.empty() ? "The transfer failed." : pool.failure);
    }
    // The loop above leaves without printing when the last worker ends, so the final figures are
    // printed here.
    printProgress();
    return pool.result;
}

// Hashes every object of the stored release again, whatever a cache says, on up to four threads
// including the caller's. The result keeps the release's order, and good, when given, receives the
// facts of the objects that matched.
std::vector<Object> FindDamagedPackageObjects(const std::filesystem::path& root, std::string_view releaseId,
                                              const RecordKeys& keys, VerifiedCache* good)
{
    const std::string body = ReadStoredRelease(root, releaseId, keys);
    const std::vector<Object> objects = PackageObjects(body, "");
    std::vector<std::optional<VerifiedCacheEntry>> facts(objects.size());
    // Of char and not bool: threads write neighbouring elements at the same time, and vector<bool>
    // packs those into shared bytes.
    std::vector<char> damaged(objects.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto check = [&] {
        for (std::size_t i = next++; i < objects.size(); i = next++)
        {
            const std::filesystem::path file = root / "Objects" / objects[i].id;
            // Facts first, hash second: a file changed in between then differs from the recorded
            // facts and will not pass for verified later.
            facts[i] = QueryObjectFacts(file);
            damaged[i] = !facts[i] || HashFileWithRetry(file) != objects[i].id;
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < std::min<std::size_t>(objects.size(), 4); ++i)
    {
        try
        {
            helpers.emplace_back(check);
        }
        catch (const std::system_error&)
        {
            break; // the others do the work
        }
    }
    check();
    for (std::thread& helper : helpers)
    {
        helper.join();
    }
    std::vector<Object> result;
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        if (damaged[i])
        {
            result.push_back(objects[i]);
        }
        else if (good != nullptr)
        {
            (*good)[objects[i].id] = *facts[i];
        }
    }
    return result;
}

// Halves the rate under congestion, down to 65536, and otherwise raises it by a quarter, or by
// 16384 if that is more. 524288 becomes 262144 or 655360. The user's limit is applied last, so one
// below 65536 still holds.
std::uint64_t PacedRate(std::uint64_t current, bool congested, std::uint64_t userLimit)
{
    std::uint64_t rate = congested ? std::max<std::uint64_t>(current / 2, 65536)
                                   : current + std::max<std::uint64_t>(current / 4, 16384);
    if (userLimit != 0)
    {
        rate = std::min(rate, userLimit);
    }
    return rate;
}

// Measures how long a one-byte request takes about every two seconds while the workers download,
// and steers transfer.limit by it. Longer answers than the quickest seen are taken as a sign that
// the connection is full.
void PaceBackgroundTransfer(const Source& source, Transfer& transfer, const std::string& objectId,
                            std::uint64_t userLimit)
{
    std::uint64_t ring[3] = {0, 0, 0};
    std::uint64_t count = 0;
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t probes = 0;
    while (!transfer.finished)
    {
        if (transfer.stop)
        {
            return;
        }
        // Two seconds in steps of 100 ms, so that the end of the transfer is not held up by this
        // wait.
        for (int step = 0; step < 20 && !transfer.finished && !transfer.stop; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        platform::HttpRequest request;
        request.url = source.url + u"objects/" + platform::Utf8ToUtf16(objectId);
        request.useRange = true;
        request.rangeStart = 0;
        request.rangeEnd = 0;
        request.downloadLimit = 16;
        const std::uint64_t started = NowMs();
        const platform::HttpResponse response = FetchFromServer(request);
        const std::uint64_t took = NowMs() - started;
        // The first probe is left out, as its time can include setting up the connection. Answers
        // other than 206 are not comparable and are ignored too.
        if (response.status == 206 && probes != 0)
        {
            ring[count % 3] = took;
            ++count;
            lowest = std::min(lowest, took);
            if (count >= 3)
            {
                // The best of the last three is judged, so one slow answer does not cut the rate.
                // With a lowest of 30 ms, times of 75, 90 and 200 count as congested because 75 is
                // above 70; a single 35 among them would not.
                const std::uint64_t best = std::min({ring[0], ring[1], ring[2]});
                transfer.limit.exchange(PacedRate(transfer.limit.load(), best > lowest + 40, userLimit));
            }
        }
        ++probes;
    }
}

} // namespace updater
