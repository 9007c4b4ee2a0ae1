/*
 * Fetches a release's signed transfer plan and uses it to rebuild the release body and objects
 * from data already on disk plus patches or byte ranges. FetchTransferPlan checks the signature
 * before parsing, and the assembling functions then look up their work in the resulting
 * TransferPlan. The parser searches for fixed markers instead of reading general JSON, so key
 * order and spacing matter. ApplyObjectDeltas patches an older object, while
 * AssembleObjectFromPieces joins local pieces with ranged downloads; both write the target only
 * after its SHA-256 matches. A failure gives an empty or false result, and the caller can get the
 * data another way.
 */
#include "updater/transfer_plan.h"

#include "updater/store_layout.h"

#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"
#include "shared/patch_list.h"

#include "updater/server_access.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"

#include <optional>
#include <unordered_map>

namespace updater
{
namespace
{

constexpr std::size_t kTransferPlanNone = std::string_view::npos;
constexpr std::size_t kMaxBlobs = 4096;
constexpr std::size_t kMaxDeltaObjects = 4096;
constexpr std::size_t kMaxStages = 16;
constexpr std::size_t kMaxStageName = 32;
constexpr std::size_t kMaxStageObjects = 65536;
constexpr std::size_t kMaxPieceSources = 16;
constexpr std::size_t kMaxPieces = 100000;
// Byte limits: 64 MiB for a patch and for a release body, 256 MiB for a rebuilt object, 4 MiB for
// the plan and 64 KiB for its signature. Patches and objects are held whole in memory, so these
// also bound what one step allocates.
constexpr std::uint64_t kMaxPatch = 67108864;
constexpr std::uint64_t kMaxReleaseBody = 67108864;
constexpr std::uint64_t kMaxTarget = 268435456;
constexpr std::uint64_t kPlanLimit = 4194304;
constexpr std::uint64_t kSignatureLimit = 65536;

// Closes the body array and opens the objects array in one piece of text, so its position
// separates the two parts. BuildPlan refuses a plan without exactly this spelling, spacing
// included.
constexpr std::string_view kObjectsMarker = "],\"format\":\"lumaris.transfer/1\",\"objects\":[";
constexpr std::string_view kDeltasStart = "{\"deltas\":[";
constexpr std::string_view kObjectKey = "],\"object\":\"";
constexpr std::string_view kStageStart = "{\"name\":\"";
constexpr std::string_view kStageObjects = ",\"objects\":[";
constexpr std::string_view kIdStart = "\"sha256:";

// Accepts lower-case digits only. Empty text passes, so callers check the length themselves.
bool IsHex(std::string_view text)
{
    return text.find_first_not_of("0123456789abcdef") == kTransferPlanNone;
}

// Reads the 64 hex digits after each "sha256: between start and end into ids; false when one
// is malformed or the count would pass the limit.
bool ReadIds(std::string_view text, std::size_t start, std::size_t end, std::size_t limit,
             std::vector<std::string>& ids, std::size_t& counted)
{
    for (std::size_t at = text.find(kIdStart, start); at != kTransferPlanNone && at < end; at = text.find(kIdStart, at + 1))
    {
        const std::string_view digits = text.substr(at + kIdStart.size(), 64);
        // Near the end of the text substr returns fewer characters, so the length check also
        // catches an id that is cut off. The count belongs to the caller, which lets one limit
        // span several calls.
        if (digits.size() != 64 || !IsHex(digits) || counted >= limit)
        {
            return false;
        }
        ++counted;
        ids.emplace_back(digits);
    }
    return true;
}

// Collects the stages in the order they are written. Finding none is a success, which is how a
// plan without a stages part passes.
bool ReadStages(std::string_view text, std::size_t from, TransferPlan& plan)
{
    // Shared by the whole loop, so kMaxStageObjects limits the ids of all stages together: after a
    // stage with 65000 ids, the next may list 536 more.
    std::size_t idCount = 0;
    for (std::size_t at = text.find(kStageStart, from); at != kTransferPlanNone; at = text.find(kStageStart, at + 1))
    {
        const std::size_t nameStart = at + kStageStart.size();
        const std::size_t nameEnd = text.find('"', nameStart);
        if (nameEnd == kTransferPlanNone || text.compare(nameEnd + 1, kStageObjects.size(), kStageObjects) != 0)
        {
            return false;
        }
        const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        if (name.size() > kMaxStageName ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != kTransferPlanNone ||
            plan.stages.size() >= kMaxStages)
        {
            return false;
        }
        PlanStage stage;
        stage.name = name;
        const std::size_t arrayStart = nameEnd + 1 + kStageObjects.size();
        const std::size_t arrayEnd = text.find(']', arrayStart);
        if (!ReadIds(text, arrayStart, arrayEnd == kTransferPlanNone ? text.size() : arrayEnd, kMaxStageObjects, stage.objects,
                     idCount))
        {
            return false;
        }
        plan.stages.push_back(std::move(stage));
    }
    return true;
}

// Parses "hash:length" entries separated by commas, each hash being 16 hex digits. For
// "00112233445566aa:5000,..." the colon sits at offset 16 and the number starts at 17. An empty
// list fails, as does any other character after a number.
bool ReadPieceList(std::string_view text, std::size_t start, std::size_t end, std::uint32_t max,
                   std::vector<PieceEntry>& list)
{
    std::size_t at = start;
    while (at < end)
    {
        if (at + 16 >= end || text[at + 16] != ':' || !IsHex(text.substr(at, 16)) || list.size() >= kMaxPieces)
        {
            return false;
        }
        std::size_t digit = at + 17;
        std::uint64_t length = 0;
        // Stopping once length exceeds max keeps the multiplication from overflowing however many
        // digits follow; the check below then refuses the entry.
        while (digit < end && text[digit] >= '0' && text[digit] <= '9' && length <= max)
        {
            length = length * 10 + static_cast<std::uint64_t>(text[digit] - '0');
            ++digit;
        }
        if (digit == at + 17 || length == 0 || length > max)
        {
            return false;
        }
        list.push_back({std::string(text.substr(at, 16)), static_cast<std::uint32_t>(length)});
        if (digit < end && text[digit] == ',')
        {
            ++digit;
        }
        else if (digit < end)
        {
            return false;
        }
        at = digit;
    }
    return !list.empty();
}

// Reads the cut sizes, the older objects to cut and the piece list of one entry. A size that is
// missing reads as 0 and fails the range check, so there are no defaults.
bool ReadPieces(std::string_view text, std::size_t piecesAt, std::size_t entryEnd, PiecePlan& pieces)
{
    const std::uint64_t min = ReadPlanNumber(text, "min", piecesAt, entryEnd);
    const std::uint64_t avg = ReadPlanNumber(text, "avg", piecesAt, entryEnd);
    const std::uint64_t max = ReadPlanNumber(text, "max", piecesAt, entryEnd);
    const std::size_t from = text.find("\"from\":[", piecesAt);
    const std::size_t list = text.find("\"list\":\"", piecesAt);
    if (from == kTransferPlanNone || list == kTransferPlanNone || from > entryEnd || list > entryEnd)
    {
        return false;
    }
    // A power of two shares no bit with the number below it: 65536 & 65535 is 0, while 65537 &
    // 65536 is not. The range check on the next line also keeps all three sizes within 16 MiB, so
    // the casts to 32 bits lose nothing.
    const bool powerOfTwo = avg != 0 && (avg & (avg - 1)) == 0;
    if (!(4096 <= min && min < avg && avg < max && max <= 16777216) || !powerOfTwo)
    {
        return false;
    }
    pieces.min = static_cast<std::uint32_t>(min);
    pieces.avg = static_cast<std::uint32_t>(avg);
    pieces.max = static_cast<std::uint32_t>(max);
    std::size_t counted = 0;
    // The search covers only the text between the two keys, so ids count as sources only when
    // "from" is written ahead of "list".
    if (!ReadIds(text, from, list, kMaxPieceSources, pieces.from, counted))
    {
        return false;
    }
    const std::size_t listStart = list + 8;
    std::size_t listEnd = text.find('"', listStart);
    if (listEnd == kTransferPlanNone || listEnd > entryEnd)
    {
        listEnd = entryEnd;
    }
    return ReadPieceList(text, listStart, listEnd, pieces.max, pieces.list);
}

// Splits the text at its markers into body, objects, release id and optional stages, then parses
// each part within its own bounds. A false result can leave plan partly filled, so callers must
// discard it.
bool BuildPlan(std::string_view text, std::string_view releaseId, TransferPlan& plan)
{
    if (!text.starts_with("{\"body\":["))
    {
        return false;
    }
    const std::size_t objects = text.find(kObjectsMarker);
    // Building the marker from the requested id ties the plan to that release: a correctly signed
    // plan for a different release does not contain it and is refused.
    const std::string releaseMarker = "],\"release\":\"sha256:" + std::string(releaseId) + "\"";
    const std::size_t release = text.find(releaseMarker);
    if (objects == kTransferPlanNone || release == kTransferPlanNone || release < objects)
    {
        return false;
    }
    const std::string_view rest = text.substr(release + releaseMarker.size());
    // The opening text has 11 characters and the closing "]}" has 2, so the minimum of 13 keeps
    // the two matches from overlapping.
    const bool stagesPart = rest.starts_with(",\"stages\":[") && rest.size() >= 13 && rest.ends_with("]}");
    if (rest != "}" && !stagesPart)
    {
        return false;
    }
    if (!ReadStages(text, release + releaseMarker.size(), plan))
    {
        return false;
    }
    if (!ParsePlanBlobList(text, 0, objects, plan.body))
    {
        return false;
    }
    for (std::size_t entry = text.find(kDeltasStart, objects); entry != kTransferPlanNone && entry < release;)
    {
        const std::size_t objectKey = text.find(kObjectKey, entry);
        if (objectKey == kTransferPlanNone || objectKey >= release)
        {
            return false;
        }
        // The first brace after the object key ends either the entry or its pieces. The id stands
        // ahead of both, so one bound serves both forms.
        const std::size_t close = text.find('}', objectKey);
        std::string object;
        if (close == kTransferPlanNone || !ReadPlanObjectId(text, "object", objectKey, close + 1, false, object))
        {
            return false;
        }
        std::vector<PlanBlob> deltas;
        if (!ParsePlanBlobList(text, entry, objectKey, deltas) || plan.deltas.size() >= kMaxDeltaObjects)
        {
            return false;
        }
        // An object without deltas gets no map entry, yet its pieces are still read below. If an
        // object is listed twice, the later non-empty delta list replaces the earlier one.
        if (!deltas.empty())
        {
            plan.deltas[object] = std::move(deltas);
        }
        const std::size_t next = text.find(kDeltasStart, entry + 1);
        // Pieces are optional, so the search for them must stop where the next entry begins;
        // otherwise an entry without pieces would take those of a later object.
        const std::size_t entryEnd = next == kTransferPlanNone ? release : std::min(next, release);
        const std::size_t piecesAt = text.find("\"pieces\":{", objectKey);
        if (piecesAt != kTransferPlanNone && piecesAt < entryEnd)
        {
            PiecePlan pieces;
            if (!ReadPieces(text, piecesAt, entryEnd, pieces))
            {
                return false;
            }
            plan.pieces[object] = std::move(pieces);
        }
        entry = next;
    }
    return true;
}

// The whole of a local object (1 byte to 256 MiB), read through one open that refuses a link,
// so the bytes cut into pieces are the bytes that were checked.
std::optional<std::string> ReadLocalObject(const std::filesystem::path& path)
{
    platform::File file = platform::OpenNoFollow(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!file.valid())
    {
        return std::nullopt;
    }
    // Type and size are asked of the open file, not of the path, so replacing the path meanwhile
    // cannot make them describe a different file.
    const auto facts = platform::QueryOpenFileFacts(file);
    const auto size = file.size();
    if (!facts || !facts->regular || !size || *size == 0 || *size > kMaxTarget)
    {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    std::size_t have = 0;
    // One read may return fewer bytes than requested, so reading goes on until the size measured
    // above is reached.
    while (have < bytes.size())
    {
        const auto read = file.read(bytes.data() + have, bytes.size() - have);
        if (!read || *read == 0)
        {
            return std::nullopt; // shrank or failed while being read
        }
        have += *read;
    }
    return bytes;
}

// A stretch of the object that has to be downloaded, in bytes from the object's start.
struct ByteRange
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

} // namespace

// Finds "key":"value" from start on and copies the value as written; backslash escapes are not
// interpreted. The closing quote must lie before end, so a value is never taken from beyond the
// caller's entry. On failure value stays unchanged.
bool ReadPlanString(std::string_view text, std::string_view key, std::size_t start, std::size_t end,
                    std::string& value)
{
    std::string needle = "\"";
    needle += key;
    needle += "\":\"";
    const std::size_t at = text.find(needle, start);
    if (at == kTransferPlanNone || at >= end)
    {
        return false;
    }
    const std::size_t valueStart = at + needle.size();
    const std::size_t close = text.find('"', valueStart);
    if (close == kTransferPlanNone || close >= end)
    {
        return false;
    }
    value = text.substr(valueStart, close - valueStart);
    return true;
}

// Returns the bare 64 digits without the "sha256:" prefix. The key must be present even when
// allowEmpty is set; an empty value then clears id and succeeds, which the blob lists use for a
// patch that needs no older data.
bool ReadPlanObjectId(std::string_view text, std::string_view key, std::size_t start, std::size_t end,
                      bool allowEmpty, std::string& id)
{
    std::string value;
    if (!ReadPlanString(text, key, start, end, value))
    {
        return false;
    }
    if (value.empty())
    {
        id.clear();
        return allowEmpty;
    }
    // 71 is the 7 characters of "sha256:" plus 64 digits.
    if (value.size() != 71 || !value.starts_with("sha256:") || !launcher::IsSha256Hex(std::string_view(value).substr(7)))
    {
        return false;
    }
    id = value.substr(7);
    return true;
}

// Returns 0 for a missing key, a missing number or one too large, so 0 cannot be told from an
// error. Callers must treat 0 as invalid, as the size and cut checks here do.
std::uint64_t ReadPlanNumber(std::string_view text, std::string_view key, std::size_t start, std::size_t end)
{
    std::string needle = "\"";
    needle += key;
    needle += "\":";
    const std::size_t at = text.find(needle, start);
    if (at == kTransferPlanNone || at >= end)
    {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = at + needle.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        // Tested before multiplying: up to this bound, ten times the value plus a digit of 9 still
        // fits in 64 bits.
        if (value > (UINT64_MAX - 9) / 10)
        {
            return 0; // far beyond every limit the callers check
        }
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return value;
}

// Appends each blob entry that starts between start and end. The first closing brace bounds an
// entry, so a field missing from one blob cannot be picked up from the next. On failure the
// entries already appended remain in list.
bool ParsePlanBlobList(std::string_view text, std::size_t start, std::size_t end, std::vector<PlanBlob>& list)
{
    constexpr std::string_view kBlobStart = "{\"blob\":\"";
    for (std::size_t at = text.find(kBlobStart, start); at != kTransferPlanNone && at < end; at = text.find(kBlobStart, at + 1))
    {
        const std::size_t close = text.find('}', at);
        if (close == kTransferPlanNone || close >= end)
        {
            return false;
        }
        const std::size_t sizeKey = text.find("\"size\":", at);
        if (sizeKey == kTransferPlanNone || sizeKey >= close)
        {
            return false;
        }
        PlanBlob blob;
        if (!ReadPlanObjectId(text, "blob", at, close + 1, false, blob.blob) ||
            !ReadPlanObjectId(text, "from", at, close + 1, true, blob.from))
        {
            return false;
        }
        blob.size = ReadPlanNumber(text, "size", sizeKey, close);
        if (blob.size == 0 || blob.size > kMaxPatch || list.size() >= kMaxBlobs)
        {
            return false;
        }
        list.push_back(std::move(blob));
    }
    return true;
}

// Clears plan first so nothing from an earlier parse survives. The signature is not checked here;
// FetchTransferPlan does that before calling.
bool BuildTransferPlan(std::string_view text, std::string_view releaseId, TransferPlan& plan)
{
    plan = TransferPlan{};
    return BuildPlan(text, releaseId, plan);
}

// Compares the size the patch announces with the expected one before building, so a mismatched
// patch is refused without the work. Only sizes are checked here, so callers must compare the hash
// of target themselves.
bool ApplyDeltaPatch(std::string_view source, std::string_view patch, std::uint64_t expectedSize, std::string& target)
{
    if (expectedSize < 1 || expectedSize > kMaxTarget || DeltaTargetSize(patch) != expectedSize)
    {
        return false;
    }
    if (CurrentServerAccess().applyDelta == nullptr)
    {
        return false; // no delta interface in this build: the whole object is fetched instead
    }
    const auto built = CurrentServerAccess().applyDelta(
        std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()),
        std::span(reinterpret_cast<const std::uint8_t*>(patch.data()), patch.size()));
    if (!built || built->size() != expectedSize)
    {
        return false;
    }
    target.assign(built->begin(), built->end());
    return true;
}

// Returns 0 when the size cannot be read or the interface is absent. Real targets have at least 1
// byte, so callers can treat 0 as a refusal.
std::uint64_t DeltaTargetSize(std::string_view patch)
{
    if (CurrentServerAccess().deltaTargetSize == nullptr)
    {
        return 0;
    }
    return CurrentServerAccess()
        .deltaTargetSize(std::span(reinterpret_cast<const std::uint8_t*>(patch.data()), patch.size()))
        .value_or(0);
}

// Returns an empty plan on any failure, which makes the lookups of the assembling functions find
// nothing. A plan is therefore an optional saving and not a condition for updating.
TransferPlan FetchTransferPlan(const Source& source, std::string_view releaseId, const RecordKeys& keys)
{
    TransferPlan plan;
    const std::string base = "transfer/" + std::string(releaseId);
    platform::HttpRequest request;
    request.downloadLimit = kPlanLimit;
    const platform::HttpResponse body = RequestFromSources(source, base + ".body", request);
    if (body.status != 200)
    {
        return plan;
    }
    request.downloadLimit = kSignatureLimit;
    const platform::HttpResponse signature = RequestFromSources(source, base + ".sig", request);
    // The order matters: the short-circuit keeps BuildTransferPlan from parsing text whose
    // signature did not verify.
    if (signature.status != 200 || !launcher::VerifyDetachedSignature(body.body, signature.body, keys.release) ||
        !BuildTransferPlan(body.body, releaseId, plan))
    {
        // A fresh plan is returned because a parse that failed midway may have left entries in
        // this one.
        return TransferPlan{};
    }
    return plan;
}

// Returns the blob's bytes only if both length and SHA-256 match the plan. An empty string means
// failure, which is unambiguous because the parser refuses blobs of size 0.
std::string FetchBlob(const Source& source, const PlanBlob& blob)
{
    platform::HttpRequest request;
    request.downloadLimit = blob.size;
    platform::HttpResponse response = RequestFromSources(source, "blobs/" + blob.blob, request);
    if (response.status != 200 || response.body.size() != blob.size || launcher::Sha256HexOfText(response.body) != blob.blob)
    {
        return {};
    }
    return std::move(response.body);
}

// Tries the body patches in plan order and returns the first result whose SHA-256 is releaseId, or
// an empty string if none works. A missing base, failed download or bad patch only moves on to the
// next entry.
std::string AssembleReleaseBody(const Source& source, const TransferPlan& plan, std::string_view releaseId)
{
    for (const PlanBlob& entry : plan.body)
    {
        // Kept optional so that "no base found" differs from an empty base: an entry with no from
        // value patches empty text.
        std::optional<std::string> base;
        if (entry.from.empty())
        {
            base.emplace();
        }
        else
        {
            for (const std::filesystem::path& folder : source.localReleases)
            {
                auto bytes = platform::ReadWholeFileText(folder / entry.from / "release.body");
                // A damaged local copy is passed over here, before any patch is downloaded for it,
                // and the next folder may still hold an intact one.
                if (bytes && launcher::Sha256HexOfText(*bytes) == entry.from)
                {
                    base = std::move(bytes);
                    break;
                }
            }
        }
        if (!base)
        {
            continue;
        }
        const std::string patch = FetchBlob(source, entry);
        if (patch.empty())
        {
            continue;
        }
        const std::uint64_t size = DeltaTargetSize(patch);
        std::string body;
        if (size < 1 || size > kMaxReleaseBody || !ApplyDeltaPatch(*base, patch, size, body) ||
            launcher::Sha256HexOfText(body) != releaseId)
        {
            continue;
        }
        return body;
    }
    return {};
}

// Tries the object's patches in plan order until one gives the right hash. True means target was
// written; false means no entry worked and target was not touched.
bool ApplyObjectDeltas(const Source& source, const TransferPlan& plan, std::string_view objectId,
                       std::uint64_t objectSize, const std::filesystem::path& target,
                       std::atomic<std::uint64_t>& downloaded, std::atomic<std::uint64_t>& done)
{
    const auto found = plan.deltas.find(std::string(objectId));
    if (found == plan.deltas.end() || objectSize > kMaxTarget)
    {
        return false;
    }
    for (const PlanBlob& entry : found->second)
    {
        std::string base;
        if (!entry.from.empty())
        {
            const auto local = source.localObjects.find(entry.from);
            if (local == source.localObjects.end())
            {
                continue;
            }
            std::error_code error;
            // Checked before reading so that an oversized file is never loaded into memory.
            const std::uintmax_t size = std::filesystem::file_size(local->second, error);
            if (error || size == 0 || size > kMaxTarget)
            {
                continue;
            }
            auto bytes = platform::ReadWholeFileText(local->second);
            if (!bytes || bytes->empty())
            {
                continue;
            }
            base = std::move(*bytes);
        }
        const std::string patch = FetchBlob(source, entry);
        if (patch.empty())
        {
            continue;
        }
        // Counts bytes received even if the patch then fails, whereas done grows by the object's
        // size only on success.
        downloaded += patch.size();
        std::string object;
        // The base was not hashed after reading; a damaged one is caught here, because the result
        // then fails to match objectId.
        if (!ApplyDeltaPatch(base, patch, objectSize, object) || launcher::Sha256HexOfText(object) != objectId)
        {
            continue;
        }
        WriteFileAtomically(target, object);
        done += objectSize;
        return true;
    }
    return false;
}

// Cuts the listed older objects by the plan's sizes, keeps the pieces the new object also uses,
// and downloads the gaps as byte ranges. Any failed range gives up the whole attempt, with target
// untouched.
bool AssembleObjectFromPieces(const Source& source, const TransferPlan& plan, std::string_view objectId,
                              std::uint64_t objectSize, const std::filesystem::path& target,
                              std::atomic<std::uint64_t>& downloaded, std::atomic<std::uint64_t>& done)
{
    const auto found = plan.pieces.find(std::string(objectId));
    if (found == plan.pieces.end() || objectSize > kMaxTarget)
    {
        return false;
    }
    const PiecePlan& pieces = found->second;
    // Offsets are never listed, only lengths, so each offset below is the sum of the lengths
    // before it. That holds only if the lengths add up to the object's size.
    std::uint64_t listed = 0;
    for (const PieceEntry& entry : pieces.list)
    {
        listed += entry.length;
    }
    if (pieces.list.empty() || listed != objectSize)
    {
        return false;
    }

    // Only the keys the list names are kept, each with the first piece cut under that key, so
    // memory stays within the object's own size however large the older objects are.
    std::unordered_map<std::string, std::optional<std::string>> known;
    for (const PieceEntry& entry : pieces.list)
    {
        known.try_emplace(entry.hash);
    }
    // A signed plan with sizes the cut rule cannot work with (no average, no maximum) simply
    // offers nothing to reuse, rather than cutting forever.
    if (pieces.avg < 2 || pieces.max < 1)
    {
        return false;
    }
    const launcher::CdcParameters cut{pieces.min, pieces.avg, pieces.max};
    for (const std::string& from : pieces.from)
    {
        const auto local = source.localObjects.find(from);
        if (local == source.localObjects.end())
        {
            continue;
        }
        const std::optional<std::string> bytes = ReadLocalObject(local->second);
        if (!bytes)
        {
            continue;
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
        for (std::size_t at = 0; at < bytes->size();)
        {
            // The cuts must follow the same sizes as the plan's list, or the hashes of unchanged
            // data would not match its entries.
            const std::size_t length = launcher::FastCdcCutLength(data + at, bytes->size() - at, cut);
            const std::string_view piece = std::string_view(*bytes).substr(at, length);
            const auto wanted = known.find(launcher::PieceHash16(piece));
            if (wanted != known.end() && !wanted->second)
            {
                wanted->second.emplace(piece);
            }
            at += length;
        }
    }

    std::vector<ByteRange> ranges;
    std::uint64_t offset = 0;
    for (const PieceEntry& entry : pieces.list)
    {
        const std::optional<std::string>& piece = known.at(entry.hash);
        // A key has only 16 digits, so a local piece of another length under the same key counts
        // as missing. One of equal length but different content is caught by the final SHA-256.
        if (!piece || piece->size() != entry.length)
        {
            // Neighbouring gaps merge into one request. With lengths 5000, 6000, 7000 and 8000 and
            // the middle two missing, the first gap starts at 5000 and grows to 13000 bytes.
            if (!ranges.empty() && ranges.back().offset + ranges.back().length == offset)
            {
                ranges.back().length += entry.length;
            }
            else
            {
                ranges.push_back({offset, entry.length});
            }
        }
        offset += entry.length;
    }
    if (ranges.size() == 1 && ranges.front().length == objectSize)
    {
        return false; // nothing to reuse: the whole download does the same with one request
    }

    std::string object;
    object.reserve(static_cast<std::size_t>(objectSize));
    std::size_t next = 0;
    offset = 0;
    for (const PieceEntry& entry : pieces.list)
    {
        // In that example the request covers bytes 5000 to 17999, the end being inclusive, and
        // object grows to 18000 bytes. The third entry, at offset 11000, then matches neither
        // branch and is skipped; the fourth, at 18000, is appended from its local piece.
        if (next < ranges.size() && ranges[next].offset == offset)
        {
            const ByteRange& range = ranges[next++];
            platform::HttpRequest request;
            request.useRange = true;
            request.rangeStart = range.offset;
            request.rangeEnd = range.offset + range.length - 1;
            request.downloadLimit = range.length;
            const platform::HttpResponse response =
                RequestRangeFromSources(source, "objects/" + std::string(objectId), request);
            downloaded += response.body.size();
            // Only a 206 answer of exact length is accepted: a short or whole-object answer would
            // shift the bytes that follow.
            if (response.status != 206 || response.body.size() != range.length)
            {
                return false;
            }
            object += response.body;
        }
        else if (object.size() == offset)
        {
            object += *known.at(entry.hash); // a reused piece (a fetched one is already in)
        }
        offset += entry.length;
    }
    // Covers reused and downloaded bytes alike, and runs even when no range had to be fetched.
    if (object.size() != objectSize || launcher::Sha256HexOfText(object) != objectId)
    {
        return false;
    }
    WriteFileAtomically(target, object);
    done += objectSize;
    return true;
}

} // namespace updater
