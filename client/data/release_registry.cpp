/*
 * Turns an install folder into verified asset rows and object paths, and adds those paths to the
 * game's pack list. VerifyRelease drives the work: the state file gives an id, the body must hash
 * to that id and carry a valid signature, and after that the requirements, assets and objects are
 * read from it. The body is searched for exact byte patterns rather than parsed as JSON, so member
 * spelling and spacing matter. The resulting ActiveRelease is what the pack list functions and
 * FindReleaseAsset work on. Refusals are ResolveErrors whose first argument names the failing
 * area.
 */
#include "client/data/release_registry.h"

#include "client/data/release_signature.h"
#include "client/foundation/game_text.h"
#include "platform/fs.h"

#include <algorithm>
#include <fstream>
#include <span>
#include <system_error>

namespace native::release_assets
{
namespace
{

namespace fs = std::filesystem;

// The updater writes either brand's name for the one record format; both mean the same.
constexpr std::string_view kReleaseFormats[] = {"quillmere.release/2", "lumaris.release/2"};
// Contains a dot itself, so searches for a version's dot have to start after the prefix.
constexpr std::string_view kRuntimePrefix = "client.runtime@";

char LowerAscii(char c)
{
    // Bytes outside A to Z pass through unchanged, so the result does not depend on the locale and
    // multi-byte UTF-8 text stays intact.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ReleaseRegistryEqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsLowerHex(std::string_view text)
{
    // True for empty text as well, so callers test the length beside it.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsNotFound(const std::error_code& ec)
{
    // The second code covers a path that runs through a regular file; that counts as missing too.
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

fs::file_status ReleaseRegistryStatusOrThrow(const fs::path& path, const char* operation)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path may also arrive as an error code. It is returned as a status the caller can
    // test, while other failures, such as denied access, throw so that they are not taken for an
    // absent install.
    if (ec && !IsNotFound(ec))
        throw fs::filesystem_error(operation, path, ec);
    return status;
}

// `name` inside `folder`: the exact spelling when it exists, else the first entry (in name
// order) that differs from it only in ASCII case, else the exact spelling.
fs::path InstallEntry(const fs::path& folder, std::string_view name)
{
    fs::path exact = folder / fs::path(name);
    std::error_code ec;
    // symlink_status does not follow links, so a link with the exact spelling is chosen even when
    // its target is gone.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    std::optional<fs::path> match;
    // If the folder cannot be opened, ec is set, the loop does not run and the exact spelling is
    // returned. The caller then finds nothing at that path.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const fs::path candidate = it->path();
        // Directory order is unspecified, so the smallest path is kept to make the choice
        // repeatable: of "State" and "STATE", the latter wins for "state".
        if (ReleaseRegistryEqualsIgnoreAsciiCase(candidate.filename().string(), name) && (!match || candidate < *match))
            match = candidate;
    }
    return match.value_or(exact);
}

std::uint64_t ParseUnsigned(std::string_view text, std::size_t position)
{
    // Skips the space and the control characters from tab to carriage return.
    while (position < text.size() &&
           (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r')))
        ++position;
    std::uint64_t value = 0;
    // Stops at the first character that is not a digit, so "42x" gives 42 and text without leading
    // digits gives 0.
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
        value = value * 10 + static_cast<std::uint64_t>(text[position] - '0');
    return value;
}

// "key": and, for a string member, its opening quote.
std::string MemberPattern(std::string_view key, bool stringValue)
{
    std::string pattern(1, '"');
    pattern += key;
    // The string pattern leaves no room for a space between the colon and the quote, so "key": "v"
    // is not found. The number pattern ends at the colon, and ParseUnsigned skips blanks after it.
    pattern += stringValue ? "\":\"" : "\":";
    return pattern;
}

// Position of `pattern` in `body` at or after `from`; npos when absent or when from is npos.
std::size_t Find(std::string_view body, std::string_view pattern, std::size_t from)
{
    // Passing npos through lets searches be nested: when the outer marker is absent, the inner
    // search reports absent too.
    return from == std::string_view::npos ? from : body.find(pattern, from);
}

bool ProvidesWholeClient(std::string_view body)
{
    const std::size_t provides = body.find("\"provides\":[");
    if (provides == std::string_view::npos)
        return false;
    const std::size_t end = body.find(']', provides);
    // The dot after the 1 accepts 1.0 or 1.7 but not 10.0. A match past the closing bracket
    // belongs to some other member, which is why it is compared with end.
    const std::size_t offer = body.find("\"client.assets@1.", provides);
    return offer != std::string_view::npos && offer < end;
}

std::vector<ReleaseAsset> ReadAssetRows(std::string_view body, std::uint32_t layoutEpoch)
{
    std::vector<ReleaseAsset> rows;
    // Rows count only up to this marker. When it is absent, end is npos and the rows run on to the
    // last one found.
    const std::size_t end = body.find("\"evidence\":");
    std::size_t row = Find(body, "{\"alias\":", body.find("\"assets\":["));
    while (row != std::string_view::npos && row < end)
    {
        ReleaseAsset asset;
        // Each member is searched from the start of the row, so the order of the members after the
        // alias does not matter.
        asset.alias = ReadReleaseString(body, "alias", row);
        asset.contentHash = ReadReleaseString(body, "contentHash", row);
        asset.contract = ReadReleaseString(body, "contract", row);
        asset.id = ReadReleaseString(body, "id", row);
        asset.layoutEpoch = static_cast<std::uint32_t>(ReadReleaseNumber(body, "layoutEpoch", row));
        asset.package = ReadReleaseString(body, "package", row);
        // One row with another layout refuses the whole release, not just that row.
        if (asset.layoutEpoch != layoutEpoch)
            throw ResolveError("compatibility", asset.id + " was cooked for layout " +
                                                    std::to_string(asset.layoutEpoch) +
                                                    ", this build reads " + std::to_string(layoutEpoch));
        rows.push_back(std::move(asset));
        // The next search starts at the first closing brace after this row's start, so a row must
        // not contain a nested object.
        row = Find(body, "{\"alias\":", body.find('}', row));
    }
    return rows;
}

void CheckObjectHeader(const fs::path& path, const std::string& storedHash)
{
    // Looks only at the first eight bytes. A file shorter than that cannot be judged and is
    // refused; any other header passes here.
    std::ifstream file(path, std::ios::binary);
    char magic[8] = {};
    if (!file || !file.read(magic, sizeof magic))
        throw ResolveError("object", "cannot read object " + storedHash);
    if (std::string_view(magic, sizeof magic) == "KVPAK003")
        throw ResolveError("compatibility", "KVPAK003 object requires kvpak@3.0");
}

std::vector<ReleaseObject> ReadObjectRows(std::string_view body, const fs::path& objectFolder,
                                          bool acceptsKvpak3)
{
    std::vector<ReleaseObject> rows;
    // Plays the same part for packages as "evidence" does for assets: whatever follows it is not a
    // row.
    const std::size_t end = body.find("\"parent\":");
    std::size_t package = Find(body, "{\"name\":", body.find("\"packages\":["));
    while (package != std::string_view::npos && package < end)
    {
        const std::string name = ReadReleaseString(body, "name", package);
        // "]}" ends the object list and the package together, whereas a single object ends in a
        // brace followed by a comma or a bracket. Without it, close is npos, and the search for a
        // next package ends the outer loop.
        const std::size_t close = body.find("]}", package);
        std::size_t object = body.find("\"storedHash\":", package);
        while (object != std::string_view::npos && object < close)
        {
            const std::string storedHash = ReadReleaseString(body, "storedHash", object);
            // "sha256:" is 7 characters. The min keeps substr from throwing on a shorter text,
            // which then fails the test below with the ordinary "bad stored hash" error.
            const std::string_view digits =
                std::string_view(storedHash).substr(std::min<std::size_t>(7, storedHash.size()));
            std::vector<std::uint8_t> digest;
            // The digits are used as the object's file name just below, so exactly 64 lowercase
            // hex digits are required; no separator or other spelling can enter the path.
            if (!storedHash.starts_with("sha256:") || digits.size() != 64 || !IsLowerHex(digits) ||
                !DecodeHexBytes(digits, 32, digest))
                throw ResolveError("release", "bad stored hash");
            ReleaseObject row;
            row.package = name;
            row.path = objectFolder / fs::path(digits);
            std::copy(digest.begin(), digest.end(), row.sha256.begin());

            std::error_code ec;
            const std::uintmax_t size = fs::file_size(row.path, ec);
            // Read before ec is tested, so a row without a stored size is reported as such even
            // when its file is missing too.
            const std::uint64_t storedSize = ReadReleaseNumber(body, "storedSize", object);
            // Compares existence and size only. The content is not hashed here; the recorded
            // SHA-256 is handed on in the row.
            if (ec || size != storedSize)
                throw ResolveError("object",
                                   "object " + storedHash + " of package " + name + " is missing or damaged");
            if (!acceptsKvpak3)
                CheckObjectHeader(row.path, storedHash);
            rows.push_back(std::move(row));
            object = Find(body, "\"storedHash\":", body.find('}', object));
        }
        package = Find(body, "{\"name\":", close);
    }
    return rows;
}

// The text after the file name's last separator ("\" and "/" alike).
std::u16string_view FileNameOf(std::u16string_view path)
{
    // Both separators count on every platform, because a configured list may hold Windows paths.
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

std::string GenericLowerKey(std::u16string_view path)
{
    std::string key = WideToUtf8(path);
    // Folds byte by byte after the conversion. FindReleaseAsset folds an alias by the same rule,
    // and the two must stay alike or lookups stop matching.
    for (char& c : key)
        c = c == '\\' ? '/' : LowerAscii(c);
    return key;
}

} // namespace

// A "release" entry inside the client folder wins. Without one, a client folder named "Runtime" in
// any case gives its parent. Otherwise the absent "release" path is returned as it is, and
// VerifyRelease then finds no state file there and reports no release.
fs::path FindInstallRoot(const fs::path& clientFolder)
{
    const fs::path candidate = InstallEntry(clientFolder, "release");
    std::error_code ec;
    const fs::file_status status = fs::status(candidate, ec);
    if (ec && !IsNotFound(ec))
        throw fs::filesystem_error("exists", candidate, ec);
    if (fs::exists(status))
        return candidate;
    if (ReleaseRegistryEqualsIgnoreAsciiCase(clientFolder.filename().string(), "Runtime"))
    {
        // The folder's text up to its last run of separators.
        const std::string text = clientFolder.string();
        // "/games//Runtime" is cut to "/games", while "/Runtime" has its only separator at 0 and
        // keeps one character, giving "/". A bare "Runtime" has no separator and falls through to
        // the candidate.
        std::size_t cut = text.find_last_of('/');
        while (cut != std::string::npos && cut > 0 && text[cut - 1] == '/')
            --cut;
        if (cut != std::string::npos)
            return fs::path(text.substr(0, cut == 0 ? 1 : cut));
    }
    return candidate;
}

fs::path InstallStatePath(const fs::path& root)
{
    // Since names match without regard to case, this may well find the "State" folder. The regular
    // file test tells the two apart, and a folder leads on to the "state" file inside it.
    const fs::path direct = InstallEntry(root, "state");
    if (fs::is_regular_file(ReleaseRegistryStatusOrThrow(direct, "status")))
        return direct;
    return InstallEntry(InstallEntry(root, "State"), "state");
}

std::string ReadActiveReleaseId(const fs::path& root)
{
    // An unreadable file arrives here as empty text and ends in the "no readable install state"
    // error.
    const std::string text = ReadWholeFile(InstallStatePath(root));
    // The leading newline ties the match to the start of a line, and it also means that "active="
    // on the very first line is not found.
    constexpr std::string_view kActiveLine = "\nactive=";
    const std::size_t line = text.find(kActiveLine);
    if (text.size() < 8 || line == std::string::npos)
        throw ResolveError("state", "no readable install state");
    const std::size_t start = line + kActiveLine.size();
    // The first active line counts and later ones are ignored. Only the newline is cut off: a
    // carriage return stays in the value and makes VerifyRelease refuse the id for its length.
    const std::size_t stop = text.find('\n', start);
    std::string value = text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    if (value == "-")
        throw ResolveError("state", "no active release");
    return value;
}

std::string ReadReleaseString(std::string_view body, std::string_view key, std::size_t start)
{
    const std::string pattern = MemberPattern(key, true);
    const std::size_t at = start > body.size() ? std::string_view::npos : body.find(pattern, start);
    if (at == std::string_view::npos)
        throw ResolveError("release", "no " + std::string(key));
    const std::size_t value = at + pattern.size();
    // The value ends at the next quote, with no handling of escapes. If no quote follows, it runs
    // to the end of the body.
    const std::size_t close = body.find('"', value);
    return std::string(
        body.substr(value, close == std::string_view::npos ? std::string_view::npos : close - value));
}

std::uint64_t ReadReleaseNumber(std::string_view body, std::string_view key, std::size_t start)
{
    const std::string pattern = MemberPattern(key, false);
    const std::size_t at = start > body.size() ? std::string_view::npos : body.find(pattern, start);
    if (at == std::string_view::npos)
        throw ResolveError("release", "no " + std::string(key));
    // Only a missing key throws. A key whose value has no digits reads as 0.
    return ParseUnsigned(body, at + pattern.size());
}

bool ParseReleaseRequirements(std::string_view body)
{
    // The format is judged first, so an unknown format is reported even when the requirement list
    // is broken as well.
    const std::string format = ReadReleaseString(body, "format", 0);
    if (std::find(std::begin(kReleaseFormats), std::end(kReleaseFormats), format) ==
        std::end(kReleaseFormats))
        throw ResolveError("compatibility", "unsupported release format " + format);

    constexpr std::string_view kRequires = "\"requires\":[";
    const std::size_t list = body.find(kRequires);
    if (list == std::string_view::npos)
        throw ResolveError("release", "no requires");
    const std::size_t end = body.find(']', list + kRequires.size());
    if (end == std::string_view::npos)
        throw ResolveError("release", "unterminated requires");

    const std::string_view runtimeCut =
        kClientRuntimeId.substr(0, kClientRuntimeId.find('.', kRuntimePrefix.size()));
    bool acceptsKvpak3 = false;
    bool namesRuntime = false;
    // Starts at the opening bracket, past the quotes of the "requires" key itself. With an empty
    // list, the next quote lies beyond end or does not exist, and the loop is skipped.
    std::size_t open = body.find('"', list + kRequires.size() - 1);
    while (open != std::string_view::npos && open < end)
    {
        const std::size_t close = body.find('"', open + 1);
        if (close == std::string_view::npos || close >= end)
            throw ResolveError("release", "unterminated requirement");
        const std::string entry(body.substr(open + 1, close - open - 1));
        if (entry.starts_with(kRuntimePrefix))
        {
            namesRuntime = true;
            const std::size_t dot = entry.find('.', kRuntimePrefix.size());
            if (std::string_view(entry).substr(0, dot) != runtimeCut)
                throw ResolveError("compatibility", "the release needs game runtime " + entry + ", this is " +
                                                        std::string(kClientRuntimeId));
        }
        else if (entry == "kvpak@3.0")
            acceptsKvpak3 = true;
        else if (!entry.starts_with("kvpak@1.") && !entry.starts_with("kvpak@2."))
            throw ResolveError("compatibility", "the release requires " + entry);
        open = body.find('"', close + 1);
    }
    // A list of pack formats alone is not enough; the runtime has to be named.
    if (!namesRuntime)
        throw ResolveError("compatibility", "the release names no game runtime");
    return acceptsKvpak3;
}

std::string ReadWholeFile(const fs::path& path)
{
    // A missing file and an empty one look the same to callers, so each must treat empty text as a
    // failure where the difference matters.
    return platform::ReadWholeFileText(path).value_or(std::string());
}

ActiveRelease VerifyRelease(const fs::path& root, std::string_view releaseKeyHex, std::uint32_t layoutEpoch)
{
    // No state file means no release is installed, which is an ordinary result with present false.
    // A state file that exists but cannot be used throws instead.
    if (!fs::is_regular_file(ReleaseRegistryStatusOrThrow(InstallStatePath(root), "status")))
        return {};
    const std::string id = ReadActiveReleaseId(root);
    // The id becomes a folder name below and is compared with a lowercase digest, so its form is
    // settled before any path is built from it.
    if (id.size() != 64 || !IsLowerHex(id))
        throw ResolveError("state", "invalid active release identifier");

    const fs::path releaseFolder = InstallEntry(InstallEntry(root, "releases"), id);
    const std::string body = ReadWholeFile(InstallEntry(releaseFolder, "release.body"));
    const std::span<const std::uint8_t> bodyBytes(reinterpret_cast<const std::uint8_t*>(body.data()),
                                                  body.size());
    // The signature is read only once the body is the one the state names.
    const bool verifies =
        !body.empty() && EncodeHexLower(Sha256Digest(bodyBytes)) == id &&
        VerifyEcdsaP256Signature(bodyBytes, ReadWholeFile(InstallEntry(releaseFolder, "release.sig")),
                                 releaseKeyHex);
    // A missing body, a wrong digest and a bad signature all give this one message.
    if (!verifies)
        throw ResolveError("release", id + " does not verify");

    // Comes before the rows because its result decides whether ReadObjectRows looks at object
    // headers.
    const bool acceptsKvpak3 = ParseReleaseRequirements(body);
    ActiveRelease release;
    release.present = true;
    release.id = id;
    release.providesWholeClient = ProvidesWholeClient(body);
    release.assets = ReadAssetRows(body, layoutEpoch);
    release.objects = ReadObjectRows(body, InstallEntry(root, "objects"), acceptsKvpak3);
    for (const ReleaseAsset& asset : release.assets)
    {
        // Objects, not package names, are searched, so a package listed with no objects does not
        // satisfy an asset.
        const bool composed =
            std::any_of(release.objects.begin(), release.objects.end(),
                        [&](const ReleaseObject& object) { return object.package == asset.package; });
        if (!composed)
            throw ResolveError("release", asset.id + " names package " + asset.package +
                                              ", which the release does not compose");
    }
    return release;
}

std::u16string AppendReleaseObjects(std::u16string_view packList, const ActiveRelease& release)
{
    std::vector<const fs::path*> kept;
    // Walking backwards keeps the last row of each path, and the second backward walk restores the
    // row order. Rows a, b, a are kept as a, b and written as "b;a". The pointers refer into
    // release.objects, which stays unchanged meanwhile.
    for (auto it = release.objects.rbegin(); it != release.objects.rend(); ++it)
    {
        if (std::none_of(kept.begin(), kept.end(), [&](const fs::path* seen) { return *seen == it->path; }))
            kept.push_back(&it->path);
    }
    std::u16string list(packList);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    {
        // An empty starting list gets no leading separator. Paths already in packList are not
        // compared with the new ones.
        if (!list.empty())
            list += u';';
        list += (*it)->u16string();
    }
    return list;
}

std::u16string ComposeClientPackList(const ActiveRelease& release)
{
    // Both conditions are needed because this list has no configured packs to fall back on.
    if (!release.providesWholeClient || release.objects.empty())
        throw ResolveError("vfs", "release " + release.id + " does not hold the whole client");
    return AppendReleaseObjects(u"", release);
}

std::u16string MountReleaseObjects(std::u16string_view configured, const ActiveRelease& release)
{
    // Only the first entry decides whether the configured source is a pack list.
    const std::u16string_view first = configured.substr(0, configured.find(u';'));
    const std::u16string_view fileName = FileNameOf(first);
    // A dot at position 0 starts a name rather than an extension, so ".kvpak" is refused.
    const std::size_t dot = fileName.find_last_of(u'.');
    std::u16string extension;
    if (dot != std::u16string_view::npos && dot != 0)
    {
        const std::u16string_view rest = fileName.substr(dot);
        // The extension stops at a colon and is lowered as it is copied: "Base.KVPAK:x" gives
        // ".kvpak".
        for (char16_t c : rest.substr(0, rest.find(u':')))
            extension += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    if (extension != u".kvpak")
        throw ResolveError("vfs", "release objects mount over KVPAK packs only");
    // The status only refuses a folder that looks like a pack. A list is never one file, and
    // the system refuses a text that long as a path, so only a single path is asked about.
    if (configured.find(u';') == std::u16string_view::npos &&
        fs::is_directory(ReleaseRegistryStatusOrThrow(fs::path(std::u16string(configured)), "status")))
        throw ResolveError("vfs", "release objects mount over KVPAK packs only");
    return AppendReleaseObjects(configured, release);
}

std::optional<ReleaseAsset> FindReleaseAsset(const ActiveRelease& release, std::u16string_view path)
{
    std::string key;
    try
    {
        key = GenericLowerKey(path);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt; // a name that has no narrow text names no row
    }
    // Aliases are compared whole, and the first matching row is returned as a copy.
    for (const ReleaseAsset& asset : release.assets)
    {
        std::string alias = asset.alias;
        for (char& c : alias)
            c = c == '\\' ? '/' : LowerAscii(c);
        if (alias == key)
            return asset;
    }
    return std::nullopt;
}

} // namespace native::release_assets
