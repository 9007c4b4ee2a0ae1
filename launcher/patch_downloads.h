#pragma once
// How a patch run rebuilds a file: the verification cache that spares reading unchanged
// files, the block comparison with the list, the index of pieces an installed file already
// holds, the part file filled from local pieces, and the parallel, resumable, rate-limited
// download of the pieces still missing.

#include "launcher/patch_records.h"
#include "shared/launcher_helpers.h"

#include "platform/file_times.h"
#include "platform/fs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace launcher
{

using StopFlag = std::atomic<std::uint8_t>;
using ProgressCallback = std::function<void(const PatchProgress&)>;

struct VerifyCache
{
    std::filesystem::path file;
    std::map<std::string, std::string> entries; // relative path -> cache value
    std::string onDisk;                          // the file's text as last read or written
};

// "<expected size>\t<last-write ticks of the file now>\t<expected SHA-256>"
std::string VerifyCacheLine(std::uint64_t expectedSize, const std::filesystem::path& localPath,
                            std::string_view expectedSha256);
// The same line from the file's facts already asked (nullopt: it could not be asked).
std::string VerifyCacheLine(std::uint64_t expectedSize, const std::optional<platform::FileTimes>& times,
                            std::string_view expectedSha256);
VerifyCache LoadVerifyCache(const std::filesystem::path& folder);
// Whether the cache holds exactly this line (VerifyCacheLine of the file now) for the path.
bool CacheSaysCurrent(const VerifyCache& cache, const std::string& relativePath, std::string_view currentLine);
// Writes the cache, without a flush, unless the file already holds exactly this text.
void SaveVerifyCache(VerifyCache& cache);

// Whether the local file holds the entry: every block's digest and then the whole file's size
// and SHA-256 match. Reading ends at the first block that differs. True when the stop flag was
// set (the caller checks it). The digests of the blocks read go to blocksRead when given.
bool LocalFileIsCurrent(const std::filesystem::path& localPath, const PatchFile& file, std::uint64_t blockSize,
                        const StopFlag* stop, std::vector<std::string>* blocksRead = nullptr);
// Piece key -> offset of its first occurrence in the installed file, cut like the entry. For
// fixed-size pieces the digests of the file's first blocks may be given (leadingBlocks) and are
// not read again; every piece found is read and checked again before it is used.
std::map<std::string, std::uint64_t> IndexLocalPieces(const std::filesystem::path& localPath, const PatchList& list,
                                                      const PatchFile& file, const StopFlag* stop,
                                                      const std::vector<std::string>& leadingBlocks = {});
// Indexes the installed files of work entries (IndexLocalPieces) on a thread of its own, in
// the order they are added, while the caller goes on with the pass over the listed files.
// Only reads. Whatever is not done when it is destroyed is abandoned.
class LocalPieceIndexer
{
  public:
    explicit LocalPieceIndexer(const PatchList& list);
    ~LocalPieceIndexer();
    LocalPieceIndexer(const LocalPieceIndexer&) = delete;
    LocalPieceIndexer& operator=(const LocalPieceIndexer&) = delete;

    void add(const PatchWork& work);
    // The index of the entry added under this relative path, once made; nullopt when none was
    // added or the stop flag was set meanwhile.
    std::optional<std::map<std::string, std::uint64_t>> take(const std::string& relativePath, const StopFlag* stop);

  private:
    struct Job
    {
        std::filesystem::path target;
        PatchFile file;
        std::vector<std::string> leadingBlocks;
        bool done = false;
        std::map<std::string, std::uint64_t> index;
    };
    void run();

    const PatchList& list_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::vector<std::shared_ptr<Job>> queue_;
    std::size_t next_ = 0;
    StopFlag cancel_{0};
    bool closing_ = false;
    std::thread thread_;
};

// Fills the part file with pieces already on the disk and lists the missing ones in
// work.missing; the pieces taken start the part's hash (work.hash). The installed file's index
// is made from work.installedPieces when known, else comes from the indexer when given one for
// it. False on a write failure or an unusable part file (result.error set) or a stop.
bool PrepareFromLocalPieces(const PatchList& list, PatchWork& work, PatchResult& result, const StopFlag* stop,
                            LocalPieceIndexer* indexer = nullptr);

// The state the download workers of one run share.
struct DownloadStream
{
    const StopFlag* stop = nullptr;
    PatchControl* control = nullptr;
    PatchResult* result = nullptr;
    PatchProgress* event = nullptr;
    ProgressCallback callback;
    std::int64_t nextSendNs = 0;
    std::int64_t lastProgressNs = 0;
    std::mutex mutex;
    std::atomic<std::uint64_t> inFlight{0};
    std::atomic<std::uint8_t> failed{0};
    std::size_t connections = 4; // per file
};

std::int64_t SteadyNowNs();
// Reports "download" with done = downloaded + in flight, at most once every 90 ms unless forced.
void ReportDownloadProgress(DownloadStream& stream, bool forced);
// Sleeps in slices of at most 32 ms until the deadline; false as soon as the stream stops.
bool WaitWhileRunning(DownloadStream& stream, std::int64_t deadlineNs);
// Fetches the missing pieces of every work entry, several files at a time within the
// connection limit; ready(entry) is asked as each file starts and a false ends the downloads.
// Each part file is checked whole (its SHA-256, taken as its bytes were written) and then
// flushed while the others still travel. True when every file arrived whole and flushed;
// ++changed for each one. The first failure is the one result.error names.
bool DownloadWorkFiles(std::string_view listAddress, std::vector<PatchWork>& work, DownloadStream& stream,
                       const std::function<bool(const PatchWork&)>& ready, std::uint32_t& changed);
// Pieces [first, end) with one range request per attempt, each verified piece written at
// its offset.
bool FetchRun(const std::u16string& url, const std::vector<ChunkPiece>& pieces, std::size_t first, std::size_t end,
              class PartFileWriter& writer, DownloadStream& stream, std::string& error);
// One byte range into memory, retried; no hash comparison when expectedHash is empty.
bool FetchPiece(const std::u16string& url, std::uint64_t offset, std::uint64_t length, std::string_view expectedHash,
                std::string& bytes, std::string& error);

// The positioned writer of one part file, shared by the workers of that file.
class PartFileWriter
{
  public:
    virtual ~PartFileWriter() = default;
    virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
};

// The SHA-256 of a part file's first bytes, taken from the bytes as they are written. Bytes
// that continue what is already hashed are hashed at once; bytes further on wait until those
// before them are, and are then read back from the part file; a write into what is already
// hashed has the whole file read again at the end. Safe to use from several threads.
class PartHash
{
  public:
    PartHash();
    ~PartHash();
    PartHash(const PartHash&) = delete;
    PartHash& operator=(const PartHash&) = delete;

    // The bytes now stand at offset in the part file (written, or found there).
    void took(const platform::File& part, std::uint64_t offset, const void* data, std::size_t size);
    // The digest of the part file's first size bytes, as 64 lower-case hexadecimal digits;
    // empty when the part file could not be read. Afterwards the hash takes nothing more.
    std::string finish(const platform::File& part, std::uint64_t size);

  private:
    bool readInto(const platform::File& part, std::uint64_t end);

    std::mutex mutex_;
    Sha256Hasher hasher_;
    std::uint64_t hashed_ = 0;
    std::map<std::uint64_t, std::uint64_t> waiting_; // offset -> end of bytes written past hashed_
    bool again_ = false;
};

// Test seam: the sleeps between retries of FetchPiece and FetchRun are scaled by this factor
// in thousandths (1000 = as specified).
void SetPatchRetryScaleForTesting(std::uint32_t thousandths);

} // namespace launcher
