#pragma once
// The drawable form of effects: camera-facing quads and mesh triangles built in world space from
// an emitter's particles, merged into batches that share texture, blend pair and flags. The
// frame's ordered batch list is the only thing the effect runtime hands the renderer.

#include "client/foundation/unset_room_allocator.h"
#include "client/render/effects/eft_emitter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace native
{

// 24 bytes, the vertex buffer format: colour bytes blue, green, red, alpha in memory. Plain
// values without defaults, so that room made for vertices about to be written is not zeroed
// first: `EftVertex v{}` is all zeroes, `EftVertex v;` is unset.
struct EftVertex
{
    float x;
    float y;
    float z;
    std::uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(EftVertex) == 24 && std::is_trivially_default_constructible_v<EftVertex>);

// Drawn as the triangles (0, 1, 2) and (2, 1, 3).
struct EftQuad
{
    std::array<EftVertex, 4> corners;
};
static_assert(std::is_trivially_default_constructible_v<EftQuad>);

using EftQuadList = std::vector<EftQuad, UnsetRoomAllocator<EftQuad>>;
using EftVertexList = std::vector<EftVertex, UnsetRoomAllocator<EftVertex>>;

struct EftProjector
{
    std::array<float, 3> position{};
    float size = 0.0f;
    float heightBias = 0.0f;
    bool textureAlpha = false;
    bool sharesPrevious = false;
};

struct EftBatch
{
    std::string textureName; // empty: white
    std::int32_t sourceBlend = 0;
    std::int32_t destBlend = 0;
    bool mirror = false;
    bool alphaTested = false;
    EftQuadList quads;
    EftVertexList vertices; // a triangle list
    bool depthWrite = false;
    EftProjector projector;
    bool projected = false;
    // Each quad stands for its two triangles as a triangle list would hold them (corners 0, 1, 2
    // and 2, 1, 3): the light of the batch counts them so, and no effect's quads join the batch.
    bool triangleQuads = false;
};

// The three frames billboards turn by: 0 facing the camera, 1 lying flat, 2 upright toward the
// viewer.
struct EftBillboardFrames
{
    std::array<EftMatrix, 3> frames{};
};

// view: the camera's view matrix (row-vector convention); p and q give frame 2's heading.
EftBillboardFrames BuildEftBillboardFrames(const EftMatrix& view, const std::array<float, 3>& p,
                                           const std::array<float, 3>& q);

EftMatrix MakeEffectInstanceTransform(const std::array<float, 3>& position, const std::array<float, 3>& direction,
                                      const std::array<float, 3>& up, float scale);
EftMatrix MakeAxisRotation(std::int32_t axis, float angle);
// Each channel clamped to 0..1 and rounded to a byte; alpha, red, green, blue from the top.
[[gnu::always_inline]] inline std::uint32_t PackEftColour(const std::array<float, 4>& colour)
{
    const auto byte = [](float value) -> std::uint32_t
    {
        if (value > 1.0f)
            return 255;
        if (value > 0.0f)
            return static_cast<std::uint32_t>(std::trunc(value * 255.0f + 0.5f));
        return 0;
    };
    return byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
}
EftMatrix MultiplyMatrices(const EftMatrix& a, const EftMatrix& b);

// The frame's view volume as six planes (a, b, c, d: a x + b y + c z + d >= 0 inside, (a, b, c) of
// unit length), taken from a view-projection matrix in the row-vector convention. The near plane
// is taken loosely (clip z >= -w), which holds for either depth range.
struct ParticleClipVolume
{
    std::array<std::array<float, 4>, 6> planes{};
};
ParticleClipVolume MakeParticleClipVolume(const EftMatrix& viewProjection);
// Whether a sphere lies wholly outside one of the planes (with a small margin): nothing of it can
// reach the picture. Inline: the particle steps and the quads ask it of every particle they draw.
inline bool SphereOutsideClipVolume(const ParticleClipVolume& volume, const std::array<float, 3>& c,
                                    float radius)
{
    // The margin covers the rounding of the planes and of the distance.
    const float reach = radius * 1.001f + 1e-3f;
    bool outside = false;
    for (const auto& plane : volume.planes)
        outside |= plane[0] * c[0] + plane[1] * c[1] + plane[2] * c[2] + plane[3] < -reach;
    return outside;
}

// The box of a group of spheres: their centres' least and greatest corners and the largest
// radius. Not finite once a centre or a radius was not.
struct ClipBox
{
    std::array<float, 3> low{kFar, kFar, kFar};
    std::array<float, 3> high{-kFar, -kFar, -kFar};
    float radius = 0.0f;
    bool finite = true;
    static constexpr float kFar = 3.4028235e38f;

    [[gnu::always_inline]] void add(const std::array<float, 3>& c, float r)
    {
        // A value that is not finite makes the sum not finite (an infinity less itself too).
        finite = finite && std::isfinite(c[0] + c[1] + c[2] + r);
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = c[axis] < low[axis] ? c[axis] : low[axis];
            high[axis] = c[axis] > high[axis] ? c[axis] : high[axis];
        }
        radius = r > radius ? r : radius;
    }
};

