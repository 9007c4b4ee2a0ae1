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
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace launcher
{
namespace
{

constexpr std::uint64_t kRunLimit = 16777216;
constexpr std::size_t kMaxWorkers = 4;
constexpr int kAttempts = 4;

std::atomic<std::uint32_t> gRetryScale{1000};

bool Stopped(const StopFlag* stop)
{
    return stop != nullptr && stop->load() != 0;
}

bool Running(const DownloadStream& stream)
{
    return !Stopped(stream.stop) && stream.failed.load() == 0 &&
           (stream.control == nullptr || stream.control->state.load() == kTransferDownloading);
}

void SleepScaled(std::uint64_t milliseconds)
{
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
    explicit FileWriter(platform::File& file) : file_(file) {}
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        return file_.writeAt(offset, data, size);
    }

  private:
    platform::File& file_;
};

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
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string VerifyCacheLine(std::uint64_t expectedSize, const std::filesystem::path& localPath,
                            std::string_view expectedSha256)
{
    return VerifyCacheLine(expectedSize, platform::QueryFileTimes(localPath), expectedSha256);
}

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
    if (text != cache.onDisk && WriteFileInPlace(cache.file, text))
    {
        cache.onDisk = std::move(text);
    }
}

bool LocalFileIsCurrent(const std::filesystem::path& localPath, const PatchFile& file, std::uint64_t blockSize,
                        const StopFlag* stop)
{
    platform::File local = platform::File::open(localPath, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!local.valid())
    {
        return false;
    }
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
        const std::uint64_t length = offset >= file.size ? 0 : std::min(blockSize, file.size - offset);
        if (!ReadExactly(local, offset, buffer, length) || PieceHash16(buffer) != file.digests[i])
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

std::map<std::string, std::uint64_t> IndexLocalPieces(const std::filesystem::path& localPath, const PatchList& list,
                                                      const PatchFile& file, const StopFlag* stop)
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
        index.emplace(PieceKey(piece), piece.offset);
    }
    return index;
}

bool PrepareFromLocalPieces(const PatchList& list, PatchWork& work, PatchResult& result, const StopFlag* stop)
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
        if (partSize && *partSize >= piece.offset + piece.size && ReadExactly(part, piece.offset, buffer, piece.size) &&
            PieceHash16(buffer) == piece.hash)
        {
            result.reused += piece.size;
            continue;
        }
        if (!indexed)
        {
            indexed = true;
            index = IndexLocalPieces(work.target, list, work.file, stop);
            target = platform::File::open(work.target, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
        }
        const auto found = index.find(PieceKey(piece));
        if (found != index.end() && target.valid() && ReadExactly(target, found->second, buffer, piece.size) &&
            PieceHash16(buffer) == piece.hash)
        {
            if (!part.writeAt(piece.offset, buffer.data(), buffer.size()))
            {
                result.error = "Writing " + work.relativePath + " failed (disk full?).";
                return false;
            }
            result.reused += piece.size;
            continue;
        }
        work.missing.push_back(piece);
    }
    return !Stopped(stop);
}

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
    stream.event->done = stream.inFlight.load() + (stream.result != nullptr ? stream.result->downloaded : 0);
    if (stream.callback)
    {
        stream.callback(*stream.event);
    }
}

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
            const std::int64_t base = std::max(stream.nextSendNs, SteadyNowNs() - 64'000'000);
            stream.nextSendNs =
                base + static_cast<std::int64_t>(size * 1'000'000'000ull / (static_cast<std::uint64_t>(limit) * 1024));
            due = stream.nextSendNs;
        }
        if (!WaitWhileRunning(stream, due))
        {
            return false;
        }
    }
    else if (!Running(stream))
    {
        return false;
    }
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
            std::lock_guard lock(stream.mutex);
            if (stream.result != nullptr)
            {
                stream.result->downloaded += piece.size;
            }
            stream.inFlight -= piece.size;
        }
        transfer.buffer.clear();
        ++transfer.next;
        transfer.attempt = 0;
    }
    ReportDownloadProgress(stream, false);
    return Running(stream);
}

} // namespace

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
        request.rangeStart = pieces[transfer.next].offset;
        request.rangeEnd = last.offset + last.size - 1;
        request.sink = [&](const std::uint8_t* data, std::size_t size, std::uint64_t) {
            return ReceivePieceBytes(data, size, pieces, end, transfer, writer, stream);
        };
        const platform::HttpResponse response = platform::HttpFetch(request);
        stream.inFlight -= transfer.buffer.size();
        transfer.buffer.clear();
        if (!Running(stream))
        {
            return false;
        }
        if (transfer.writeFailed)
        {
            error = "writing failed (disk full?)";
            return false;
        }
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

