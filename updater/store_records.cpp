/*
 * Turns the text records in an installation root into content ids and uses those to decide what
 * stays on disk. CollectUnneededContent gets release bodies through ReadStoredRelease, gathers the
 * ids they need in one keep set and deletes the objects outside it; PruneStore works from a keep
 * set its caller supplies. The verified cache is separate: it pairs an id with file facts, and
 * writing it drops pairs that no longer match the disk. PruneStore deletes that cache file, so a
 * cache must be written after a prune to survive.
 */
#include "updater/store_records.h"

#include "platform/file_times.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "shared/launcher_helpers.h"
#include "shared/patch_list.h"
#include "updater/install_state.h"
#include "updater/release_record.h"
#include "updater/store_layout.h"
#include "updater/update_sources.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace updater
{
namespace
{

constexpr std::size_t kStoreRecordsNone = std::string_view::npos;

// Uppercase digits fail. ReadStoredRelease and WriteVerifiedCache test an id here before they
// touch a file named after it, so text with separators or dots gets no further.
bool IsObjectIdText(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == kStoreRecordsNone;
}

// Builds a key as compact JSON writes it: two quotes and a colon, hence the 3 extra characters. A
// body with a space before the colon would not match.
std::string Quoted(std::string_view key)
{
    std::string text;
    text.reserve(key.size() + 3);
    text += '"';
    text += key;
    text += "\":";
    return text;
}

// Tries up to ten times without a pause, then gives up silently, so a caller cannot assume that
// the path is gone.
void RemoveAllRetrying(const std::filesystem::path& path)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error || platform::QueryLinkState(path) == platform::LinkState::Missing)
        {
            return;
        }
    }
}

} // namespace

std::optional<VerifiedCacheEntry> QueryObjectFacts(const std::filesystem::path& file)
{
    if (platform::QueryLinkState(file) != platform::LinkState::Plain)
    {
        return std::nullopt;
    }
    const std::optional<platform::FileTimes> times = platform::QueryFileTimes(file);
    if (!times || times->directory)
    {
        return std::nullopt;
    }
    return VerifiedCacheEntry{times->size, times->lastWrite, times->creation};
}

VerifiedCache ReadVerifiedCache(const std::filesystem::path& root)
{
    VerifiedCache cache;
    const std::string text = platform::ReadWholeFileText(UpdaterStateFolder(root) / "verified").value_or("");
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == kStoreRecordsNone)
        {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        std::vector<std::string_view> fields;
        // Four fields are used. A fifth is collected but ignored, and the rest of the line is not
        // looked at.
        while (!line.empty() && fields.size() < 5)
        {
            const std::size_t begin = line.find_first_not_of(" \t\r");
            if (begin == kStoreRecordsNone)
            {
                break;
            }
            line.remove_prefix(begin);
            // min turns npos into the line length, so a field that runs to the end of the line is
            // taken whole.
            const std::size_t stop = std::min(line.find_first_of(" \t\r"), line.size());
            fields.push_back(line.substr(0, stop));
            line.remove_prefix(stop);
        }
        if (fields.size() < 4 || !IsObjectIdText(fields[0]))
        {
            continue;
        }
        VerifiedCacheEntry entry;
        std::uint64_t* targets[] = {&entry.size, &entry.lastWrite, &entry.creation};
        bool good = true;
        for (int i = 0; i < 3; ++i)
        {
            const std::string_view number = fields[static_cast<std::size_t>(i) + 1];
            const auto [end2, error] = std::from_chars(number.data(), number.data() + number.size(), *targets[i]);
            // A number too large for 64 bits sets error, as does text that does not start with a
            // digit; either one drops the whole line.
            good = good && error == std::errc() && end2 != number.data();
        }
        if (good)
        {
            // A repeated id overwrites the earlier entry, while a damaged repeat leaves it alone.
            cache[std::string(fields[0])] = entry;
        }
    }
    return cache;
}