// Where a group of spheres (a box's, an emitter's quads') lies against a clip volume, as
// SphereOutsideClipVolume would find each of them.
enum class ClipVolumeSide
{
    Outside, // every sphere is outside the volume
    Inside,  // none is
    Across,  // each sphere has to be asked
};

// Where the box's spheres lie as SphereOutsideClipVolume would find each of them. Each plane's
// sum is taken as that test takes it, at the box corner that makes it greatest (or least): the
// rounded products and sums only grow with each term, so the corner bounds every centre's sum,
// and the largest radius bounds every sphere's reach.
inline ClipVolumeSide BoxAgainstClipVolume(const ParticleClipVolume& volume, const ClipBox& box)
{
    if (!box.finite)
        return ClipVolumeSide::Across;
    const float reach = box.radius * 1.001f + 1e-3f;
    // The reach of a sphere of no radius, the least any sphere has.
    const float leastReach = 0.0f * 1.001f + 1e-3f;
    bool inside = true;
    for (const auto& plane : volume.planes)
    {
        std::array<float, 3> most{};
        std::array<float, 3> least{};
        for (int axis = 0; axis < 3; ++axis)
        {
            const bool rising = plane[axis] >= 0.0f;
            most[axis] = rising ? box.high[axis] : box.low[axis];
            least[axis] = rising ? box.low[axis] : box.high[axis];
        }
        if (plane[0] * most[0] + plane[1] * most[1] + plane[2] * most[2] + plane[3] < -reach)
            return ClipVolumeSide::Outside;
        inside = inside &&
                 plane[0] * least[0] + plane[1] * least[1] + plane[2] * least[2] + plane[3] >= -leastReach;
    }
    return inside ? ClipVolumeSide::Inside : ClipVolumeSide::Across;
}

// The projector record an instance may fill in, and whether it is set.
struct EftProjectorRecord
{
    EftProjector projector;
    bool projected = false;
};

struct EftAppendOptions
{
    std::optional<float> quadScale;
    std::optional<float> meshHeight;
    EftProjectorRecord* projector = nullptr; // null: a fresh unset record
    std::optional<EftMatrix> overrideTransform;
};

// Batches whose lists keep their room from frame to frame (per thread): a batch taken here comes
// empty with its defaults but keeps the room of the lists it had, and the frame's drawn batches are
// handed back, so that a frame like the last one allocates no list of quads or vertices.
EftBatch TakeEftBatch();
// Moves every batch into the store (up to a bound) and empties the list.
void RecycleEftBatches(std::vector<EftBatch>& batches);
// Copies of the batches added at the end of `out`, in batches taken from the store.
void AppendEftBatchCopies(const std::vector<EftBatch>& batches, std::vector<EftBatch>& out);

class EffectBatchList
{
  public:
    void appendInstance(const EffectLibrary& library, const EftDefinition& definition, const EftEmitter& emitter,
                        const EftMatrix& transform, const EftBillboardFrames& frames,
                        const EftAppendOptions& options = {});
    void appendBatch(EftBatch batch) { batches_.push_back(std::move(batch)); }
    void appendBatches(const std::vector<EftBatch>& batches) { AppendEftBatchCopies(batches, batches_); }
    void appendBatches(std::vector<EftBatch>&& batches)
    {
        if (batches_.empty() && batches_.capacity() < batches.size())
            batches_ = std::move(batches);
        else
            batches_.insert(batches_.end(), std::make_move_iterator(batches.begin()),
                            std::make_move_iterator(batches.end()));
        batches.clear();
    }

    const std::vector<EftBatch>& batches() const { return batches_; }
    std::vector<EftBatch> take() { return std::move(batches_); }
    bool empty() const { return batches_.empty(); }
    // Room for this many batches in all, so that a long list is not moved as it grows.
    void reserve(std::size_t batches) { batches_.reserve(batches); }
    // Empties the list, its batches handed back to the store.
    void clear() { RecycleEftBatches(batches_); }
    // Set: the instances' camera-facing quads wholly outside the volume are not built. Only for a
    // frame whose effects give no light, as every quad counts toward a batch's light.
    void setClip(const ParticleClipVolume* clip) { clip_ = clip; }

  private:
    std::vector<EftBatch> batches_;
    const ParticleClipVolume* clip_ = nullptr;
};

// An emitter's quads and mesh triangles in world space, added at the end of a batch's list. With
// a clip volume the quads wholly outside it are not built.
void AppendEftQuads(const EftDefinition& definition, const std::vector<EftParticle>& particles,
                    const EftMatrix& transform, const EftBillboardFrames& frames,
                    std::optional<float> quadScale, const EftMatrix& ownFrame, EftQuadList& quads,
                    const ParticleClipVolume* clip = nullptr);
void AppendEftMeshTriangles(const EftDefinition& definition, const EffectMesh& mesh,
                            const std::vector<EftParticle>& particles, const EftMatrix& transform,
                            const EftBillboardFrames& frames, std::optional<float> meshHeight,
                            EftVertexList& vertices);

} // namespace native
