// Drawing the modern terrain, its grass and the modern objects into the modern lighting's surface
// targets, and the objects into the sun's shadow cascades. Culling runs on the processor, per
// terrain chunk and per object sphere; the grass is one instanced draw without buffers.

#include "client/foundation/matrix_math.h"
#include "client/foundation/session_log.h"
#include "client/render/modern_world_resources.h"
#include "client/world/compiled_assets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>

namespace native
{

namespace
{

using platform::gpu::CommandList;

// Seconds since the first call of this clock in the process; both clocks start once and never reset.
double ModernSecondsSince(std::chrono::steady_clock::time_point start)
{
    // A steady clock never runs backwards, even when the system time is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ModernWindSeconds()
{
    // Initialised by the first call, which therefore returns nearly 0. The static belongs to this
    // function alone, so wind and spin count from separate starts.
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return ModernSecondsSince(start);
}

double ModernSpinSeconds()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return ModernSecondsSince(start);
}

Matrix4 ModernTranslation(float x, float y, float z)
{
    // For row vectors the offset sits in the last row.
    Matrix4 m = kIdentityMatrix4;
    m[3] = {x, y, z, 1};
    return m;
}

// The rotation by `angle` about the unit axis n, for row vectors.
Matrix4 ModernAxisRotation(const std::array<float, 3>& n, float angle)
{
    // Rodrigues' formula: c times the identity, plus s times the cross-product matrix k, plus t
    // times the outer product of n. It gives a pure rotation only if n has length 1.
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float k[3][3] = {{0, -n[2], n[1]}, {n[2], 0, -n[0]}, {-n[1], n[0], 0}};
    Matrix4 m = kIdentityMatrix4;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            // The column-vector form transposed.
            m[j][i] = (i == j ? c : 0.0f) + s * k[i][j] + t * n[i] * n[j];
    return m;
}

} // namespace

// A clip coordinate of a row vector is its dot product with a matrix column, so sums of columns
// give the planes directly. A point is inside where the dot product with (x, y, z, 1) is not
// negative. The planes are not scaled to unit normals, and none is derived for z <= w, so distance
// alone culls nothing.
ModernFrustumPlanes ModernFrustumPlanesOf(const Matrix4& m)
{
    const auto column = [&](std::size_t c) {
        return std::array<float, 4>{m[0][c], m[1][c], m[2][c], m[3][c]};
    };
    const std::array<float, 4> x = column(0), y = column(1), z = column(2), w = column(3);
    ModernFrustumPlanes planes{};
    for (std::size_t i = 0; i < 4; ++i)
    {
        planes[0][i] = w[i] + x[i];
        planes[1][i] = w[i] - x[i];
        planes[2][i] = w[i] + y[i];
        planes[3][i] = w[i] - y[i];
        planes[4][i] = z[i]; // depth runs from 0 to 1
    }
    return planes;
}

// Tests only the box corner that lies furthest along each plane's normal: if even that is behind
// the plane, the whole chunk is. A chunk near a frustum corner may be kept although it is not
// visible, but a visible one is not dropped.
bool ModernChunkInView(const ModernFrustumPlanes& planes, const ModernTerrainChunk& chunk)
{
    for (const std::array<float, 4>& p : planes)
    {
        const float x = p[0] >= 0 ? chunk.maximum[0] : chunk.minimum[0];
        const float y = p[1] >= 0 ? chunk.maximum[1] : chunk.minimum[1];
        const float z = p[2] >= 0 ? chunk.maximum[2] : chunk.minimum[2];
        // With the plane (1, 0, 0, -5), a chunk from x = 0 to 4 gives -1 and is culled; one
        // reaching x = 6 gives 1 and passes.
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0)
            return false;
    }
    return true;
}

bool ModernSphereInView(const ModernFrustumPlanes& planes, const std::array<float, 3>& centre, float radius)
{
    for (const std::array<float, 4>& p : planes)
    {
        const float distance = p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3];
        // The planes are not normalised, so the radius is scaled by the normal's length instead.
        // For the plane (2, 0, 0, 0), a centre at x = -3 gives -6: radius 2 has the limit -4 and
        // is culled, radius 4 has -8 and stays.
        if (distance < -radius * std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]))
            return false;
    }
    return true;
}

bool ModernGrassInReach(const std::array<float, 4>& region, float eyeX, float eyeZ)
{
    // Clamping finds the nearest point of the region, so the difference is 0 on an axis where the
    // eye is within it. For a region from 0 to 100 on both axes, an eye at (103, 104) is 5 away.
    // Height plays no part.
    const float dx = eyeX - std::clamp(eyeX, region[0], region[2]);
    const float dz = eyeZ - std::clamp(eyeZ, region[1], region[3]);
    return std::sqrt(dx * dx + dz * dz) < kModernGrassReach;
}

