#pragma once
// Files and folders over POSIX. Paths are std::filesystem::path; a UTF-16 path converts
// with std::filesystem::path(std::u16string) and path::u16string().

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// A file opened through the layer (CreateFileW). Move-only; closes in its destructor.
// Every failing call sets the thread's last error (errors.h).
class File
{
  public:
    enum class Access
    {
        Read,      // GENERIC_READ
        Write,     // GENERIC_WRITE
        ReadWrite, // GENERIC_READ | GENERIC_WRITE
        Append,    // FILE_APPEND_DATA: every write lands at the end (O_APPEND)
    };
    enum class Disposition
    {
        OpenExisting, // OPEN_EXISTING
        CreateNew,    // CREATE_NEW: exclusive creation, fails when the file exists
        CreateAlways, // CREATE_ALWAYS: create or truncate
        OpenAlways,   // OPEN_ALWAYS: open or create
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a file; an invalid File on failure (last error set). Descriptors are close-on-exec.
    static File open(const std::filesystem::path& path, Access access, Disposition disposition);
    // Takes ownership of a descriptor the layer opened another way (no-follow opens,
    // private key files).
    static File fromDescriptor(int fd) { return File(fd); }

    bool valid() const { return fd_ >= 0; }
    int nativeHandle() const { return fd_; }

    // Size in bytes (GetFileSizeEx); nullopt on failure.
    std::optional<std::uint64_t> size() const;
    // True for a regular file (GetFileType == FILE_TYPE_DISK).
    bool isRegularFile() const;

    // Positional read (ReadFile with an explicit offset). Returns the bytes read (0 at the
    // end of the file), or nullopt on failure. Short reads are retried until size or EOF.
    std::optional<std::size_t> readAt(std::uint64_t offset, void* data, std::size_t size) const;
    // Sequential read from the current position; same results as readAt.
    std::optional<std::size_t> read(void* data, std::size_t size);

    // Writes all bytes at the current position (at the end for Access::Append) with one
    // write call where the system allows; false on failure.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Positional write.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);

    bool truncate(std::uint64_t size);
    // Starts writing the bytes of this range that are only in memory to the disk and returns
    // without waiting for them (a later flush has less left to wait for); makes nothing
    // lasting by itself. False when the system refused.
    bool startWriteBack(std::uint64_t offset, std::uint64_t size);
    // FlushFileBuffers: data and metadata reach the disk.
    bool flush();
    void close();

  private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A path's length in UTF-16 units (what a Windows path buffer holds), counted from its
// UTF-8 bytes without converting.
std::size_t PathLengthInUtf16Units(const std::filesystem::path& path);

// Reads a whole file; nullopt on failure (last error set).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);
std::optional<std::string> ReadWholeFileText(const std::filesystem::path& path);

// Reads a local settings-type file that must be a regular file of at most maxBytes (links
// are followed). Anything else fails without waiting or reading on: a FIFO, device or
// socket with kErrorBadFileType (the open never waits for a FIFO's writer), a larger file
// with kErrorFileTooLarge, and otherwise the open's or read's own code.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maxBytes);
std::optional<std::string> ReadRegularFileText(const std::filesystem::path& path, std::uint64_t maxBytes);

// MoveFileExW(MOVEFILE_REPLACE_EXISTING): rename over the target; durable once the target's
// folder is synced (SyncDirectory). False on failure (last error set).
bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): rename over the target,
// then fsync the target's folder. False on failure (last error set).
bool ReplaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes <path>.tmp, flushes it, renames it over <path> and syncs the folder.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// For a secret kept on disk: the file is open to its owner only (0600) from its first byte
// (the temporary it is written through too), then replaces <path> as WriteFileAtomically does.
bool WriteOwnerOnlyFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The folder of such a file: created with its missing parents, itself open to its owner only
// (0700); an existing folder of this user is narrowed to that. False (last error set) when it
// cannot be made, is a link or something other than a folder, or belongs to another user.
bool CreateOwnerOnlyFolder(const std::filesystem::path& folder);

// fsync of a folder, so that a rename or creation inside it is durable.
bool SyncDirectory(const std::filesystem::path& folder);

enum class EntryKind
{
    None,      // no such entry
    File,
    Directory,
    Other,     // exists, neither file nor folder
    Unknown,   // its kind could not be determined
};
EntryKind QueryEntryKind(const std::filesystem::path& path);

// CreateDirectoryW: creates one folder; an existing folder counts as success.
bool CreateFolder(const std::filesystem::path& folder);
// Creates the folder and its missing parents.
bool CreateFolders(const std::filesystem::path& folder);
// A new folder of its own under parent, named prefix and six random characters, open to its
// owner only (GetTempFileNameW's unique name, then CreateDirectoryW); nothing when it cannot be
// made, with the last error set.
std::optional<std::filesystem::path> CreateUniqueFolder(const std::filesystem::path& parent,
                                                        std::string_view prefix);

} // namespace platform
