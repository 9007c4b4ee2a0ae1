/*
 * Brings game files up to a patch list by filling part files, first with pieces already on this PC
 * and then with HTTP range requests. The verify cache and LocalFileIsCurrent tell which files
 * match already; PrepareFromLocalPieces copies what it can and leaves the rest in the work entry's
 * missing list, which DownloadWorkFiles fetches on several threads. These threads share one
 * DownloadStream: its mutex guards the result, the event and the pacing clock, and Running is the
 * common test that ends them after a stop, a pause or a failure. A PartHash stays with the entry
 * from preparation to the final check, so bytes taken in file order need no second read.
 */
#include "launcher/patch_downloads.h"

#include "launcher/patch_state_files.h"
#include "launcher/update_guards.h"
#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"

#include "platform/file_times.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/http.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace launcher
{
namespace
{

// The most bytes that adjacent pieces may add up to in one request. A single larger piece still
// gets a request of its own.
constexpr std::uint64_t kRunLimit = 16777216;
// Bounds the files fetched side by side, the connections they use together and, separately, the
// flushing threads.
constexpr std::size_t kMaxWorkers = 4;
// FetchRun counts tries since the last completed piece, so a long run on a poor line may use many
// more in total. FetchPiece counts them for its one piece.
constexpr int kAttempts = 4;

// Thousandths of the real retry delay: 1000 waits in full, while 1 turns a wait of 1000 ms into 1
// ms.
std::atomic<std::uint32_t> gRetryScale{1000};

bool Stopped(const StopFlag* stop)
{
    return stop != nullptr && stop->load() != 0;
}

// The one condition every transfer loop polls. A pause or cancel shows up here as a control state
// other than downloading; a stream without a control can be ended only by the stop word or a
// failure.
bool Running(const DownloadStream& stream)
{
    return !Stopped(stream.stop) && stream.failed.load() == 0 &&
           (stream.control == nullptr || stream.control->state.load() == kTransferDownloading);
}

void SleepScaled(std::uint64_t milliseconds)
{
    // Milliseconds times thousandths are microseconds: 500 ms at the full scale of 1000 gives
    // 500000, which is half a second.
    std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * gRetryScale.load()));
}

std::int64_t ScaledNs(std::uint64_t milliseconds)
{
    return static_cast<std::int64_t>(milliseconds * gRetryScale.load() * 1000);
}

std::string CannotWrite(const std::string& relativePath)
{
    return relativePath + " cannot be written. Run the launcher from a folder you can write to.";
}

class FileWriter final : public PartFileWriter
{
  public:
    FileWriter(platform::File& file, PartHash& hash) : file_(file), hash_(hash) {}
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        if (!file_.writeAt(offset, data, size))
        {
            return false;
        }
        // The disk takes the piece while the rest travels, so the part file's flush at its end
        // finds little left to write; a refusal only leaves that to the flush.
        file_.startWriteBack(offset, size);
        // The hash hears of the piece only after it was written, because PartHash may read waiting
        // pieces back from the file.
        hash_.took(file_, offset, data, size);
        return true;
    }

  private:
    platform::File& file_;
    PartHash& hash_;
};

// Opens or creates the part file without emptying it, since a resumed run reuses the pieces
// already in it. A symbolic link at that path is not followed.
platform::File OpenPart(const std::filesystem::path& part)
{
    return platform::OpenNoFollow(part, platform::File::Access::ReadWrite, platform::File::Disposition::OpenAlways);
}

// Reads exactly size bytes at offset; false on a short or failed read.
bool ReadExactly(const platform::File& file, std::uint64_t offset, std::string& buffer, std::size_t size)
{
    buffer.resize(size);
    const std::optional<std::size_t> got = file.readAt(offset, buffer.data(), size);
    return got && *got == size;
}

} // namespace

void SetPatchRetryScaleForTesting(std::uint32_t thousandths)
{
    gRetryScale = thousandths;
}

std::int64_t SteadyNowNs()
{
    // The steady clock keeps deadlines and pacing right when the system time is changed during a
    // download.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string VerifyCacheLine(std::uint64_t expectedSize, const std::filesystem::path& localPath,
                            std::string_view expectedSha256)
{
    return VerifyCacheLine(expectedSize, platform::QueryFileTimes(localPath), expectedSha256);
}

// The line joins the listed size, the file's last-write time and the listed digest. A new list
// entry or a touched file gives a different line, so the old one no longer matches. A file without
// times gets the smallest number as its time.
std::string VerifyCacheLine(std::uint64_t expectedSize, const std::optional<platform::FileTimes>& times,
                            std::string_view expectedSha256)
{
    const std::int64_t ticks =
        times ? static_cast<std::int64_t>(times->lastWrite) : std::numeric_limits<std::int64_t>::min();
    return std::to_string(expectedSize) + "\t" + std::to_string(ticks) + "\t" + std::string(expectedSha256);
}

