#pragma once
// Transfer plans "lumaris.transfer/1": the optional signed record beside a release that says
// how to build the release body and its objects from what an install already holds (deltas,
// reusable pieces) and how the objects group into stages. A plan only saves bandwidth: when it
// is missing, unsigned or malformed, or a route fails, the whole file is fetched instead.

#include "updater/signed_fields.h"
#include "updater/update_sources.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace updater
{

struct PlanBlob
{
    std::string from; // object id (64 hex digits) of the delta's source; empty: against nothing
    std::string blob; // object id of the patch bytes (blobs/<blob>)
    std::uint64_t size = 0;
};

struct PieceEntry
{
    std::string hash; // the first 16 hex digits of the piece's SHA-256
    std::uint32_t length = 0;
};

struct PiecePlan
{
    std::uint32_t min = 0;
    std::uint32_t avg = 0;
    std::uint32_t max = 0;
    std::vector<std::string> from; // older objects whose pieces may be reused
    std::vector<PieceEntry> list;  // in object order
};

struct PlanStage
{
    std::string name;
    std::vector<std::string> objects;
};

struct TransferPlan
{
    std::vector<PlanBlob> body;
    std::map<std::string, std::vector<PlanBlob>> deltas;
    std::map<std::string, PiecePlan> pieces;
    std::vector<PlanStage> stages;

    bool empty() const { return body.empty() && deltas.empty() && pieces.empty() && stages.empty(); }
};

// Reads a whole plan for the release id (64 hex digits). The plan is emptied first; on false
// its content is incomplete and must not be used.
bool BuildTransferPlan(std::string_view text, std::string_view releaseId, TransferPlan& plan);
// Appends every blob entry whose {"blob":" lies in [start, end); false on the first bad entry.
bool ParsePlanBlobList(std::string_view text, std::size_t start, std::size_t end, std::vector<PlanBlob>& list);
// The object id of a string field lying wholly inside [start, end) (or empty, where allowed).
bool ReadPlanObjectId(std::string_view text, std::string_view key, std::size_t start, std::size_t end,
                      bool allowEmpty, std::string& id);
// The value of "<key>":" when the key text starts inside [start, end) and its closing quotation
// mark lies inside it too.
bool ReadPlanString(std::string_view text, std::string_view key, std::size_t start, std::size_t end,
                    std::string& value);
// The decimal after "<key>": when that text starts at or after start and before end; else 0.
std::uint64_t ReadPlanNumber(std::string_view text, std::string_view key, std::size_t start, std::size_t end);

// The target of a delta patch when it has exactly the expected size (1 to 256 MiB).
bool ApplyDeltaPatch(std::string_view source, std::string_view patch, std::uint64_t expectedSize,
                     std::string& target);
// The target size the patch records; 0 when its header cannot be read.
std::uint64_t DeltaTargetSize(std::string_view patch);

// transfer/<id>.body and .sig from the update server, verified with the release key; an empty
// plan in every other case (never throws).
TransferPlan FetchTransferPlan(const Source& source, std::string_view releaseId, const RecordKeys& keys);
// blobs/<blob>, kept only when it has the blob's size and hashes to its id; else empty.
std::string FetchBlob(const Source& source, const PlanBlob& blob);
// The release body rebuilt by the first body delta that works (a base from the source's local
// releases, the patch, the result hashing to the release id); empty when none does.
std::string AssembleReleaseBody(const Source& source, const TransferPlan& plan, std::string_view releaseId);

// Builds an object (at most 256 MiB) from the plan's first delta that works: a source from the
// source's local objects (or none), the patch from blobs/, the result hashing to the object id.
// Writes it atomically to target (no link followed; "Cannot write <path>" when that fails) and
// returns true; patch bytes count as downloaded, the object's size as done.
bool ApplyObjectDeltas(const Source& source, const TransferPlan& plan, std::string_view objectId,
                       std::uint64_t objectSize, const std::filesystem::path& target,
                       std::atomic<std::uint64_t>& downloaded, std::atomic<std::uint64_t>& done);

// Builds an object (at most 256 MiB) from the plan's piece list: pieces found in the listed
// older objects of the source's local objects (cut with the plan's content-defined chunking,
// opened without following a link) are copied, the others are fetched as merged byte ranges
// of objects/<id>. Not tried when the whole object would be one range. The result must hash
// to the object id; it is written like ApplyObjectDeltas writes. Range bytes count as
// downloaded, the object's size as done; returns whether it worked.
bool AssembleObjectFromPieces(const Source& source, const TransferPlan& plan, std::string_view objectId,
                              std::uint64_t objectSize, const std::filesystem::path& target,
                              std::atomic<std::uint64_t>& downloaded, std::atomic<std::uint64_t>& done);

} // namespace updater
