#include "client/render/effects/eft_geometry.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

constexpr float kGeometryHalfPi = 1.5707964f;

[[gnu::always_inline]] inline std::array<float, 3> GeometryNormalised(const std::array<float, 3>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The point (x, y, z, 1) as a row vector times m, the first three of the four results (the one
// times the fourth row adds that row's value as it is).
[[gnu::always_inline]] inline std::array<float, 3> GeometryTransformPoint(float x, float y, float z,
                                                                          const EftMatrix& m)
{
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14]};
}

const EftMatrix& GeometryFrameFor(const EftDefinition& definition, const EftBillboardFrames& frames,
                                  const EftMatrix& ownFrame)
{
    switch (definition.orientationMode)
    {
    case 1:
        return frames.frames[1];
    case 2:
        return frames.frames[2];
    case 3:
        return ownFrame;
    default:
        return frames.frames[0];
    }
}

[[gnu::always_inline]] inline std::array<float, 3> GeometryCentre(const EftDefinition& definition,
                                                                  const EftParticle& particle)
{
    std::array<float, 3> centre = particle.position;
    if (definition.motionMode != 0)
    {
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] += particle.velocity[axis];
    }
    return centre;
}

[[gnu::always_inline]] inline float GeometryRowLength(const EftMatrix& m, int row)
{
    const float x = m[row * 4], y = m[row * 4 + 1], z = m[row * 4 + 2];
    return std::sqrt(x * x + y * y + z * z);
}

// The frame with its fourth row replaced by the world centre.
EftMatrix GeometryPlacedFrame(const EftMatrix& frame, const std::array<float, 3>& world)
{
    EftMatrix placed = frame;
    placed[12] = world[0];
    placed[13] = world[1];
    placed[14] = world[2];
    return placed;
}

} // namespace

EftMatrix MultiplyMatrices(const EftMatrix& a, const EftMatrix& b)
{
    EftMatrix c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    return c;
}

EftBillboardFrames BuildEftBillboardFrames(const EftMatrix& view, const std::array<float, 3>& p,
                                           const std::array<float, 3>& q)
{
    EftBillboardFrames result;
    EftMatrix& facing = result.frames[0];
    facing = MakeIdentityTransform();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            facing[row * 4 + column] = view[column * 4 + row];
    for (int i = 0; i < 3; ++i)
        facing[12 + i] = -(view[i * 4] * view[12] + view[i * 4 + 1] * view[13] + view[i * 4 + 2] * view[14]);

    const float c = std::cos(kGeometryHalfPi);
    const float s = std::sin(kGeometryHalfPi);
    result.frames[1] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};

    const float dx = q[0] - p[0];
    const float dz = q[2] - p[2];
    const float theta = std::atan(dz / dx);
    const float y = dx < 0.0f ? static_cast<float>(-static_cast<double>(theta) - static_cast<double>(kGeometryHalfPi))
                              : static_cast<float>(static_cast<double>(kGeometryHalfPi) - static_cast<double>(theta));
    const float cy = std::cos(y);
    const float sy = std::sin(y);
    result.frames[2] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    return result;
}

EftMatrix MakeEffectInstanceTransform(const std::array<float, 3>& position, const std::array<float, 3>& direction,
                                      const std::array<float, 3>& up, float scale)
{
    const auto f = GeometryNormalised({-direction[0], direction[1], -direction[2]});
    const auto r = GeometryNormalised(
        {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]});
    const std::array<float, 3> b = {r[2] * f[1] - r[1] * f[2], r[0] * f[2] - r[2] * f[0], r[1] * f[0] - r[0] * f[1]};
    const float s = scale;
    return {s * r[0], s * b[0], -s * f[0], 0, s * r[1], s * b[1], s * f[1], 0, -s * r[2], s * b[2], s * f[2], 0,
            position[0], position[1], position[2], 1};
}

ParticleClipVolume MakeParticleClipVolume(const EftMatrix& m)
{
    // Clip coordinate j of a point is the point (x, y, z, 1) times column j.
    const auto column = [&m](int j) { return std::array<float, 4>{m[j], m[4 + j], m[8 + j], m[12 + j]}; };
    const std::array<float, 4> x = column(0), y = column(1), z = column(2), w = column(3);
    ParticleClipVolume volume;
    const std::array<std::array<float, 4>, 3> axes = {x, y, z};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            std::array<float, 4>& plane = volume.planes[static_cast<std::size_t>(axis * 2 + side)];
            for (int k = 0; k < 4; ++k)
                plane[k] = side == 0 ? w[k] + axes[axis][k] : w[k] - axes[axis][k];
            const float norm = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (norm > 0.0f)
                for (float& k : plane)
                    k /= norm;
            else
                plane = {0.0f, 0.0f, 0.0f, 1.0f}; // a degenerate plane keeps everything
        }
    return volume;
}