VerifyCache LoadVerifyCache(const std::filesystem::path& folder)
{
    VerifyCache cache;
    cache.file = folder / "launcher-cache.txt";
    cache.onDisk = ReadFileBytes(cache.file);
    std::string_view rest = cache.onDisk;
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Only the first tab separates the path; the value keeps its own tabs. From "a.bin",
        // "5000", "77" and "ab" joined by tabs, the key is a.bin and the value is the other three
        // still joined. A line without a tab is skipped, and the last of two lines for one path
        // wins.
        const std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos)
        {
            cache.entries[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
        }
    }
    return cache;
}

bool CacheSaysCurrent(const VerifyCache& cache, const std::string& relativePath, std::string_view currentLine)
{
    const auto found = cache.entries.find(relativePath);
    return found != cache.entries.end() && found->second == currentLine;
}

void SaveVerifyCache(VerifyCache& cache)
{
    if (!IsSafeUpdatePath(cache.file.parent_path(), cache.file))
    {
        return;
    }
    std::string text;
    for (const auto& [path, value] : cache.entries)
    {
        text += path + "\t" + value + "\n";
    }
    // Not flushed: every line ties a digest to the size and last-write time its file had when
    // it was read or written, so a line lost or left from before only makes that file be
    // read again.
    if (text != cache.onDisk && WriteFileInPlace(cache.file, text, InPlaceFlush::Skip))
    {
        // Updated only after a successful write, so that a failed save still differs and is tried
        // again next time.
        cache.onDisk = std::move(text);
    }
}

// Compares size, then block digests, then the whole digest, and gives up at the first difference.
// It also returns true when the run was stopped, so a caller must look at the stop word before
// acting on the answer. The digests gathered in blocksRead can spare IndexLocalPieces a second
// read.
bool LocalFileIsCurrent(const std::filesystem::path& localPath, const PatchFile& file, std::uint64_t blockSize,
                        const StopFlag* stop, std::vector<std::string>* blocksRead)
{
    platform::File local = platform::File::open(localPath, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!local.valid())
    {
        return false;
    }
    // An unreadable size becomes the largest number, so it counts as a mismatch and not as an
    // empty file.
    const std::uint64_t localSize = local.size().value_or(std::numeric_limits<std::uint64_t>::max());
    if (localSize != file.size)
    {
        return Stopped(stop);
    }
    Sha256Hasher whole;
    whole.open();
    std::string buffer;
    const std::size_t blocks = file.digests.size();
    for (std::size_t i = 0; i < blocks; ++i)
    {
        if (Stopped(stop))
        {
            whole.close();
            return true;
        }
        const std::uint64_t offset = i * blockSize;
        // The last block may be short: 5000 bytes in blocks of 4096 give lengths 4096 and 904. The
        // test for an offset past the end keeps the unsigned subtraction from wrapping when there
        // are more digests than blocks.
        const std::uint64_t length = offset >= file.size ? 0 : std::min(blockSize, file.size - offset);
        if (!ReadExactly(local, offset, buffer, length))
        {
            whole.close();
            return false;
        }
        std::string digest = PieceHash16(buffer);
        const bool same = digest == file.digests[i];
        // Stored before the comparison is acted on, so the first differing block is handed over
        // too; its bytes may still serve elsewhere in the new file.
        if (blocksRead != nullptr)
        {
            blocksRead->push_back(std::move(digest));
        }
        if (!same)
        {
            whole.close();
            return false;
        }
        whole.update(buffer);
    }
    const std::string digest = whole.finishHex();
    whole.close();
    return digest == file.sha256;
}