void WriteVerifiedCache(const std::filesystem::path& root, const VerifiedCache& cache)
{
    std::string text;
    for (const auto& [id, entry] : cache)
    {
        // The facts are queried afresh. A missing file gives nullopt, which compares unequal to
        // the entry and so drops it too.
        if (!IsObjectIdText(id) || QueryObjectFacts(root / "Objects" / id) != entry)
        {
            continue;
        }
        text += id + " " + std::to_string(entry.size) + " " + std::to_string(entry.lastWrite) + " " +
                std::to_string(entry.creation) + "\n";
    }
    WriteFileAtomically(UpdaterStateFolder(root) / "verified", text);
}

std::string ReadStoredRelease(const std::filesystem::path& root, std::string_view releaseId, const RecordKeys& keys)
{
    const std::string id(releaseId);
    const std::filesystem::path folder = root / "Releases" / id;
    const auto body = IsObjectIdText(id) ? platform::ReadWholeFileText(folder / "release.body") : std::nullopt;
    const auto signature = body ? platform::ReadWholeFileText(folder / "release.sig") : std::nullopt;
    // The hash ties the body to the id asked for, the signature ties it to the release key. The
    // text returned below is the very text checked here, not a second read of the file.
    if (!body || !signature || launcher::Sha256HexOfText(*body) != id ||
        !launcher::VerifyDetachedSignature(*body, *signature, keys.release))
    {
        throw std::runtime_error("The stored release " + id + " does not verify.");
    }
    return *body;
}

// Scans the body as text instead of parsing it, so it relies on compact JSON with "packages"
// standing before "parent". An empty name covers everything between those two keys; a given name
// covers the stretch from that package's opening to the first ]} behind it. A name found beyond
// "parent" counts as not composed.
std::vector<Object> PackageObjects(std::string_view body, std::string_view package)
{
    const std::size_t packages = body.find(Quoted("packages") + "[");
    const std::size_t parent = packages == kStoreRecordsNone ? kStoreRecordsNone : body.find(Quoted("parent"), packages);
    if (packages == kStoreRecordsNone || parent == kStoreRecordsNone)
    {
        throw std::runtime_error("A signed record has no packages.");
    }
    std::size_t position = packages;
    std::size_t end = parent;
    if (!package.empty())
    {
        std::string start = "{\"name\":\"";
        start += package;
        start += "\",";
        const std::size_t found = body.find(start, packages);
        if (found == kStoreRecordsNone || found > parent)
        {
            throw std::runtime_error("The release does not compose package " + std::string(package) + ".");
        }
        position = found + start.size();
        end = std::min(body.find("]}", position), body.size());
    }
    std::vector<Object> objects;
    std::set<std::string> seen;
    for (;;)
    {
        const std::size_t hash = body.find(Quoted("storedHash"), position);
        if (hash == kStoreRecordsNone || hash >= end)
        {
            break;
        }
        Object object;
        object.id = ParseObjectId(ReadRecordString(body, "storedHash", hash));
        object.size = ReadRecordNumber(body, "storedSize", hash);
        // The first listing of an id wins, along with its size: ids 1, 2, 2, 3 give 1, 2, 3.
        if (seen.insert(object.id).second)
        {
            objects.push_back(std::move(object));
        }
        // Going on from the closing brace keeps the next search from finding the same storedHash
        // again.
        const std::size_t close = body.find('}', hash);
        if (close == kStoreRecordsNone)
        {
            break;
        }
        position = close + 1;
    }
    return objects;
}

void PruneStore(const std::filesystem::path& store, const std::set<std::string>& keep, std::string_view keepRelease)
{
    // Visits the direct children of a folder. A folder that cannot be opened is skipped, but a
    // failure to advance throws, because the entries behind it would otherwise be left unnoticed.
    const auto walk = [](const std::filesystem::path& folder, const auto& visit) {
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        if (error)
        {
            return; // a missing folder holds nothing to remove
        }
        for (const std::filesystem::directory_iterator end; it != end;)
        {
            visit(it->path());
            it.increment(error);
            if (error)
            {
                throw std::filesystem::filesystem_error("directory_iterator::operator++", folder, error);
            }
        }
    };
    walk(store / "Objects", [&](const std::filesystem::path& entry) {
        if (!keep.contains(entry.filename().string()))
        {
            RemoveAllRetrying(entry);
        }
    });
    walk(store / "Staging", [&](const std::filesystem::path& entry) {
        const std::string name = entry.filename().string();
        // 72 is the 64 digits of an id plus the 8 characters of ".partial"; the digits are then
        // looked up in keep.
        const bool keptPartial =
            name.size() == 72 && name.ends_with(".partial") && keep.contains(name.substr(0, 64));
        if (!keptPartial && name != "Quarantine")
        {
            RemoveAllRetrying(entry);
        }
    });
    walk(store / "Releases", [&](const std::filesystem::path& entry) {
        // An empty keepRelease equals no folder name, so it spares no stored release.
        if (entry.filename().string() != keepRelease)
        {
            RemoveAllRetrying(entry);
        }
    });
    const std::filesystem::path state = UpdaterStateFolder(store);
    for (const char* name : {"state", "journal.log", "verified"})
    {
        std::error_code ignored;
        std::filesystem::remove(state / name, ignored);
    }
    SweepQuarantine(store);
}