EftMatrix MakeAxisRotation(std::int32_t axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    if (axis == 1)
        return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    if (axis == 2)
        return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

namespace
{

constexpr std::size_t kKeptEftBatches = 4096;

std::vector<EftBatch>& KeptEftBatches()
{
    thread_local std::vector<EftBatch> kept;
    return kept;
}

} // namespace

EftBatch TakeEftBatch()
{
    std::vector<EftBatch>& kept = KeptEftBatches();
    if (kept.empty())
        return {};
    EftBatch batch = std::move(kept.back());
    kept.pop_back();
    return batch;
}

namespace
{

// Emptied here with the defaults, the lists' room kept; false once the store is full.
bool KeepEftBatch(EftBatch& batch)
{
    std::vector<EftBatch>& kept = KeptEftBatches();
    if (kept.size() >= kKeptEftBatches)
        return false;
    EftBatch& stored = kept.emplace_back();
    stored.textureName = std::move(batch.textureName);
    stored.textureName.clear();
    stored.quads = std::move(batch.quads);
    stored.quads.clear();
    stored.vertices = std::move(batch.vertices);
    stored.vertices.clear();
    return true;
}

} // namespace

void RecycleEftBatches(std::vector<EftBatch>& batches)
{
    for (EftBatch& batch : batches)
        if (!KeepEftBatch(batch))
            break;
    batches.clear();
}

void AppendEftBatchCopies(const std::vector<EftBatch>& batches, std::vector<EftBatch>& out)
{
    // Member by member: each list is copied into the room the taken batch kept.
    for (const EftBatch& batch : batches)
        out.emplace_back(TakeEftBatch()) = batch;
}

void AppendEftQuads(const EftDefinition& definition, const std::vector<EftParticle>& particles,
                    const EftMatrix& transform, const EftBillboardFrames& frames,
                    std::optional<float> quadScale, const EftMatrix& ownFrame, EftQuadList& quads,
                    const ParticleClipVolume* clip)
{
    // Room for this emitter's quads, growing geometrically: a batch that gathers many emitters
    // must not be moved on every append. Every particle gives one quad, written in place.
    const std::size_t first = quads.size();
    if (const std::size_t needed = first + particles.size(); quads.capacity() < needed)
        quads.reserve(std::max(needed, 2 * quads.capacity()));
    quads.resize(first + particles.size());
    EftQuad* out = quads.data() + first;
    const EftMatrix& frame = GeometryFrameFor(definition, frames, ownFrame);
    const bool mirror = definition.intParam3 != 0;
    const float uLeft = mirror ? -1.0f : 0.0f;
    const float vBottom = mirror ? 2.0f : 1.0f;
    const std::array<float, 4> us = {uLeft, 1.0f, uLeft, 1.0f};
    const std::array<float, 4> vs = {0.0f, 0.0f, vBottom, vBottom};
    const bool spun = definition.spinEnabled != 0 && definition.spinAxis >= 1 && definition.spinAxis <= 3;
    const bool angled = definition.angleAxis >= 1 && definition.angleAxis <= 3;
    // A corner lies within |h| times the lengths of the frame's first two rows of the centre.
    const float frameReach =
        clip != nullptr ? GeometryRowLength(frame, 0) + GeometryRowLength(frame, 1) : 0.0f;
    for (const EftParticle& particle : particles)
    {
        EftQuad& quad = *out;
        const auto centre = GeometryCentre(definition, particle);
        const auto world = GeometryTransformPoint(centre[0], centre[1], centre[2], transform);
        const float h = particle.size * 0.5f;
        const bool turned = particle.angle != 0.0f && angled;
        if (!spun && !turned && !quadScale)
        {
            if (clip != nullptr && SphereOutsideClipVolume(*clip, world, std::fabs(h) * frameReach))
                continue;
            ++out;
            const std::uint32_t k = PackEftColour(particle.colour);
            // The identity times the placed frame is the placed frame: the corners (-h, h), (h, h),
            // (-h, -h), (h, -h) in its plane are each the sum of the same two products, signed, and
            // the world centre (the zero depth adds nothing), so the products are taken once.
            const float acrossX = h * frame[0], acrossY = h * frame[1], acrossZ = h * frame[2];
            const float upX = h * frame[4], upY = h * frame[5], upZ = h * frame[6];
            quad.corners[0] = {(-acrossX + upX) + world[0], (-acrossY + upY) + world[1], (-acrossZ + upZ) + world[2], k,
                               us[0], vs[0]};
            quad.corners[1] = {(acrossX + upX) + world[0], (acrossY + upY) + world[1], (acrossZ + upZ) + world[2], k,
                               us[1], vs[1]};
            quad.corners[2] = {(-acrossX + -upX) + world[0], (-acrossY + -upY) + world[1],
                               (-acrossZ + -upZ) + world[2], k, us[2], vs[2]};
            quad.corners[3] = {(acrossX + -upX) + world[0], (acrossY + -upY) + world[1], (acrossZ + -upZ) + world[2],
                               k, us[3], vs[3]};
            continue;
        }
        std::array<std::array<float, 3>, 4> corners = {{{-h, h, 0}, {h, h, 0}, {-h, -h, 0}, {h, -h, 0}}};
        if (spun)
        {
            const float c = std::cos(particle.spinAngle);
            const float s = std::sin(particle.spinAngle);
            for (auto& p : corners)
            {
                const float x = p[0], y = p[1], z = p[2];
                if (definition.spinAxis == 1)
                {
                    p[1] = y * c + z * s;
                    p[2] = z * c - y * s;
                }
                else if (definition.spinAxis == 2)
                {
                    p[2] = z * c + x * s;
                    p[0] = x * c - z * s;
                }
                else
                {
                    p[0] = x * c + y * s;
                    p[1] = y * c - x * s;
                }
            }
        }
        EftMatrix matrix;
        if (!turned && !quadScale)
        {
            matrix = GeometryPlacedFrame(frame, world);
        }
        else
        {
            EftMatrix rotation =
                turned ? MakeAxisRotation(definition.angleAxis, particle.angle) : MakeIdentityTransform();
            if (quadScale)
            {
                for (int row = 0; row < 3; ++row)
                    for (int column = 0; column < 3; ++column)
                        rotation[row * 4 + column] *= *quadScale;
            }
            matrix = MultiplyMatrices(rotation, GeometryPlacedFrame(frame, world));
        }
        if (clip != nullptr)
        {
            // A corner is the centre plus x, y and z times the first three rows: unspun z is 0 and
            // x and y at most |h|; spun in a plane, each at most |h| times the square root of two.
            const float reach = GeometryRowLength(matrix, 0) + GeometryRowLength(matrix, 1) +
                                (spun ? GeometryRowLength(matrix, 2) : 0.0f);
            if (SphereOutsideClipVolume(*clip, world, std::fabs(h) * (spun ? 1.5f : 1.0f) * reach))
                continue;
        }
        ++out;
        const std::uint32_t k = PackEftColour(particle.colour);
        if (!spun)
        {
            // The same signed sums as above, in the turned or scaled frame.
            std::array<float, 3> across{}, up{};
            for (int j = 0; j < 3; ++j)
            {
                across[j] = h * matrix[j];
                up[j] = h * matrix[4 + j];
            }
            const std::array<float, 4> xs = {-1.0f, 1.0f, -1.0f, 1.0f};
            const std::array<float, 4> ys = {1.0f, 1.0f, -1.0f, -1.0f};
            for (int i = 0; i < 4; ++i)
            {
                std::array<float, 3> p{};
                for (int j = 0; j < 3; ++j)
                    p[j] = ((xs[i] < 0.0f ? -across[j] : across[j]) + (ys[i] < 0.0f ? -up[j] : up[j])) + matrix[12 + j];
                quad.corners[i] = {p[0], p[1], p[2], k, us[i], vs[i]};
            }
            continue;
        }
        for (int i = 0; i < 4; ++i)
        {
            const auto p = GeometryTransformPoint(corners[i][0], corners[i][1], corners[i][2], matrix);
            quad.corners[i] = {p[0], p[1], p[2], k, us[i], vs[i]};
        }
    }
    // The quads outside the view were left unwritten: the list ends at the last one written.
    quads.resize(static_cast<std::size_t>(out - quads.data()));
}

void AppendEftMeshTriangles(const EftDefinition& definition, const EffectMesh& mesh,
                            const std::vector<EftParticle>& particles, const EftMatrix& transform,
                            const EftBillboardFrames& frames, std::optional<float> meshHeight,
                            EftVertexList& vertices)
{
    if (const std::size_t needed = vertices.size() + particles.size() * mesh.faces.size() * 3;
        vertices.capacity() < needed)
        vertices.reserve(std::max(needed, 2 * vertices.capacity()));
    const EftMatrix& frame = GeometryFrameFor(definition, frames, transform);
    for (const EftParticle& particle : particles)
    {
        auto centre = GeometryCentre(definition, particle);
        if (meshHeight)
            centre[1] = *meshHeight;
        const auto world = GeometryTransformPoint(centre[0], centre[1], centre[2], transform);
        EftMatrix rotation = MakeIdentityTransform();
        if (particle.angle != 0.0f && definition.angleAxis >= 1 && definition.angleAxis <= 3)
            rotation = MakeAxisRotation(definition.angleAxis, particle.angle);
        if (definition.spinEnabled != 0 && definition.spinAxis >= 1 && definition.spinAxis <= 3)
            rotation = MakeAxisRotation(definition.spinAxis, particle.spinAngle);
        const EftMatrix matrix = MultiplyMatrices(rotation, GeometryPlacedFrame(frame, world));
        const auto sample = SampleEffectMesh(mesh, particle.meshTime, particle.size);
        const std::uint32_t k = PackEftColour(particle.colour);
        for (const auto& face : mesh.faces)
        {
            for (const std::uint16_t index : face)
            {
                if (index >= sample.size())
                    continue; // a mesh whose frames hold fewer vertices than its faces name
                const auto& v = sample[index];
                const auto p = GeometryTransformPoint(v.x, v.y, v.z, matrix);
                vertices.push_back({p[0], p[1], p[2], k, v.u, v.v});
            }
        }
    }
}

namespace
{

// Where the quads the emitter would build lie against the clip volume, from its draw bounds
// alone (its particles are not read). A quad's corner lies within |h| times the lengths of its
// matrix's first two rows (three, at most 1.5 times each, when spun) of the centre; each row is
// the billboard frame turned (a sum of the frame's rows, each weighted by at most one) and
// scaled, which 4.5 times |h|, the scale and the frame's three row lengths bound. Every quad's
// centre lies within the box part of the reach of the middle, so with the sphere wholly inside
// every plane no quad can lie outside one.
ClipVolumeSide EmitterAgainstClipVolume(const EftDefinition& definition, const EftDrawBounds& bounds,
                                        const EftMatrix& transform, const EftBillboardFrames& frames,
                                        std::optional<float> quadScale, const EftMatrix& ownFrame,
                                        const ParticleClipVolume& clip)
{
    if (!bounds.bounded)
        return ClipVolumeSide::Across;
    std::array<float, 3> middle{};
    float reach = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        middle[axis] = 0.5f * bounds.low[axis] + 0.5f * bounds.high[axis];
        reach += (0.5f * bounds.high[axis] - 0.5f * bounds.low[axis]) * GeometryRowLength(transform, axis);
    }
    const EftMatrix& frame = GeometryFrameFor(definition, frames, ownFrame);
    const float frameReach =
        GeometryRowLength(frame, 0) + GeometryRowLength(frame, 1) + GeometryRowLength(frame, 2);
    const float scale = quadScale ? std::max(1.0f, std::fabs(*quadScale)) : 1.0f;
    reach += 4.5f * bounds.halfSize * scale * frameReach;
    const std::array<float, 3> centre = GeometryTransformPoint(middle[0], middle[1], middle[2], transform);
    if (SphereOutsideClipVolume(clip, centre, reach))
        return ClipVolumeSide::Outside;
    // Inside with the same margin the quads' own test allows, and a finite reach.
    const float inside = reach * 1.001f + 1e-3f;
    bool within = std::isfinite(inside);
    for (const auto& plane : clip.planes)
        within =
            within && plane[0] * centre[0] + plane[1] * centre[1] + plane[2] * centre[2] + plane[3] >= inside;
    return within ? ClipVolumeSide::Inside : ClipVolumeSide::Across;
}

} // namespace