// Maps each piece of the installed file to its offset, so that a wanted piece is found even when
// it has moved. The file must be cut as the list's pieces were: by content when the entry has its
// own pieces, else into fixed chunks.
std::map<std::string, std::uint64_t> IndexLocalPieces(const std::filesystem::path& localPath, const PatchList& list,
                                                      const PatchFile& file, const StopFlag* stop,
                                                      const std::vector<std::string>& leadingBlocks)
{
    std::map<std::string, std::uint64_t> index;
    std::vector<ChunkPiece> pieces;
    if (!file.pieces.empty())
    {
        ChunkFileFastCdc(localPath, CdcParameters{list.cdcMinimum, list.cdcAverage, list.cdcMaximum}, pieces, stop,
                         nullptr);
    }
    else
    {
        platform::File local =
            platform::File::open(localPath, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
        std::string buffer(list.chunkSize, '\0');
        std::uint64_t offset = 0;
        // The blocks verification already read are whole blocks of a file of the listed size.
        const std::uint64_t localSize = local.valid() ? local.size().value_or(0) : 0;
        // Digests from verification count only if the file has the listed size, as only then was
        // it read block by block. After two leading digests with a chunk size of 65536, reading
        // goes on at 131072; with none it starts at 0.
        for (const std::string& digest : leadingBlocks)
        {
            if (localSize != file.size || offset >= localSize)
            {
                break;
            }
            const std::uint64_t size = std::min<std::uint64_t>(list.chunkSize, localSize - offset);
            pieces.push_back({offset, static_cast<std::uint32_t>(size), digest});
            offset += size;
        }
        while (local.valid() && !Stopped(stop))
        {
            const std::optional<std::size_t> got = local.readAt(offset, buffer.data(), buffer.size());
            if (!got || *got == 0)
            {
                break;
            }
            pieces.push_back({offset, static_cast<std::uint32_t>(*got),
                              PieceHash16(std::string_view(buffer.data(), *got))});
            offset += *got;
        }
    }
    for (const ChunkPiece& piece : pieces)
    {
        // When the same piece occurs more than once, emplace keeps its first offset; any copy
        // would do.
        index.emplace(PieceKey(piece), piece.offset);
    }
    return index;
}

// One background thread indexes files in the order they were added, while the caller goes on with
// other work and later collects each index with take.
LocalPieceIndexer::LocalPieceIndexer(const PatchList& list) : list_(list), thread_([this] { run(); }) {}

LocalPieceIndexer::~LocalPieceIndexer()
{
    {
        // Both flags change under the mutex, so the thread cannot miss them between its test and
        // its wait. The closing flag ends the wait for new jobs, and the cancel word breaks off an
        // index under way, which keeps the join short.
        std::lock_guard lock(mutex_);
        closing_ = true;
        cancel_ = 1;
    }
    changed_.notify_all();
    thread_.join();
}

void LocalPieceIndexer::add(const PatchWork& work)
{
    // The job holds copies of what the indexing needs, so the thread never reads the work entry
    // itself, which the caller may be changing.
    auto job = std::make_shared<Job>();
    job->target = work.target;
    job->file = work.file;
    job->leadingBlocks = work.leadingBlocks;
    {
        std::lock_guard lock(mutex_);
        // A path still in the map is not queued twice; the first job stays and this one is
        // dropped.
        if (!jobs_.emplace(work.relativePath, job).second)
        {
            return;
        }
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
}

// Hands over an index once, waiting until the thread has made it. Nothing comes back for a path
// that was not added or was already taken, or when the run stops while waiting; the caller then
// falls back to its own indexing.
std::optional<std::map<std::string, std::uint64_t>> LocalPieceIndexer::take(const std::string& relativePath,
                                                                            const StopFlag* stop)
{
    std::unique_lock lock(mutex_);
    const auto found = jobs_.find(relativePath);
    if (found == jobs_.end())
    {
        return std::nullopt;
    }
    const std::shared_ptr<Job> job = found->second;
    while (!job->done)
    {
        if (Stopped(stop))
        {
            return std::nullopt;
        }
        // Nobody signals this condition when the stop word changes, so the wait wakes every 32 ms
        // to look at it.
        changed_.wait_for(lock, std::chrono::milliseconds(32));
    }
    jobs_.erase(found);
    return std::move(job->index);
}

void LocalPieceIndexer::run()
{
    std::unique_lock lock(mutex_);
    while (true)
    {
        changed_.wait(lock, [&] { return closing_ || next_ < queue_.size(); });
        if (closing_)
        {
            return;
        }
        const std::shared_ptr<Job> job = queue_[next_++];
        // The mutex is free during the slow file reading, so add and take are not held up by it.
        // Job results are written only after locking again.
        lock.unlock();
        std::map<std::string, std::uint64_t> index =
            IndexLocalPieces(job->target, list_, job->file, &cancel_, job->leadingBlocks);
        lock.lock();
        // A cancelled index may cover only part of the file, so it is dropped and not marked as
        // done.
        if (cancel_.load() != 0)
        {
            return;
        }
        job->index = std::move(index);
        job->done = true;
        changed_.notify_all();
    }
}

// Fills the part file piece by piece from its own earlier content or from the installed file, and
// lists what neither holds. False with an error text means the file could not be prepared; false
// without a new one means the run was stopped.
bool PrepareFromLocalPieces(const PatchList& list, PatchWork& work, PatchResult& result, const StopFlag* stop,
                            LocalPieceIndexer* indexer)
{
    platform::CreateFolders(work.part.parent_path());
    platform::File part = OpenPart(work.part);
    if (!part.valid() || !IsPlainWritableFile(part))
    {
        result.error = CannotWrite(work.relativePath);
        return false;
    }
    const std::optional<std::uint64_t> partSize = part.size();
    work.missing.clear();
    work.hash = std::make_shared<PartHash>();
    bool indexed = false;
    std::map<std::string, std::uint64_t> index;
    platform::File target;
    std::string buffer;
    for (const ChunkPiece& piece : PiecesOf(work.file, list.chunkSize))
    {
        if (Stopped(stop))
        {
            break;
        }
        if (piece.size == 0)
        {
            continue;
        }
        // Content left by an earlier run counts only if the piece's hash matches, so a piece that
        // was half written before an interruption is fetched or copied again.
        if (partSize && *partSize >= piece.offset + piece.size && ReadExactly(part, piece.offset, buffer, piece.size) &&
            PieceHash16(buffer) == piece.hash)
        {
            work.hash->took(part, piece.offset, buffer.data(), buffer.size());
            result.reused += piece.size;
            continue;
        }
        // The index is made only when the first piece is not in the part file. A resumed file that
        // is already complete therefore costs no read of the installed one.
        if (!indexed)
        {
            indexed = true;
            if (work.installedPieces)
            {
                for (const ChunkPiece& known : *work.installedPieces)
                {
                    index.emplace(PieceKey(known), known.offset);
                }
            }
            else
            {
                std::optional<std::map<std::string, std::uint64_t>> made =
                    indexer != nullptr ? indexer->take(work.relativePath, stop) : std::nullopt;
                index = made ? std::move(*made)
                             : IndexLocalPieces(work.target, list, work.file, stop, work.leadingBlocks);
            }
            target = platform::File::open(work.target, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
        }
        const auto found = index.find(PieceKey(piece));
        // The index only says where to look. The bytes are read and hashed again before they are
        // used, because known offsets may not fit the file as it is now.
        if (found != index.end() && target.valid() && ReadExactly(target, found->second, buffer, piece.size) &&
            PieceHash16(buffer) == piece.hash)
        {
            if (!part.writeAt(piece.offset, buffer.data(), buffer.size()))
            {
                result.error = "Writing " + work.relativePath + " failed (disk full?).";
                return false;
            }
            work.hash->took(part, piece.offset, buffer.data(), buffer.size());
            result.reused += piece.size;
            continue;
        }
        // Missing pieces keep their file order, which lets DownloadFilePieces join neighbours into
        // one request.
        work.missing.push_back(piece);
    }
    return !Stopped(stop);
}

// Sends the byte count to the callback, at most once in 90 ms unless forced. The callback runs
// with the stream's mutex held, so it must not call back into anything that locks the stream.
void ReportDownloadProgress(DownloadStream& stream, bool forced)
{
    std::lock_guard lock(stream.mutex);
    const std::int64_t now = SteadyNowNs();
    if (!forced && now - stream.lastProgressNs < 90'000'000)
    {
        return;
    }
    stream.lastProgressNs = now;
    if (stream.event == nullptr)
    {
        return;
    }
    stream.event->phase = "download";
    // Counts finished pieces plus the bytes of unfinished ones: with 3000 bytes finished and 400
    // received of the next piece it reports 3400.
    stream.event->done = stream.inFlight.load() + (stream.result != nullptr ? stream.result->downloaded : 0);
    if (stream.callback)
    {
        stream.callback(*stream.event);
    }
}

// Waits until the deadline and then returns true, or false as soon as the stream no longer runs.
// It sleeps at most 32 ms at a time so that a stop or pause takes effect quickly.
bool WaitWhileRunning(DownloadStream& stream, std::int64_t deadlineNs)
{
    while (true)
    {
        if (!Running(stream))
        {
            return false;
        }
        const std::int64_t left = deadlineNs - SteadyNowNs();
        if (left <= 0)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<std::int64_t>(left, 32'000'000)));
    }
}

namespace
{

void ReportPhase(DownloadStream& stream, const char* phase)
{
    std::lock_guard lock(stream.mutex);
    // A change of phase is sent at once and also restarts the 90 ms gap, so an unforced progress
    // report does not follow right behind it.
    stream.lastProgressNs = SteadyNowNs();
    if (stream.event == nullptr)
    {
        return;
    }
    stream.event->phase = phase;
    stream.event->done = stream.inFlight.load() + (stream.result != nullptr ? stream.result->downloaded : 0);
    if (stream.callback)
    {
        stream.callback(*stream.event);
    }
}

// What survives between the attempts of one run: the first piece not yet complete, the bytes of it
// received so far and the failures since the last completed piece.
struct RunTransfer
{
    std::size_t next = 0;
    std::string buffer;
    bool damaged = false;
    bool writeFailed = false;
    int attempt = 0;
};

// Takes the received bytes of one read into the pieces of the request.
bool ReceivePieceBytes(const std::uint8_t* data, std::size_t size, const std::vector<ChunkPiece>& pieces,
                       std::size_t end, RunTransfer& transfer, PartFileWriter& writer, DownloadStream& stream)
{
    const std::int32_t limit = stream.control != nullptr ? stream.control->limitKiB.load() : 0;
    if (limit != 0)
    {
        std::int64_t due = 0;
        {
            std::lock_guard lock(stream.mutex);
            // All connections push the same clock, so together they keep the limit. At 1024 KiB
            // per second a read of 65536 bytes moves it on by 62.5 ms. After an idle spell at most
            // 64 ms of unused time counts, which prevents a long burst.
            const std::int64_t base = std::max(stream.nextSendNs, SteadyNowNs() - 64'000'000);
            stream.nextSendNs =
                base + static_cast<std::int64_t>(size * 1'000'000'000ull / (static_cast<std::uint64_t>(limit) * 1024));
            due = stream.nextSendNs;
        }
        // The wait happens after the mutex is released, so the other connections can book their
        // own share meanwhile.
        if (!WaitWhileRunning(stream, due))
        {
            return false;
        }
    }
    else if (!Running(stream))
    {
        return false;
    }
    // One read may end inside a piece or span several. With pieces of 100 and 50 bytes, a read of
    // 120 completes the first and leaves 20 bytes in the buffer for the second.
    while (size > 0 && transfer.next < end)
    {
        const ChunkPiece& piece = pieces[transfer.next];
        const std::size_t take = std::min<std::size_t>(size, piece.size - transfer.buffer.size());
        transfer.buffer.append(reinterpret_cast<const char*>(data), take);
        stream.inFlight += take;
        data += take;
        size -= take;
        if (transfer.buffer.size() < piece.size)
        {
            continue;
        }
        // Checked before writing, so damaged bytes never reach the part file. Returning false ends
        // the request, and FetchRun asks for this piece again.
        if (PieceHash16(transfer.buffer) != piece.hash)
        {
            transfer.damaged = true;
            return false;
        }
        if (!writer.writeAt(piece.offset, transfer.buffer.data(), transfer.buffer.size()))
        {
            transfer.writeFailed = true;
            return false;
        }
        {
            // Both counters move under the mutex, so a progress report cannot count the piece
            // twice or miss it.
            std::lock_guard lock(stream.mutex);
            if (stream.result != nullptr)
            {
                stream.result->downloaded += piece.size;
            }
            stream.inFlight -= piece.size;
        }
        transfer.buffer.clear();
        ++transfer.next;
        // A completed piece is progress, so the retry count and its growing delay start afresh.
        transfer.attempt = 0;
    }
    ReportDownloadProgress(stream, false);
    return Running(stream);
}

} // namespace

// Fetches the pieces from first up to but not including end with one range request, so they must
// lie side by side in the file and there must be at least one. A failed attempt resumes at the
// first incomplete piece. When the stream was stopped it returns false and leaves the error empty.
bool FetchRun(const std::u16string& url, const std::vector<ChunkPiece>& pieces, std::size_t first, std::size_t end,
              PartFileWriter& writer, DownloadStream& stream, std::string& error)
{
    RunTransfer transfer;
    transfer.next = first;
    const ChunkPiece& last = pieces[end - 1];
    while (true)
    {
        if (!Running(stream))
        {
            return false;
        }
        if (transfer.attempt > 0)
        {
            ReportPhase(stream, "retry");
            // The delay doubles with each failure in a row: 1, 2 and then 4 seconds.
            if (!WaitWhileRunning(stream, SteadyNowNs() + ScaledNs(1000ull << (transfer.attempt - 1))))
            {
                return false;
            }
        }
        ReportPhase(stream, "download");
        platform::HttpRequest request;
        request.method = u"GET";
        request.url = url;
        request.publicRequest = true;
        request.useRange = true;
        // The range end is inclusive. For three pieces of 1000 bytes from offset 0 with the first
        // one done, this asks for bytes 1000 to 2999.
        request.rangeStart = pieces[transfer.next].offset;
        request.rangeEnd = last.offset + last.size - 1;
        request.sink = [&](const std::uint8_t* data, std::size_t size, std::uint64_t) {
            return ReceivePieceBytes(data, size, pieces, end, transfer, writer, stream);
        };
        const platform::HttpResponse response = platform::HttpFetch(request);
        // Bytes of an incomplete piece are thrown away and requested again, so they also leave the
        // progress count.
        stream.inFlight -= transfer.buffer.size();
        transfer.buffer.clear();
        // Tested before the failures, because a stop or pause also breaks off the request and must
        // not be reported as an error or retried.
        if (!Running(stream))
        {
            return false;
        }
        // A failed write is final, as fetching the same bytes again would not make room on the
        // disk.
        if (transfer.writeFailed)
        {
            error = "writing failed (disk full?)";
            return false;
        }
        // Success is judged by the checked and written pieces, not by the response's status.
        if (transfer.next >= end)
        {
            return true;
        }
        ++transfer.attempt;
        if (transfer.attempt < kAttempts)
        {
            transfer.damaged = false;
            continue;
        }
        if (transfer.damaged)
        {
            error = "a downloaded piece was damaged";
        }
        else if (response.status == 0 || response.status == 200 || response.status == 206)
        {
            error = !response.error.empty() ? response.error : "the connection ended before the piece was complete";
        }
        else
        {
            error = "the patch server answered " + std::to_string(response.status);
        }
        return false;
    }
}

// Fetches one range into memory and sets bytes only on success. An empty expectedHash means that
// only the length is checked. The length must be at least 1, because the range end is inclusive.
bool FetchPiece(const std::u16string& url, std::uint64_t offset, std::uint64_t length, std::string_view expectedHash,
                std::string& bytes, std::string& error)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        if (attempt > 0)
        {
            // Waits 1, 2 and then 4 seconds before the second, third and fourth attempt.
            SleepScaled(500ull << attempt);
        }
        platform::HttpRequest request;
        request.method = u"GET";
        request.url = url;
        request.publicRequest = true;
        request.useRange = true;
        request.rangeStart = offset;
        request.rangeEnd = offset + length - 1;
        const platform::HttpResponse response = platform::HttpFetch(request);
        std::string body;
        // Status 200 means the server ignored the range and sent the file from its start, so the
        // wanted part is cut out. For offset 4096 and length 1024 the body needs at least 5120
        // bytes; a shorter one is retried.
        if (response.status == 200 && response.body.size() >= offset + length)
        {
            body = response.body.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
        else if (response.status == 206 || response.status == 200)
        {
            if (response.status == 200)
            {
                error = "the patch server answered 200";
                continue;
            }
            body = response.body;
        }
        else if (response.status == 0)
        {
            error = response.error;
            continue;
        }
        else
        {
            error = "the patch server answered " + std::to_string(response.status);
            continue;
        }
        if (body.size() != length || (!expectedHash.empty() && PieceHash16(body) != expectedHash))
        {
            error = "a downloaded piece was damaged";
            continue;
        }
        bytes = std::move(body);
        return true;
    }
    return false;
}

PartHash::PartHash()
{
    hasher_.open();
}

PartHash::~PartHash()
{
    hasher_.close();
}

// Keeps a running SHA-256 of the file's start while pieces arrive from several threads in any
// order. A piece that joins on is hashed at once; a later one is only noted. For 0-100, 200-300
// and then 100-200, the hash stands at 100, stays there, and reaches 300 after the last piece.
void PartHash::took(const platform::File& part, std::uint64_t offset, const void* data, std::size_t size)
{
    std::lock_guard lock(mutex_);
    if (again_ || size == 0)
    {
        return;
    }
    const std::uint64_t end = offset + size;
    const auto after = waiting_.upper_bound(offset);
    // Looks at both neighbours: the next waiting range must not start before this one ends, and
    // the previous must not end after this one starts. With 200-300 waiting, 250-350 is caught by
    // the second test.
    const bool overlapsWaiting = (after != waiting_.end() && after->first < end) ||
                                 (after != waiting_.begin() && std::prev(after)->second > offset);
    if (offset < hashed_ || overlapsWaiting)
    {
        // Bytes written over others already taken: only the file itself can say what it holds.
        again_ = true;
        return;
    }
    if (offset > hashed_)
    {
        // Only the borders are kept, not the bytes, so pieces far ahead cost hardly any memory.
        // They are read back from the file once the gap closes.
        waiting_.emplace(offset, end);
        return;
    }
    hasher_.updateLarge(data, size);
    hashed_ = end;
    // One arriving piece may close the gap to a whole chain of waiting ranges, so this goes on
    // while the next one starts where the hash ends.
    while (!waiting_.empty() && waiting_.begin()->first == hashed_)
    {
        const std::uint64_t next = waiting_.begin()->second;
        waiting_.erase(waiting_.begin());
        if (!readInto(part, next))
        {
            again_ = true;
            return;
        }
    }
}

std::string PartHash::finish(const platform::File& part, std::uint64_t size)
{
    std::lock_guard lock(mutex_);
    // Starts over from the first byte when the running hash is no longer valid, or when it already
    // covers more than the file's final size.
    if (again_ || hashed_ > size)
    {
        hasher_.close();
        hasher_.open();
        hashed_ = 0;
    }
    waiting_.clear();
    // The hasher is used up after this call. From now on took ignores new bytes, and another
    // finish would read the file from its start.
    again_ = true;
    // Reads whatever the writes did not cover in order, which is nothing if every piece was taken
    // up. A read failure gives an empty text, which matches no digest.
    if (!readInto(part, size))
    {
        hasher_.close();
        return {};
    }
    return hasher_.finishHex();
}

bool PartHash::readInto(const platform::File& part, std::uint64_t end)
{
    std::string buffer;
    while (hashed_ < end)
    {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(end - hashed_, 1048576));
        if (!ReadExactly(part, hashed_, buffer, length))
        {
            return false;
        }
        hasher_.update(buffer);
        hashed_ += length;
    }
    return true;
}