std::size_t CollectUnneededContent(const std::filesystem::path& root, const InstallState& state,
                                   const RecordKeys& keys)
{
    std::set<std::string> keep;
    // Pointers rather than copies, so the loop can tell by address which role it is handling even
    // when two roles hold the same id.
    const std::string* releases[] = {&state.active, &state.previous, &state.runtimeFrom, &state.previousRuntimeFrom};
    for (const std::string* release : releases)
    {
        if (*release == "-")
        {
            continue;
        }
        try
        {
            const std::string body = ReadStoredRelease(root, *release, keys);
            // A release kept just for its runtime does not keep its package objects: with package
            // object 4 and runtime file 5, it keeps 5 and lets 4 go unless another release needs
            // it.
            if (release == &state.active || release == &state.previous)
            {
                for (const Object& object : PackageObjects(body, ""))
                {
                    keep.insert(object.id);
                }
            }
            // If this throws, the package ids inserted above stay in keep.
            for (const RuntimeFile& file : ReadReleaseRuntime(body).files)
            {
                keep.insert(file.storedHash);
            }
        }
        catch (const std::exception&)
        {
            // A release that cannot be read keeps nothing.
        }
    }
    std::size_t removed = 0;
    const std::filesystem::path objects = root / "Objects";
    std::error_code error;
    std::filesystem::directory_iterator it(objects, error);
    // Unlike in PruneStore, a missing Objects folder is an error here.
    if (error)
    {
        throw std::filesystem::filesystem_error("directory_iterator::directory_iterator", objects, error);
    }
    for (const std::filesystem::directory_iterator end; it != end;)
    {
        if (!keep.contains(it->path().filename().string()))
        {
            std::error_code ignored;
            // Counts what really went. A failed removal is passed over and can be tried again by a
            // later run.
            removed += std::filesystem::remove(it->path(), ignored) ? 1 : 0;
        }
        it.increment(error);
        if (error)
        {
            throw std::filesystem::filesystem_error("directory_iterator::operator++", objects, error);
        }
    }
    if (removed != 0)
    {
        AppendInstallJournal(root, "collected " + std::to_string(removed));
    }
    for (std::filesystem::directory_iterator release(root / "Releases", error), end; !error && release != end;
         release.increment(error))
    {
        const std::string name = release->path().filename().string();
        // Names are compared with all four roles, so a release that did not verify above still
        // keeps its folder.
        if (std::none_of(std::begin(releases), std::end(releases), [&](const std::string* id) { return *id == name; }))
        {
            std::error_code ignored;
            std::filesystem::remove_all(release->path(), ignored);
        }
    }
    SweepQuarantine(root);
    return removed;
}

std::uint64_t BytesStillNeeded(const std::filesystem::path& store, const std::vector<Object>& objects)
{
    std::uint64_t total = 0;
    for (const Object& object : objects)
    {
        std::optional<VerifiedCacheEntry> present = QueryObjectFacts(store / "Objects" / object.id);
        if (!present)
        {
            present = QueryObjectFacts(store / "Staging" / (object.id + ".partial"));
        }
        // A file larger than the object is no usable part of it, so the full size counts; this
        // also keeps the unsigned subtraction from wrapping. For a size of 100, 40 bytes present
        // leave 60 and 400 present leave 100.
        total += present && present->size <= object.size ? object.size - present->size : object.size;
    }
    return total;
}

} // namespace updater