bool FetchPiece(const std::u16string& url, std::uint64_t offset, std::uint64_t length, std::string_view expectedHash,
                std::string& bytes, std::string& error)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        if (attempt > 0)
        {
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

std::string FileSha256Hex(const std::filesystem::path& path)
{
    platform::File file = platform::File::open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!file.valid())
    {
        return {};
    }
    Sha256Hasher hash;
    hash.open();
    std::string buffer(1048576, '\0');
    while (true)
    {
        const std::optional<std::size_t> got = file.read(buffer.data(), buffer.size());
        if (!got || *got == 0)
        {
            break;
        }
        hash.updateLarge(buffer.data(), *got);
    }
    std::string digest = hash.finishHex();
    hash.close();
    return digest;
}

namespace
{

// Ends the stream with this file's failure; the first failure of a run is the one reported.
void FailStream(DownloadStream& stream, const std::string& error)
{
    std::lock_guard lock(stream.mutex);
    if (stream.failed.exchange(1) == 0 && stream.result != nullptr)
    {
        stream.result->error = error;
    }
}

} // namespace

bool DownloadFilePieces(std::string_view listAddress, PatchWork& work, DownloadStream& stream)
{
    platform::File part = OpenPart(work.part);
    if (!part.valid() || !IsPlainWritableFile(part))
    {
        FailStream(stream, CannotWrite(work.relativePath));
        return false;
    }
    const std::u16string url =
        Utf8ToUtf16(listAddress) + u"/files/" + platform::UrlEncodePath(work.relativePath);
    struct Run
    {
        std::size_t first = 0;
        std::size_t end = 0;
    };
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
    FileWriter writer(part);
    std::atomic<std::size_t> counter{0};
    const auto worker = [&] {
        while (Running(stream))
        {
            const std::size_t claimed = counter.fetch_add(1);
            if (claimed >= runs.size())
            {
                return;
            }
            std::string error;
            if (!FetchRun(url, work.missing, runs[claimed].first, runs[claimed].end, writer, stream, error) &&
                Running(stream))
            {
                FailStream(stream, "Downloading " + work.relativePath + " failed: " + error + ". Start again to resume.");
            }
        }
    };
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
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    if (!Running(stream))
    {
        return false;
    }
    ReportDownloadProgress(stream, true);
    const bool sized = part.truncate(work.file.size) && part.flush();
    part.close();
    if (sized && FileSha256Hex(work.part) == work.file.sha256)
    {
        return true;
    }
    std::error_code ignored;
    std::filesystem::remove(work.part, ignored);
    FailStream(stream, work.relativePath + " did not match after patching. Start again to retry.");
    return false;
}

bool DownloadWorkFiles(std::string_view listAddress, std::vector<PatchWork>& work, DownloadStream& stream,
                       const std::function<bool(const PatchWork&)>& ready, std::uint32_t& changed)
{
    // Files needing fewer connections than the limit go side by side, so that one file's
    // round trips and flush overlap the others' transfers; the connections in use stay
    // within the limit.
    std::size_t files = 0;
    for (const PatchWork& entry : work)
    {
        files += entry.missing.empty() ? 0 : 1;
    }
    const std::size_t side = std::clamp<std::size_t>(files, 1, kMaxWorkers);
    stream.connections = kMaxWorkers / side;
    std::atomic<std::size_t> counter{0};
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
            if (!ready(entry))
            {
                stream.failed.store(1);
                return;
            }
            if (!DownloadFilePieces(listAddress, entry, stream))
            {
                return;
            }
            std::lock_guard lock(stream.mutex);
            ++changed;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < std::min(side, work.size()); ++i)
    {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    return Running(stream) && counter.load() >= work.size();
}

} // namespace launcher