namespace
{

// Ends the stream with this file's failure; the first failure of a run is the one reported.
void FailStream(DownloadStream& stream, const std::string& error)
{
    std::lock_guard lock(stream.mutex);
    // The exchange lets only the first caller store its text. Setting the flag also makes Running
    // false, which ends the other threads.
    if (stream.failed.exchange(1) == 0 && stream.result != nullptr)
    {
        stream.result->error = error;
    }
}

std::string DidNotMatch(const PatchWork& work)
{
    return work.relativePath + " did not match after patching. Start again to retry.";
}

// Flushes and closes a finished part file; a failed flush removes it and fails the stream.
bool FlushPart(platform::File& file, const PatchWork& work, DownloadStream& stream)
{
    const bool flushed = file.flush();
    file.close();
    if (!flushed)
    {
        std::error_code ignored;
        std::filesystem::remove(work.part, ignored);
        FailStream(stream, DidNotMatch(work));
    }
    return flushed;
}

// Flushes finished part files on threads of their own, at most kMaxWorkers, while the other
// files still travel; a failed flush removes the part file and fails the stream.
class PartFlusher
{
  public:
    explicit PartFlusher(DownloadStream& stream) : stream_(stream) {}
    // No thread may outlive the flusher, whichever way its owner leaves. After an explicit wait
    // this finds no threads left and does nothing.
    ~PartFlusher() { wait(); }
    PartFlusher(const PartFlusher&) = delete;
    PartFlusher& operator=(const PartFlusher&) = delete;

