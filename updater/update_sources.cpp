/*
 * Builds a Source for either a channel URL or a local store folder and reads records through it.
 * For the network, ApplySourceList puts the base URLs in order and the request functions walk them
 * until one gives the wanted status. Two text files in the state folder carry knowledge between
 * runs: mirrors has one URL a line, and sources has a time in seconds, a blank and a URL that
 * failed. RememberFailedSources writes the second, and the next ApplySourceList reads it.
 */
#include "updater/update_sources.h"

#include "updater/server_access.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/ipc.h"
#include "shared/launcher_helpers.h"
#include "updater/server_failures.h"
#include "updater/signed_fields.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace updater
{
namespace
{

std::int64_t NowSeconds(std::optional<std::int64_t> now)
{
    if (now)
    {
        return *now;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A source fresh from CheckChannelUrl has no baseUrls yet, so its url is tried alone; the result
// is never empty for a network source.
std::vector<std::u16string> UrlsToTry(const Source& source)
{
    return source.baseUrls.empty() ? std::vector<std::u16string>{source.url} : source.baseUrls;
}

// An unreadable file counts as empty, so an install without these files simply has no mirrors and
// no failures.
std::string ReadTextOrEmpty(const std::filesystem::path& path)
{
    return platform::ReadWholeFileText(path).value_or(std::string());
}

} // namespace

Source CheckChannelUrl(std::u16string_view url)
{
    // The loopback form includes the colon before the port, so a host name that merely begins with
    // those digits does not match.
    if (!url.starts_with(u"https://") && !url.starts_with(u"http://127.0.0.1:"))
    {
        throw std::runtime_error("The channel must use HTTPS.");
    }
    Source source;
    source.url = url;
    if (!source.url.ends_with(u'/'))
    {
        // Requests join base and path as plain text, so the slash must be there.
        source.url.push_back(u'/');
    }
    return source;
}

Source OpenLocalStoreSource(const std::filesystem::path& root, const std::filesystem::path& store)
{
    if (platform::QueryEntryKind(store) != platform::EntryKind::Directory)
    {
        throw std::runtime_error("The local store does not exist.");
    }
    // Compares the folders themselves, not their spelling, so a link or a relative path to the
    // install is recognised too.
    if (std::filesystem::equivalent(root, store)) // throws a file-system error naming "equivalent"
    {
        throw std::runtime_error("The local store is the install itself.");
    }
    Source source;
    source.store = store;
    return source;
}

std::uint32_t RequestCallerId()
{
    if (const char* caller = std::getenv("LUMARIS_UPDATE_CALLER"))
    {
        char* end = nullptr;
        const unsigned long id = std::strtoul(caller, &end, 10);
        // The number must be followed by a colon: "1000:1000" gives 1000, while "1000" or ":1000"
        // falls through to the process's own user.
        if (end != caller && *end == ':')
        {
            return static_cast<std::uint32_t>(id);
        }
    }
    return platform::CurrentUserId();
}

platform::File OpenCallerFile(const std::filesystem::path& folder, const std::filesystem::path& relative)
{
    platform::File file = platform::OpenBeneath(folder, relative, platform::File::Access::Read,
                                                platform::File::Disposition::OpenExisting);
    // The facts come from the open handle, not the path, so they describe the very file that will
    // be read even if the name is replaced meanwhile.
    const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(file);
    if (!facts || !facts->regular || facts->linkCount != 1 ||
        (facts->ownerId != RequestCallerId() && facts->ownerId != 0))
    {
        return {};
    }
    return file;
}

bool KeepsStateFlat(const std::filesystem::path& root)
{
    return platform::QueryEntryKind(root / "state") == platform::EntryKind::File ||
           platform::QueryEntryKind(root / "journal.log") == platform::EntryKind::File;
}

std::filesystem::path UpdaterStateFolder(const std::filesystem::path& root)
{
    return KeepsStateFlat(root) ? root : root / "State";
}

std::string ReadLocalStoreRecord(const Source& source, std::string_view kind, std::string_view path)
{
    const std::uint64_t limit = kind == "release.body" ? kReleaseBodyLimit : kRecordLimit;
    if (source.store.empty())
    {
        return FetchRecordOverHttp(source, path, limit);
    }
    const std::string name(path);
    // The store is the caller's: whatever it holds is opened beneath it without following a
    // link and without waiting (a FIFO), and only a plain file of the caller's own counts, so a
    // record can neither stall the update service nor tell the caller about a file outside the
    // store or one it could not read itself.
    platform::File handle = OpenCallerFile(source.store, std::filesystem::path(path));
    // A missing file and one that OpenCallerFile refused end in the same sentence.
    if (!handle.valid())
    {
        throw std::runtime_error("The local store has no " + name + ".");
    }
    const std::optional<std::uint64_t> size = handle.size();
    // Checked before the buffer is allocated, so a huge file cannot claim memory beyond the limit.
    if (!size || *size > limit)
    {
        throw std::runtime_error("The local store's " + name + " is not a signed record.");
    }
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    const auto got = handle.readAt(0, bytes.data(), bytes.size());
    // A file that shrank after its size was taken is refused, not returned with zero bytes at the
    // end.
    if (!got || *got != bytes.size())
    {
        throw std::runtime_error("The local store has no " + name + ".");
    }
    return bytes;
}

std::string FetchRecordOverHttp(const Source& source, std::string_view path, std::uint64_t limit)
{
    platform::HttpRequest request;
    // Makes caches on the way check with the server, so a newly published record is not hidden by
    // an old copy.
    request.headers = {{u"Cache-Control", u"no-cache"}};
    request.downloadLimit = limit;
    platform::HttpResponse response = RequestFromSources(source, path, std::move(request));
    if (response.status != 200)
    {
        throw std::runtime_error(DescribeTransferFailure(static_cast<std::int32_t>(response.status), response.error));
    }
    return std::move(response.body);
}

platform::HttpResponse RequestFromSources(const Source& source, std::string_view path, platform::HttpRequest request)
{
    const std::u16string relative = platform::Utf8ToUtf16(path);
    platform::HttpResponse response;
    for (const std::u16string& base : UrlsToTry(source))
    {
        request.url = base + relative;
        response = FetchFromServer(request);
        if (response.status == 200)
        {
            break;
        }
    }
    // When no URL gave a 200 this is the answer of the last one tried, so a failure message
    // describes that server.
    return response;
}

platform::HttpResponse RequestRangeFromSources(const Source& source, std::string_view path,
                                               platform::HttpRequest request)
{
    const std::u16string relative = platform::Utf8ToUtf16(path);
    platform::HttpResponse response;
    for (const std::u16string& base : UrlsToTry(source))
    {
        request.url = base + relative;
        response = FetchFromServer(request);
        // A 200 would carry the whole file instead of the requested part, so it does not count
        // here.
        if (response.status == 206)
        {
            return response;
        }
    }
    // The status and error stay for the caller, but an error page or a whole file cannot be
    // mistaken for the range.
    response.body.clear();
    return response;
}

void AddLocalObjects(Source& source, const std::vector<std::filesystem::path>& roots)
{
    if (!source.store.empty())
    {
        return;
    }
    for (const std::filesystem::path& root : roots)
    {
        std::error_code error;
        // The error_code forms make a root without an Objects folder contribute nothing instead of
        // throwing.
        for (std::filesystem::directory_iterator it(root / "Objects", error), end; !error && it != end;
             it.increment(error))
        {
            // try_emplace keeps the first copy, so earlier roots win when two hold the same id.
            source.localObjects.try_emplace(it->path().filename().string(), it->path());
        }
        const std::filesystem::path gameExe = root / "Runtime" / "game.exe";
        if (platform::QueryEntryKind(gameExe) == platform::EntryKind::File)
        {
            // The installed game.exe is entered under its hash, so it can serve as an object even
            // if Objects lacks it.
            source.localObjects.try_emplace(launcher::FileSha256Hex(gameExe), gameExe);
        }
        source.localReleases.push_back(root / "Releases");
    }
}

void LoadMirrorList(const std::filesystem::path& root, Source& source, std::optional<std::int64_t> nowSeconds)
{
    const std::string text = ReadTextOrEmpty(UpdaterStateFolder(root) / "mirrors");
    std::vector<std::u16string> urls;
    std::size_t start = 0;
    while (start < text.size() && urls.size() < kMaxBaseUrls)
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        try
        {
            urls.push_back(CheckChannelUrl(platform::Utf8ToUtf16(text.substr(start, end - start))).url);
        }
        catch (const std::runtime_error&)
        {
            // A line that is not a usable mirror is skipped.
        }
        start = end + 1;
    }
    // remember is false because the list came from the mirrors file itself. An empty list still
    // sets baseUrls to the channel URL.
    ApplySourceList(root, source, urls, false, nowSeconds);
}

void ApplySourceList(const std::filesystem::path& root, Source& source, const std::vector<std::u16string>& urls,
                     bool remember, std::optional<std::int64_t> nowSeconds)
{
    std::vector<std::u16string> list{source.url};
    for (const std::u16string& url : urls)
    {
        // The channel URL takes the first place, so at most seven of the given URLs fit.
        if (list.size() >= kMaxBaseUrls)
        {
            break;
        }
        if (std::find(list.begin(), list.end(), url) == list.end())
        {
            list.push_back(url);
        }
    }

    const std::filesystem::path folder = UpdaterStateFolder(root);
    const std::int64_t now = NowSeconds(nowSeconds);
    std::set<std::u16string> failedLately;
    const std::string failures = ReadTextOrEmpty(folder / "sources");
    std::size_t start = 0;
    while (start < failures.size())
    {
        std::size_t end = failures.find('\n', start);
        if (end == std::string::npos)
        {
            end = failures.size();
        }
        const std::string_view line(failures.data() + start, end - start);
        if (const std::size_t blank = line.find(' '); blank != std::string_view::npos)
        {
            std::int64_t when = 0;
            for (std::size_t i = 0; i < blank && line[i] >= '0' && line[i] <= '9'; ++i)
            {
                when = when * 10 + (line[i] - '0');
            }
            // A failure noted at 5000 still counts at 8000, 3000 seconds later, but no longer at
            // 8600, when the difference is exactly 3600.
            if (now - when < 3600)
            {
                failedLately.insert(platform::Utf8ToUtf16(line.substr(blank + 1)));
            }
        }
        start = end + 1;
    }
    // With A, B, C and a recent failure of A the order becomes B, C, A. Failed URLs stay in the
    // list as a last resort, and if all of them failed the order does not change.
    std::stable_partition(list.begin(), list.end(),
                          [&](const std::u16string& url) { return !failedLately.contains(url); });
    source.baseUrls = std::move(list);

    if (!remember)
    {
        return;
    }
    // Saves the URLs as given, not the sorted list, so a passing failure does not alter the
    // remembered order.
    std::string text;
    for (const std::u16string& url : urls)
    {
        text += platform::Utf16ToUtf8(url);
        text += '\n';
    }
    if (ReadTextOrEmpty(folder / "mirrors") != text)
    {
        platform::WriteFileAtomically(folder / "mirrors", text); // a failure here is not the update's
    }
}

// The file is replaced, not extended: a URL missing from failed loses its earlier entry, and an
// empty set clears the file.
void RememberFailedSources(const std::filesystem::path& root, const Source& source,
                           const std::set<std::u16string>& failed, std::optional<std::int64_t> nowSeconds)
{
    // With a single base URL there is no order to change.
    if (source.baseUrls.size() < 2)
    {
        return;
    }
    const std::string now = std::to_string(NowSeconds(nowSeconds));
    std::string text;
    for (const std::u16string& url : failed)
    {
        text += now + " " + platform::Utf16ToUtf8(url) + "\n";
    }
    platform::WriteFileAtomically(UpdaterStateFolder(root) / "sources", text);
}

} // namespace updater