Matrix4 ModernObjectInstanceTransformAt(const WorldObjectInstance& instance, const ModernMesh& mesh, double seconds)
{
    const float yaw = instance.fifthValue;
    const float c = std::cos(yaw), s = std::sin(yaw), k = instance.scale;
    // Scale, yaw about y and position in one matrix; the rows are the scaled images of the mesh's
    // axes.
    Matrix4 placed{{{k * c, 0, -k * s, 0}, {0, k, 0, 0}, {k * s, 0, k * c, 0},
                    {instance.position[0], instance.position[1], instance.position[2], 1}}};
    if (!mesh.animated)
        return placed;
    // Keeps the angle within one turn, with the sign of the speed: 10 seconds at 1 radian per
    // second give about 3.717.
    const float angle =
        std::fmod(static_cast<float>(seconds) * mesh.spinSpeed, 2 * std::numbers::pi_v<float>);
    std::array<float, 3> axis = mesh.axis;
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Written as a negation so that a NaN length is caught as well as 0, before the division
    // below.
    if (!(length > 0))
        return placed; // no axis to turn about
    for (float& a : axis)
        a /= length;
    // Moves the pivot to the origin, turns, and moves it back, so the pivot itself stays in place.
    const Matrix4 spin = MultiplyMatrices(
        MultiplyMatrices(ModernTranslation(-mesh.pivot[0], -mesh.pivot[1], -mesh.pivot[2]),
                         ModernAxisRotation(axis, angle)),
        ModernTranslation(mesh.pivot[0], mesh.pivot[1], mesh.pivot[2]));
    // The spin comes first, so pivot and axis are in the mesh's own unscaled coordinates.
    return MultiplyMatrices(spin, placed);
}

Matrix4 ModernObjectInstanceTransform(const WorldObjectInstance& instance, const ModernMesh& mesh)
{
    // Meshes that do not move never read the clock, so the first animated one starts it.
    return ModernObjectInstanceTransformAt(instance, mesh, mesh.animated ? ModernSpinSeconds() : 0.0);
}

bool ModernTerrainResources::contains(float x, float z) const
{
    // The lower edges belong to the region and the upper ones do not, so a point on the border of
    // two adjoining regions is in only one.
    return region[0] <= x && x < region[2] && region[1] <= z && z < region[3];
}

void ModernTerrainResources::draw(CommandList& list, const Matrix4& view, const Matrix4& projection)
{
    const Matrix4 viewProjection = MultiplyMatrices(view, projection);
    // The last row of the inverse view is the eye's position; a view that cannot be inverted puts
    // the eye at the origin.
    const std::optional<Matrix4> inverse = InvertMatrix(view);
    const std::array<float, 3> eye =
        inverse ? std::array<float, 3>{(*inverse)[3][0], (*inverse)[3][1], (*inverse)[3][2]} : std::array<float, 3>{};

    // The shader declares its matrix row_major, so the rows go as they are.
    std::array<float, 28> constants{};
    const std::array<float, 16> flat = FlattenMatrix4(viewProjection);
    std::copy(flat.begin(), flat.end(), constants.begin());
    // The order here is the layout the shader reads: 0 to 15 the matrix, 16 to 19 the region's
    // corner and reciprocal size, 20 to 23 the eye and wind time, 24 to 27 the corner again, the
    // reciprocal spacing and the side. The region must have a width and depth above 0.
    constants[16] = region[0];
    constants[17] = region[1];
    constants[18] = 1.0f / (region[2] - region[0]);
    constants[19] = 1.0f / (region[3] - region[1]);
    constants[20] = eye[0];
    constants[21] = eye[1];
    constants[22] = eye[2];
    constants[23] = static_cast<float>(ModernWindSeconds());
    constants[24] = region[0];
    constants[25] = region[1];
    constants[26] = 1.0f / spacing;
    constants[27] = static_cast<float>(side);

    // The root signature goes first, because changing it discards root arguments set earlier.
    list.setGraphicsRootSignature(*root);
    platform::gpu::DescriptorHeap* const heaps[] = {heap.get()};
    list.setDescriptorHeaps(1, heaps);
    list.setPipelineState(*terrainPipeline);
    list.setGraphicsRoot32BitConstants(0, 28, constants.data(), 0);
    list.setGraphicsRootConstantBufferView(1, layerConstants->gpuVirtualAddress());
    list.setGraphicsRootDescriptorTable(2, heap->gpuStart());
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    list.iaSetVertexBuffers(0, 1, &vertexView);
    list.iaSetIndexBuffer(&indexView);

    const ModernFrustumPlanes planes = ModernFrustumPlanesOf(viewProjection);
    drawnChunks = 0;
    for (const ModernTerrainChunk& chunk : chunks)
    {
        if (!ModernChunkInView(planes, chunk))
            continue;
        // All chunks share the buffers bound above; a chunk is just a range of indices.
        list.drawIndexedInstanced(chunk.indexCount, 1, chunk.firstIndex, 0, 0);
        ++drawnChunks;
    }

    const bool grass = ModernGrassInReach(region, eye[0], eye[2]);
    if (grass)
    {
        // Only the pipeline changes, so the grass draws with the constants, tables and heap set
        // for the terrain.
        list.setPipelineState(*grassPipeline);
        // 240 * 240 = 57600 instances of 27 vertices, submitted in full whenever the region is
        // within reach.
        list.drawInstanced(27, 240 * 240, 0, 0);
    }
    if (!firstDrawLogged)
    {
        firstDrawLogged = true;
        SessionLogPrintf("modern terrain: first drawn, %u of %zu chunks in view, %s", drawnChunks, chunks.size(),
                         grass ? "grass around the eye" : "the eye too far for grass");
    }
}