    void add(platform::File file, const PatchWork& work)
    {
        std::lock_guard lock(mutex_);
        // Only a pointer to the entry is stored, so the work list must neither move nor shrink
        // until wait has returned.
        queue_.push_back({std::move(file), &work});
        // An idle thread is woken before a new one is started. With four threads all busy the file
        // stays queued, and whichever finishes first picks it up.
        if (idle_ > 0)
        {
            ready_.notify_one();
        }
        else if (threads_.size() < kMaxWorkers)
        {
            threads_.emplace_back([this] { drain(); });
        }
    }

    // Waits for every flush added; the number that failed.
    std::size_t wait()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        ready_.notify_all();
        // The mutex must be free here, since the threads need it to finish the queue. Once all are
        // joined, the failure count can be read without it.
        for (std::thread& thread : threads_)
        {
            thread.join();
        }
        threads_.clear();
        return failed_;
    }

  private:
    struct Item
    {
        platform::File file;
        const PatchWork* work = nullptr;
    };

    void drain()
    {
        std::unique_lock lock(mutex_);
        while (true)
        {
            // The queue is looked at before the closing flag, so files added before wait are still
            // flushed and counted.
            if (queue_.empty())
            {
                if (closing_)
                {
                    return;
                }
                ++idle_;
                ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
                --idle_;
                continue;
            }
            Item item = std::move(queue_.front());
            queue_.pop_front();
            // Flushing can take long; without the mutex the other threads and add carry on
            // meanwhile.
            lock.unlock();
            const bool flushed = FlushPart(item.file, *item.work, stream_);
            lock.lock();
            failed_ += flushed ? 0 : 1;
        }
    }

