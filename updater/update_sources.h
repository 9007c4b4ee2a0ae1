#pragma once
// Where the updater fetches from: the channel URL (with its mirrors) or a local store, the
// local copies it may reuse, and the requests that try the base URLs in turn.

#include "platform/fs.h"
#include "platform/http.h"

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

struct Source
{
    std::u16string url;          // the channel's base URL ending in "/"; empty for a local store
    std::filesystem::path store; // the local store folder; empty for a network source
    std::map<std::string, std::filesystem::path> localObjects; // object id (64 hex) to a copy
    std::vector<std::filesystem::path> localReleases;          // Releases folders on this machine
    bool background = false;
    std::uint64_t limit = 0; // bytes a second; 0: unlimited
    std::vector<std::u16string> baseUrls; // at most 8; empty: url alone
};

inline constexpr std::size_t kMaxBaseUrls = 8;
inline constexpr std::uint64_t kReleaseBodyLimit = 67108864;
inline constexpr std::uint64_t kRecordLimit = 65536;

// A network source for a channel URL ("/" appended when missing). Throws "The channel must use
// HTTPS." unless the URL begins "https://" or "http://127.0.0.1:".
Source CheckChannelUrl(std::u16string_view url);
// A local-store source. Throws "The local store does not exist." or "The local store is the
// install itself.".
Source OpenLocalStoreSource(const std::filesystem::path& root, const std::filesystem::path& store);

// The folder of a root's state files: the root itself when it keeps them flat (a regular file
// "state" or "journal.log" lies in it), else <root>/State.
bool KeepsStateFlat(const std::filesystem::path& root);
std::filesystem::path UpdaterStateFolder(const std::filesystem::path& root);

// The user a request runs for: LUMARIS_UPDATE_CALLER ("<user id>:<group id>", set by the update
// service for its child), else this process's own user.
std::uint32_t RequestCallerId();
// A file of a caller's folder (a local store, a staged patch) as the update engine may read it
// with rights the caller may not have: opened beneath the folder without following a link and
// without waiting, a regular file with one name (not a second name of a file someone else
// owns), owned by the caller or root. An invalid File otherwise.
platform::File OpenCallerFile(const std::filesystem::path& folder, const std::filesystem::path& relative);

// A record's bytes from the store (<store>/<path>) or the update server; the limit is 64 MiB
// for the kind "release.body" and 64 KiB for every other kind.
std::string ReadLocalStoreRecord(const Source& source, std::string_view kind, std::string_view path);
// GET with "Cache-Control: no-cache" under the base URLs; the first 200's body, else throws the
// update-server sentence for the last answer.
std::string FetchRecordOverHttp(const Source& source, std::string_view path, std::uint64_t limit);

// Tries the base URLs (or url alone) in order with the path appended; stops at the first 200
// (206 for the range form, whose body is emptied when no URL answered 206). Returns the last
// answer.
platform::HttpResponse RequestFromSources(const Source& source, std::string_view path,
                                          platform::HttpRequest request);
platform::HttpResponse RequestRangeFromSources(const Source& source, std::string_view path,
                                               platform::HttpRequest request);

// Fills localObjects and localReleases of a network source from install roots.
void AddLocalObjects(Source& source, const std::vector<std::filesystem::path>& roots);
// Sets baseUrls from the remembered mirrors file of the root's state folder.
void LoadMirrorList(const std::filesystem::path& root, Source& source,
                    std::optional<std::int64_t> nowSeconds = std::nullopt);
// Sets baseUrls to url followed by the given URLs (at most 8 in all), URLs that failed within
// the last hour last; with remember, rewrites the mirrors file when it differs.
void ApplySourceList(const std::filesystem::path& root, Source& source, const std::vector<std::u16string>& urls,
                     bool remember, std::optional<std::int64_t> nowSeconds = std::nullopt);
// Rewrites the sources file with the base URLs that failed (only with 2 or more base URLs).
void RememberFailedSources(const std::filesystem::path& root, const Source& source,
                           const std::set<std::u16string>& failed,
                           std::optional<std::int64_t> nowSeconds = std::nullopt);

} // namespace updater