void ModernObjectResources::draw(CommandList& list, const Matrix4& view, const Matrix4& projection)
{
    const Matrix4 viewProjection = MultiplyMatrices(view, projection);
    const ModernFrustumPlanes planes = ModernFrustumPlanesOf(viewProjection);
    list.setGraphicsRootSignature(*objectRoot);
    platform::gpu::DescriptorHeap* const heaps[] = {heap.get()};
    list.setDescriptorHeaps(1, heaps);
    list.setPipelineState(*objectPipeline);
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    drawnObjects = 0;
    const std::array<float, 16> frame = FlattenMatrix4(viewProjection);
    for (const WorldObjectInstance& instance : instances)
    {
        // The mesh number is used unchecked, so every instance must name an existing mesh.
        const ModernMesh& mesh = meshes[instance.mesh];
        // The centre lies straight above the position, so yaw does not move it: height 10, scale 2
        // and centre height 1.5 give 13.
        const std::array<float, 3> centre{instance.position[0],
                                          instance.position[1] + instance.scale * mesh.centreHeight,
                                          instance.position[2]};
        if (!ModernSphereInView(planes, centre, instance.scale * mesh.radius))
            continue;
        const std::array<float, 16> world = FlattenMatrix4(ModernObjectInstanceTransform(instance, mesh));
        list.setGraphicsRoot32BitConstants(0, 16, frame.data(), 0);
        // Parameter 0 holds two matrices: the view-projection in values 0 to 15 and the world
        // matrix in 16 to 31.
        list.setGraphicsRoot32BitConstants(0, 16, world.data(), 16);
        const std::array<float, 4> weather{instance.position[1], mesh.grime, mesh.moss, 0};
        list.setGraphicsRoot32BitConstants(2, 4, weather.data(), 0);
        // Each mesh owns three descriptors in a row, so mesh 4 starts at descriptor 12.
        list.setGraphicsRootDescriptorTable(
            1, {heap->gpuStart().ptr + std::uint64_t{instance.mesh} * 3 * descriptorIncrement});
        list.iaSetVertexBuffers(0, 1, &mesh.vertexView);
        list.iaSetIndexBuffer(&mesh.indexView);
        list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);
        ++drawnObjects;
    }
    if (!firstDrawLogged)
    {
        firstDrawLogged = true;
        std::size_t spinning = 0;
        // Counts over all instances, including those culled from this frame, unlike the drawn
        // count beside it.
        for (const WorldObjectInstance& instance : instances)
            spinning += meshes[instance.mesh].animated ? 1 : 0;
        SessionLogPrintf("modern objects: first drawn, %u of %zu in view, %zu spinning", drawnObjects,
                         instances.size(), spinning);
    }
}

// Draws every instance without a frustum test, so objects outside the camera's view still cast
// into it. No descriptor heap or texture is bound, and the shadow root signature and pipeline stay
// set on return, so later draws must set their own.
void ModernObjectResources::drawShadows(CommandList& list, const Matrix4& lightViewProjection)
{
    list.setGraphicsRootSignature(*shadowRoot);
    list.setPipelineState(*shadowPipeline);
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    for (const WorldObjectInstance& instance : instances)
    {
        const ModernMesh& mesh = meshes[instance.mesh];
        // World and light matrices are combined here, so the shadow pass needs 16 constants where
        // the surface pass needs 32.
        const std::array<float, 16> light =
            FlattenMatrix4(MultiplyMatrices(ModernObjectInstanceTransform(instance, mesh), lightViewProjection));
        list.setGraphicsRoot32BitConstants(0, 16, light.data(), 0);
        list.iaSetVertexBuffers(0, 1, &mesh.vertexView);
        list.iaSetIndexBuffer(&mesh.indexView);
        list.drawIndexedInstanced(mesh.indexCount, 1, 0, 0, 0);
    }
}

} // namespace native