    DownloadStream& stream_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t failed_ = 0;
    bool closing_ = false;
};

// Fetches the missing pieces of the work entry into its part file, checks the whole file by
// the hash its writes kept and flushes it: on this thread when it has no other file to fetch
// (lastFile says so), else on the flusher's while this thread goes on with the next file.
bool DownloadFilePieces(std::string_view listAddress, PatchWork& work, DownloadStream& stream, PartFlusher& flusher,
                        const std::function<bool()>& lastFile)
{
    platform::File part = OpenPart(work.part);
    if (!part.valid() || !IsPlainWritableFile(part))
    {
        FailStream(stream, CannotWrite(work.relativePath));
        return false;
    }
    // Preparation normally passes its hash along, with the local pieces already taken. A fresh one
    // is correct too, but finish then has to read those pieces from the file.
    if (!work.hash)
    {
        work.hash = std::make_shared<PartHash>();
    }
    const std::u16string url =
        Utf8ToUtf16(listAddress) + u"/files/" + platform::UrlEncodePath(work.relativePath);
    struct Run
    {
        std::size_t first = 0;
        std::size_t end = 0;
    };
    // Joins neighbouring pieces into runs, one request each. Missing pieces at 0-1000, 1000-2000
    // and 3000-4000 give two runs, as the gap before the third breaks the chain; so does passing
    // the size limit.
    std::vector<Run> runs;
    std::uint64_t runSize = 0;
    for (std::size_t i = 0; i < work.missing.size(); ++i)
    {
        const ChunkPiece& piece = work.missing[i];
        if (!runs.empty() && runs.back().end == i)
        {
            const ChunkPiece& previous = work.missing[i - 1];
            if (previous.offset + previous.size == piece.offset && runSize + piece.size <= kRunLimit)
            {
                runs.back().end = i + 1;
                runSize += piece.size;
                continue;
            }
        }
        runs.push_back({i, i + 1});
        runSize = piece.size;
    }
    FileWriter writer(part, *work.hash);
    std::atomic<std::size_t> counter{0};
    const auto worker = [&] {
        while (Running(stream))
        {
            // Each thread claims the next run by number, so no run is fetched twice and a quick
            // connection simply takes more of them.
            const std::size_t claimed = counter.fetch_add(1);
            if (claimed >= runs.size())
            {
                return;
            }
            std::string error;
            // A run that ended because of a stop, a pause or another thread's failure is not
            // reported as a failure of its own.
            if (!FetchRun(url, work.missing, runs[claimed].first, runs[claimed].end, writer, stream, error) &&
                Running(stream))
            {
                FailStream(stream, "Downloading " + work.relativePath + " failed: " + error + ". Start again to resume.");
            }
        }
    };
    // This thread is one of the workers, so one fewer is started. With no runs at all the file was
    // completed from local pieces and goes straight to the check.
    const std::size_t count = std::min(runs.size(), std::max<std::size_t>(1, stream.connections));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i)
    {
        threads.emplace_back(worker);
    }
    if (count > 0)
    {
        worker();
    }
    // The threads use the runs, the writer and the part file by reference, so they must end before
    // this function may leave or check the file.
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    if (!Running(stream))
    {
        return false;
    }
    ReportDownloadProgress(stream, true);
    // An earlier, longer version may have left bytes past the end, so the file is brought to its
    // listed size before the digest is finished.
    const bool whole = part.truncate(work.file.size) && work.hash->finish(part, work.file.size) == work.file.sha256;
    work.hash.reset();
    if (whole)
    {
        if (lastFile())
        {
            return FlushPart(part, work, stream);
        }
        flusher.add(std::move(part), work);
        return true;
    }
    part.close();
    std::error_code ignored;
    // A mismatched part file is removed so that the next start builds it anew.
    std::filesystem::remove(work.part, ignored);
    FailStream(stream, DidNotMatch(work));
    return false;
}

} // namespace