void EffectBatchList::appendInstance(const EffectLibrary& library, const EftDefinition& definition,
                                     const EftEmitter& emitter, const EftMatrix& transform,
                                     const EftBillboardFrames& frames, const EftAppendOptions& options)
{
    if (emitter.particles().empty())
        return;
    static const std::string kWhite;
    const std::string* textureName = &kWhite;
    if (!definition.textureIds.empty())
    {
        const std::size_t at = std::min<std::size_t>(emitter.textureFrame(), definition.textureIds.size() - 1);
        const std::int32_t index = definition.textureIds[at];
        if (index >= 0 && static_cast<std::size_t>(index) < library.textureNames.size())
            textureName = &library.textureNames[static_cast<std::size_t>(index)];
    }
    const std::string& texture = *textureName;
    const std::int32_t sourceBlend = definition.intParam2;
    const std::int32_t destBlend = definition.intParam1;

    if (!options.overrideTransform && emitter.mesh() && definition.meshEnabled == 0)
    {
        const bool depthWrite = definition.renderFields[0] != 0;
        if (batches_.empty() || !batches_.back().quads.empty() || batches_.back().textureName != texture ||
            batches_.back().sourceBlend != sourceBlend || batches_.back().destBlend != destBlend ||
            batches_.back().depthWrite != depthWrite)
        {
            EftBatch& batch = batches_.emplace_back(TakeEftBatch());
            batch.textureName = texture;
            batch.sourceBlend = sourceBlend;
            batch.destBlend = destBlend;
            batch.depthWrite = depthWrite;
        }
        AppendEftMeshTriangles(definition, *emitter.mesh(), emitter.particles(), transform, frames, options.meshHeight,
                               batches_.back().vertices);
        return;
    }

    EftProjectorRecord fresh;
    EftProjectorRecord& record = options.projector ? *options.projector : fresh;
    const auto translationOnly = [&]
    {
        EftMatrix t = MakeIdentityTransform();
        t[12] = transform[12];
        t[13] = transform[13];
        t[14] = transform[14];
        return t;
    };
    EftMatrix t;
    if (options.overrideTransform)
    {
        t = *options.overrideTransform;
    }
    else if (!record.projected && definition.renderFields[1] == 1)
    {
        record.projector = EftProjector{{transform[12], transform[13], transform[14]}, 0.16666667f, 0.01f, false, false};
        record.projected = true;
        t = translationOnly();
    }
    else if (record.projected)
    {
        t = translationOnly();
    }
    else
    {
        t = transform;
    }
    const EftMatrix& ownFrame = options.overrideTransform ? transform : t;
    // Projected quads are drawn from the projector, not the camera: the view volume leaves them
    // all. An emitter whose quads all lie outside it adds nothing, as if it had none.
    const ParticleClipVolume* clip = record.projected ? nullptr : clip_;
    if (clip != nullptr)
    {
        const ClipVolumeSide against = EmitterAgainstClipVolume(definition, emitter.drawBounds(), t, frames,
                                                                options.quadScale, ownFrame, *clip);
        if (against == ClipVolumeSide::Outside)
            return;
        // Wholly inside: every quad is built, and none needs a test of its own.
        if (against == ClipVolumeSide::Inside)
            clip = nullptr;
    }
    const bool mirror = definition.intParam3 != 0;
    const bool newBatch = batches_.empty() || !batches_.back().vertices.empty() ||
                          batches_.back().alphaTested || batches_.back().textureName != texture ||
                          batches_.back().sourceBlend != sourceBlend ||
                          batches_.back().destBlend != destBlend || batches_.back().mirror != mirror ||
                          batches_.back().projected || batches_.back().triangleQuads || record.projected;
    if (newBatch)
    {
        EftBatch& batch = batches_.emplace_back(TakeEftBatch());
        batch.textureName = texture;
        batch.sourceBlend = sourceBlend;
        batch.destBlend = destBlend;
        batch.mirror = mirror;
        batch.projector = record.projector;
        batch.projected = record.projected;
    }
    // A new batch whose quads all lie outside the view goes again: the batches that follow then
    // join and break as they would after the one before it, which draws the same triangles in the
    // same order (a mesh must not land in an empty batch of other flags).
    AppendEftQuads(definition, emitter.particles(), t, frames, options.quadScale, ownFrame,
                   batches_.back().quads, clip);
    if (newBatch && clip != nullptr && batches_.back().quads.empty())
    {
        KeepEftBatch(batches_.back());
        batches_.pop_back();
    }
}

} // namespace native