bool DownloadWorkFiles(std::string_view listAddress, std::vector<PatchWork>& work, DownloadStream& stream,
                       const std::function<bool(const PatchWork&)>& ready, std::uint32_t& changed)
{
    // Files needing fewer connections than the limit go side by side, so that one file's
    // round trips overlap the others' transfers; the connections in use stay within the limit.
    // Part files are flushed beside the transfers.
    std::size_t files = 0;
    for (const PatchWork& entry : work)
    {
        files += entry.missing.empty() ? 0 : 1;
    }
    // The connections are shared out among the files: one file gets four, two get two each, and
    // three or more get one each. Entries without missing pieces do not count, as they need no
    // connection.
    const std::size_t side = std::clamp<std::size_t>(files, 1, kMaxWorkers);
    stream.connections = kMaxWorkers / side;
    PartFlusher flusher(stream);
    std::atomic<std::size_t> counter{0};
    std::atomic<std::uint32_t> arrived{0};
    const auto worker = [&] {
        while (Running(stream))
        {
            const std::size_t claimed = counter.fetch_add(1);
            if (claimed >= work.size())
            {
                return;
            }
            PatchWork& entry = work[claimed];
            {
                std::lock_guard lock(stream.mutex);
                if (stream.event != nullptr)
                {
                    stream.event->file = entry.relativePath;
                    stream.event->index = static_cast<std::int32_t>(claimed + 1);
                }
            }
            // Asked on the worker's thread right before its file is fetched, so the callback may
            // run on several threads at once.
            if (!ready(entry))
            {
                // Ends the other workers as well, but sets no error text here.
                stream.failed.store(1);
                return;
            }
            // Once every entry is claimed this thread has no further file, so it may as well flush
            // its own.
            if (!DownloadFilePieces(listAddress, entry, stream, flusher,
                                    [&] { return counter.load() >= work.size(); }))
            {
                return;
            }
            // Counts the file before a queued flush has finished; files whose flush fails are
            // taken off again below.
            ++arrived;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < std::min(side, work.size()); ++i)
    {
        threads.emplace_back(worker);
    }
    // This thread works too, so a single file needs no extra one. An empty work list claims
    // nothing and ends as a success.
    worker();
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    // The workers are joined first because they are the ones that add to the flusher. Waiting
    // before the result is worked out lets a late flush failure still turn it to false.
    const std::size_t unflushed = flusher.wait();
    // Five files arrived with one failed flush add 4. Only files counted as arrived are handed to
    // the flusher, so the difference cannot go below zero. The sum is added even when the run
    // failed.
    changed += arrived.load() - static_cast<std::uint32_t>(unflushed);
    return Running(stream) && counter.load() >= work.size();
}

} // namespace launcher
