/*
 * Simulates a cloak as a grid of particles joined by springs and writes its vertices for drawing.
 * loadMesh() reads the mesh and configure() takes the grid size; buildGrid() needs both and makes
 * the particles, stretch limits and springs. Each frame, update() either pins the anchors without
 * the world matrix for a rigid draw, or pins them in the world and runs step(), which sums forces,
 * moves the particles and keeps them out of the body spheres. work_ holds the moving state and the
 * pins, while base_ holds masses, rest positions and the positions that are drawn.
 */
#include "client/world/cloak_cloth.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_skinned_meshes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace native
{
namespace
{

// The tuning of one cloth kind, chosen in buildGrid(). stretchFactor multiplies the distance
// between neighbouring rows to give each particle's maximumLength.
struct ClothKindConstants
{
    float totalMass;
    float stretchFactor;
    float stiffness;
    float damping;
};

ClothVec3 ClothAdd(const ClothVec3& a, const ClothVec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

ClothVec3 ClothSub(const ClothVec3& a, const ClothVec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

ClothVec3 ClothScale(const ClothVec3& a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

float ClothDot(const ClothVec3& a, const ClothVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Matrices here act on row vectors, so the translation is the last row.
ClothVec3 ClothTranslationOf(const Matrix4& m)
{
    return {m[3][0], m[3][1], m[3][2]};
}

// The original cloth mesh: little-endian reads that each test the end of the bytes.
struct ClothMeshReader
{
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;

    // The offset moves only after a check against this value, so the subtraction cannot wrap. Keep
    // it so when adding a read or a skip.
    std::size_t left() const { return bytes.size() - offset; }
    bool u32(std::uint32_t& out)
    {
        if (left() < 4)
            return false;
        std::memcpy(&out, bytes.data() + offset, 4);
        offset += 4;
        return true;
    }
    bool i32(std::int32_t& out)
    {
        std::uint32_t raw = 0;
        if (!u32(raw))
            return false;
        out = static_cast<std::int32_t>(raw);
        return true;
    }
    bool f32(float& out)
    {
        std::uint32_t raw = 0;
        if (!u32(raw))
            return false;
        out = std::bit_cast<float>(raw);
        return true;
    }
    // A failure may leave part of the vector read and the offset moved, so the caller must give up
    // on the file and not try again.
    bool vec3(ClothVec3& out) { return f32(out[0]) && f32(out[1]) && f32(out[2]); }
};

// The cloth's triangles are drawn straight from its vertex list: a triangle naming a vertex the
// list lacks would read past the vertices given to the GPU.
bool IndicesNameVertices(const std::vector<std::uint16_t>& indices, std::size_t vertexCount)
{
    return std::all_of(indices.begin(), indices.end(),
                       [vertexCount](std::uint16_t index) { return index < vertexCount; });
}

// The grid-cell weights of the mass spread: corners 1 or 2, the top and bottom rows 3, the rest 6.
float ClothCellWeight(std::int32_t r, std::int32_t c, std::int32_t rows, std::int32_t cols)
{
    if ((r == 0 && c == 0) || (r == rows && c == cols))
        return 1.0f;
    if ((r == rows && c == 0) || (r == 0 && c == cols))
        return 2.0f;
    if (r == 0 || r == rows)
        return 3.0f;
    return 6.0f;
}

// Steps from the emblem's centre to its nine points, multiplied by its half height and half width:
// 0 to 3 are the corners, 4 and 5 the middles of the sides, 6 and 7 the middles of the first and
// last row, 8 the centre. The two tables are read with the same index and must stay in step.
constexpr std::array<std::int32_t, 9> kEmblemRowStep = {-1, -1, 1, 1, 0, 0, -1, 1, 0};
constexpr std::array<std::int32_t, 9> kEmblemColumnStep = {-1, 1, -1, 1, -1, 1, 0, 0, 0};

// The file's own forms of VectorLength and Normalize3, which the sub-steps' loops inline (the
// exported ones may not be inlined where they can be interposed).
float ClothLength(const ClothVec3& v)
{
    return std::sqrt(ClothDot(v, v));
}

ClothVec3 ClothUnit(const ClothVec3& v)
{
    const float length = ClothLength(v);
    // A very short vector is not divided by its length. A particle at rest therefore gets a zero
    // direction and not NaN.
    ClothVec3 out = length > 0.0001f ? ClothScale(v, 1.0f / length) : v;
    for (float& component : out)
        if (std::fabs(component) < 0.0001f)
            component = 0.0f;
    return out;
}

} // namespace

float VectorLength(const ClothVec3& v)
{
    return ClothLength(v);
}

ClothVec3 Normalize3(const ClothVec3& v)
{
    return ClothUnit(v);
}

// Gives the bone and radius of one of the four body spheres. Kind 10 maps to row 5, so its sphere
// 2 sits on bone 4 with radius 0.23. An unknown kind or sphere gives an empty value, which also
// covers a body kind of -1 stored as unsigned.
ClothBodySphere ClothBodySphereOf(std::uint32_t bodyKind, std::size_t sphere)
{
    struct Row
    {
        std::array<std::int32_t, 4> bones;
        std::array<float, 4> radii;
    };
    static constexpr Row kRows[] = {
        {{1, 3, 4, 5}, {0.25f, 0.0f, 0.15f, 0.0f}},  // 0-3
        {{1, 2, 4, 5}, {0.25f, 0.0f, 0.15f, 0.0f}},  // 4-5
        {{1, 2, 4, 5}, {0.22f, 0.0f, 0.14f, 0.0f}},  // 6-7
        {{1, 2, 4, 5}, {0.28f, 0.0f, 0.28f, 0.0f}},  // 8
        {{1, 2, 4, 5}, {0.23f, 0.18f, 0.18f, 0.15f}}, // 9
        {{1, 3, 4, 5}, {0.23f, 0.0f, 0.23f, 0.0f}},  // 10
        {{2, 3, 4, 5}, {0.23f, 0.18f, 0.18f, 0.15f}}, // 11
        {{1, 3, 4, 5}, {0.20f, 0.15f, 0.15f, 0.15f}}, // 12-15
    };
    // Maps a body kind to its row in kRows. Adding or moving a row means renumbering here.
    static constexpr std::array<std::uint8_t, 16> kRowOfKind = {0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 7, 7, 7};
    if (bodyKind >= 16 || sphere >= 4)
        return {};
    const Row& row = kRows[kRowOfKind[bodyKind]];
    return {row.bones[sphere], row.radii[sphere]};
}

void CloakCloth::release()
{
    base_ = {};
    work_ = {};
    limits_ = {};
    vertices_ = {};
    indices_ = {};
    springs_ = {};
    springCells_ = {};
    contacts_ = {};
    reset();
}

void CloakCloth::reset()
{
    kind_ = 0;
    bodyKind_ = 0;
    rows_ = 0;
    cols_ = 0;
    emblemColumn_ = 0;
    emblemRow_ = 0;
    emblemHalfWidth_ = 0;
    emblemHalfHeight_ = 0;
    contactCapacity_ = 0;
    meshLoaded_ = false;
    stiffness_ = 0.0f;
    damping_ = 0.0f;
    offset_ = {};
    boneCache_ = {};
    // Keeps detectCollisions() from testing against an emptied bone cache until update() has
    // filled it.
    bonesSet_ = false;
    context_ = {};
    subStepsRun_ = 0;
    base_.clear();
    work_.clear();
    limits_.clear();
    vertices_.clear();
    indices_.clear();
    springs_.clear();
    springCells_.clear();
    contacts_.clear();
    contactsUsed_ = 0;
}

// Takes over the grid size and the emblem's place only. The particle arrays keep their old size
// until buildGrid() runs, so call that before the next step.
void CloakCloth::configure(const CloakProfile& profile, std::uint32_t bodyKind)
{
    kind_ = profile.clothKind;
    cols_ = profile.cols;
    rows_ = profile.rows;
    emblemColumn_ = profile.emblemColumn;
    emblemRow_ = profile.emblemRow;
    emblemHalfWidth_ = profile.emblemHalfWidth;
    emblemHalfHeight_ = profile.emblemHalfHeight;
    bodyKind_ = bodyKind;
    // The stored cell indexes depend on the grid's width, so a new width makes the old ones stale.
    indexSprings();
}

// Turns each spring's two row and column pairs into plain indexes once, so that computeForces()
// need not work them out for each spring in each pass. springCells_ runs parallel to springs_.
void CloakCloth::indexSprings()
{
    springCells_.resize(springs_.size());
    for (std::size_t i = 0; i < springs_.size(); ++i)
    {
        const ClothSpring& spring = springs_[i];
        springCells_[i] = {cell(spring.rowA, spring.columnA), cell(spring.rowB, spring.columnB)};
    }
}

// Reads a cooked or an original mesh. Whatever goes wrong, meshLoaded_ stays false and the vertex
// and index lists stay empty, and buildGrid() then refuses to make a grid.
void CloakCloth::loadMesh(std::span<const std::uint8_t> bytes)
{
    meshLoaded_ = false;
    vertices_.clear();
    indices_.clear();
    if (CookedBlob::hasTag(bytes, "NMSH"))
    {
        ClothMeshRecord record;
        try
        {
            record = ReadCookedCloth(bytes);
        }
        catch (const std::exception&)
        {
            return; // a cloak whose mesh does not read is not drawn
        }
        meshVersion_ = record.value;
        vertices_.reserve(record.vertices.size());
        for (const ClothVertexRecord& stored : record.vertices)
        {
            CloakMeshVertex vertex;
            for (std::size_t i = 0; i < 3; ++i)
            {
                vertex.position[i] = std::bit_cast<float>(stored.head[i]);
                vertex.normal[i] = std::bit_cast<float>(stored.tail[i]);
            }
            vertex.weights = {std::bit_cast<float>(stored.head[3]), stored.scalar1, stored.scalar2};
            // The four bone bytes are kept packed in one word, the same form the original file's
            // reader stores.
            std::memcpy(&vertex.bones, stored.bytes.data(), 4);
            vertex.u = std::bit_cast<float>(stored.tail[3]);
            vertex.v = stored.scalar3;
            vertices_.push_back(vertex);
        }
        // Indices that do not make a whole triangle are dropped: 8 indices give 2 triangles and
        // keep 6.
        const std::size_t triangles = record.indices.size() / 3;
        indices_.assign(record.indices.begin(), record.indices.begin() + static_cast<std::ptrdiff_t>(3 * triangles));
        if (!IndicesNameVertices(indices_, vertices_.size()))
        {
            vertices_.clear();
            indices_.clear();
            return;
        }
        meshLoaded_ = true;
        return;
    }

    ClothMeshReader in{bytes};
    std::int32_t first = 0;
    if (!in.i32(first))
        return;
    // The first number has two meanings. From 333 up it is the version itself; below that it is
    // the length of a block to skip, and the mesh after it is read as version 333. A value of 20
    // skips 20 bytes.
    std::int32_t version = first;
    if (first < 333)
    {
        if (first < 0 || static_cast<std::size_t>(first) > in.left())
            return;
        in.offset += static_cast<std::size_t>(first);
        version = 333;
    }
    std::int32_t vertexCount = 0;
    // 36 bytes is the least a vertex can take: 12 for the position, 4 for the bones, 12 for the
    // normal and 8 for u and v. Testing the count against the bytes left keeps a false count from
    // causing a huge allocation, and dividing avoids an overflowing product.
    if (!in.i32(vertexCount) || vertexCount < 0 || static_cast<std::size_t>(vertexCount) > in.left() / 36)
        return;
    // Vertices and indices are read into locals and moved into the members at the end, so a file
    // that breaks off halfway leaves no partial mesh.
    std::vector<CloakMeshVertex> vertices(static_cast<std::size_t>(vertexCount));
    for (CloakMeshVertex& vertex : vertices)
    {
        if (!in.vec3(vertex.position))
            return;
        if (version == 333)
        {
            float w = 0.0f;
            if (!in.f32(w))
                return;
            // Version 333 stores one weight and the second is the remainder: 0.75 gives 0.75, 0.25
            // and 0. Version 444 stores all three.
            vertex.weights = {w, 1.0f - w, 0.0f};
        }
        else if (version == 444)
        {
            if (!in.vec3(vertex.weights))
                return;
        }
        if (!in.u32(vertex.bones) || !in.vec3(vertex.normal) || !in.f32(vertex.u) || !in.f32(vertex.v))
            return;
    }
    std::int32_t triangles = 0;
    // A triangle takes 6 bytes, three 16-bit indices.
    if (!in.i32(triangles) || triangles < 0 || static_cast<std::size_t>(triangles) > in.left() / 6)
        return;
    const std::size_t indexCount = 3 * static_cast<std::size_t>(triangles);
    std::vector<std::uint16_t> indices(indexCount);
    if (indexCount > 0 && in.left() >= 2 * indexCount)
    {
        std::memcpy(indices.data(), bytes.data() + in.offset, 2 * indexCount);
        in.offset += 2 * indexCount;
    }
    if (!IndicesNameVertices(indices, vertices.size()))
        return;
    meshVersion_ = version;
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    meshLoaded_ = true;
}

// Sets one particle from its mesh vertex. The mass is a share of the total by cell weight: in the
// soft cloth an inner particle gets 1 / 40 * 6 / 3 = 0.05, and in a stiff grid of 10 by 10 it gets
// 0.5 / 200 * 6 / 3 = 0.005.
void CloakCloth::initParticle(std::int32_t row, std::int32_t column, float totalMass, float divisor,
                              const CloakMeshVertex& vertex)
{
    ClothParticle& particle = base_[cell(row, column)];
    particle.mass = (totalMass / divisor) * ClothCellWeight(row, column, rows_, cols_) / 3.0f;
    particle.inverseMass = 1.0f / particle.mass;
    particle.position = vertex.position;
    // Kept apart from position, which changes as the cloth moves; resetToRest() goes back to this
    // one.
    particle.restPosition = vertex.position;
    particle.u = vertex.u;
    particle.v = vertex.v;
    particle.velocity = {};
    particle.acceleration = {};
    particle.force = {};
    // Building the grid frees every pin, so the anchors must be posed again afterwards.
    work_[cell(row, column)].locked = 0;
}

// Lists each particle's springs to its neighbours along rows, columns and diagonals. It runs
// twice, first only to count and then to fill springs_, which must already have that size. A grid
// with rows_ and cols_ of 1 has 4 particles and 5 springs.
void CloakCloth::buildSprings(bool countOnly, std::size_t& count)
{
    count = 0;
    // Both runs pass through this one place, so the count and the filled slots cannot drift apart.
    // The rest length is the distance between the two particles at the time of building.
    const auto add = [&](std::int32_t ra, std::int32_t ca, std::int32_t rb, std::int32_t cb)
    {
        if (!countOnly)
        {
            ClothSpring& spring = springs_[count];
            spring = {ra, ca, rb, cb, stiffness_, damping_,
                      ClothLength(ClothSub(base_[cell(ra, ca)].position, base_[cell(rb, cb)].position))};
        }
        ++count;
    };
    // Springs of one particle are added together, and computeForces() relies on that to handle
    // them as one run. Another loop order would still work but would break up the runs.
    for (std::int32_t r = 0; r <= rows_; ++r)
        for (std::int32_t c = 0; c <= cols_; ++c)
        {
            if (c < cols_)
                add(r, c, r, c + 1);
            if (c > 1)
                add(r, c, r, c - 1);
            if (r < rows_)
                add(r, c, r + 1, c);
            if (r > 1)
            {
                add(r, c, r - 1, c);
                if (c > 1)
                    add(r, c, r - 1, c - 1);
            }
            if (r < rows_ && c > 1)
                add(r, c, r + 1, c - 1);
            if (r > 1 && c < cols_)
                add(r, c, r - 1, c + 1);
            if (r < rows_ && c < cols_)
                add(r, c, r + 1, c + 1);
        }
}

// Makes everything the simulation needs from the loaded mesh and the configured size, and returns
// false without touching the old grid if the mesh has too few vertices for it. Vertices are taken
// in row order, the first row being the top one.
bool CloakCloth::buildGrid()
{
    if (!meshLoaded_ || rows_ < 0 || cols_ < 0 || rows_ == 0)
        return false;
    // In 64 bits: a profile's grid of 65536 x 65536 must not wrap to a small count.
    const std::uint64_t columns = static_cast<std::uint64_t>(cols_) + 1;
    // For that profile the product is 65537 * 65537 = 4295098369, which 32 bits would cut to
    // 131073.
    const std::uint64_t cells = (static_cast<std::uint64_t>(rows_) + 1) * columns;
    if (vertices_.size() < cells || vertices_.size() <= columns)
        return false;
    const auto n = static_cast<std::size_t>(cells);
    contactCapacity_ = kClothContactCapacity;
    base_.assign(n, ClothParticle{});
    work_.assign(n, ClothParticle{});
    limits_.assign(n, ClothStretchLimit{});
    contacts_.assign(static_cast<std::size_t>(contactCapacity_), ClothContact{});
    contactsUsed_ = 0;
    std::size_t springCount = 0;
    buildSprings(true, springCount);
    springs_.assign(springCount, ClothSpring{});
    if (kind_ == 0 || kind_ == 1)
    {
        const bool stiff = kind_ == 1;
        const ClothKindConstants constants =
            stiff ? ClothKindConstants{0.5f, 10.0f, 500.0f, 1.0f} : ClothKindConstants{1.0f, 1.5f, 100.0f, 2.0f};
        // The stiff cloth spreads its mass by the size of the grid, while the soft one divides by
        // 40 whatever the size.
        const float divisor = stiff ? static_cast<float>(rows_) * static_cast<float>(cols_) * 2.0f : 40.0f;
        stiffness_ = constants.stiffness;
        damping_ = constants.damping;
        for (std::int32_t r = 0; r <= rows_; ++r)
            for (std::int32_t c = 0; c <= cols_; ++c)
                initParticle(r, c, constants.totalMass, divisor, vertices_[cell(r, c)]);
        // Limits start at row 1, because a limit is measured to the particle above and the top row
        // has none. For rows 0.1 apart, the soft cloth may stretch to 0.15, while the stiff limit
        // is 1.0.
        for (std::int32_t r = 1; r <= rows_; ++r)
            for (std::int32_t c = 0; c <= cols_; ++c)
            {
                ClothStretchLimit& limit = limits_[cell(r, c)];
                limit.offset = ClothSub(base_[cell(r - 1, c)].position, base_[cell(r, c)].position);
                limit.maximumLength =
                    static_cast<double>(ClothLength(limit.offset)) * constants.stretchFactor;
            }
    }
    // The filling run comes after the particles are set, since it measures rest lengths from their
    // positions and copies stiffness_ and damping_.
    buildSprings(false, springCount);
    indexSprings();
    // Copies the moving state only. Masses, rest positions and texture coordinates are read from
    // base_, and the lock is read from work_.
    for (std::size_t i = 0; i < n; ++i)
    {
        work_[i].position = base_[i].position;
        work_[i].velocity = base_[i].velocity;
        work_[i].force = base_[i].force;
        work_[i].acceleration = base_[i].acceleration;
    }
    return true;
}

// Fixes a particle to the matrix's translation. Forces, integration, collisions and stretch limits
// pass over a locked particle, so it follows its bone exactly. An index outside the grid is
// ignored, and the column test comes first to keep the division from a zero divisor.
void CloakCloth::pin(std::int32_t index, const Matrix4& matrix)
{
    if (cols_ + 1 <= 0 || index < 0 || index / (cols_ + 1) > rows_ || static_cast<std::size_t>(index) >= work_.size())
        return;
    ClothParticle& particle = work_[static_cast<std::size_t>(index)];
    particle.locked = 1;
    particle.position = ClothTranslationOf(matrix);
}

void CloakCloth::poseAnchors(const CloakProfile& profile, std::span<const Matrix4> bones, const Matrix4* world)
{
    for (const CloakAnchor& anchor : profile.anchors)
    {
        // Active anchors come first, so the first inactive one ends the list. A bad particle or
        // bone index below skips just that anchor.
        if (anchor.active != 1)
            break;
        if (anchor.particle < 0 || anchor.bone < 0 || static_cast<std::size_t>(anchor.bone) >= bones.size())
            continue;
        Matrix4 offset = kIdentityMatrix4;
        offset[3] = {anchor.offset[0], anchor.offset[1], anchor.offset[2], 1.0f};
        // The offset is applied in the bone's space, then the bone, then the world. Another order
        // would swing the anchor around the wrong origin.
        Matrix4 m = MultiplyMatrices(offset, bones[static_cast<std::size_t>(anchor.bone)]);
        if (world != nullptr)
            m = MultiplyMatrices(m, *world);
        pin(anchor.particle, m);
    }
}

// Advances the cloak by one frame. False means that the anchors were posed without the world
// matrix and nothing was simulated, the state writeRigidVertices() works from; true means that the
// simulated positions in base_ apply.
bool CloakCloth::update(const CloakProfile& profile, std::span<const Matrix4> bones, const Matrix4& world,
                        const ClothStepSettings& settings)
{
    if (!settings.valid || settings.cameraDistance > kClothRigidDistance)
    {
        poseAnchors(profile, bones, nullptr);
        return false;
    }
    // A paused cloak, or a pose with too few bones to fill the cache, keeps its last positions and
    // still counts as simulated.
    if (settings.paused || bones.size() < kClothBoneCacheSize)
        return true;
    poseAnchors(profile, bones, &world);

    ClothStepContext context;
    context.world = world;
    context.floorHeight = settings.floorHeight;
    // The frame's direction: the z axis of bone 4 in the world, towards the character's back
    // (characters are modelled with their backs towards +z). It is both the wind and the way
    // penetrating particles are pushed out of the body. Only the bone's axis counts: adding its
    // translation would turn the direction towards wherever the world's origin happens to lie.
    const Matrix4 boneWorld = MultiplyMatrices(bones[4], world);
    ClothVec3 direction = {boneWorld[2][0], boneWorld[2][1], boneWorld[2][2]};
    const float length = ClothLength(direction);
    // A bone axis of zero length gives no direction, so there is neither wind nor push for this
    // frame and no NaN.
    direction = length > 0.0f ? ClothScale(direction, 1.0f / length) : ClothVec3{};
    context.pushOutDirection = direction;
    context.windDirection = direction;
    context.windStrength = settings.windStrength;

    // The cache, offset_ and the anchors must be in place before step(), which uses them for the
    // body spheres, for resets and for the pull on the cloth.
    std::copy_n(bones.begin(), kClothBoneCacheSize, boneCache_.begin());
    bonesSet_ = true;
    offset_ = ClothTranslationOf(world);
    // Past kClothNoBodyDistance the mode is 1, which makes detectCollisions() return at once,
    // leaving out the floor as well as the body.
    step(settings.frameTime, settings.cameraDistance > kClothNoBodyDistance ? 1 : 0, context,
         settings.subStepLimit);
    return true;
}

// Runs the frame in sub-steps of fixed size. The loop runs at least once and rounds up: a frame
// worth 2.5 spans takes 3 sub-steps, one worth 2 takes 2. A limit of 0 means no limit; a limit of
// 2 would stop the first case after 2, and the time left over is dropped.
void CloakCloth::step(float frameTime, std::int32_t mode, const ClothStepContext& context,
                      std::uint32_t subStepLimit)
{
    mode_ = mode;
    context_ = context;
    if (base_.empty())
        return;
    const float n = frameTime / kClothSubStepSpan;
    // An infinite count with no limit would never end the loop below. Kinds other than 0 and 1
    // have no solver and do not move.
    if (!std::isfinite(n) || (kind_ != 0 && kind_ != 1))
        return;
    float counter = 0.0f;
    const float limit =
        subStepLimit != 0 ? static_cast<float>(subStepLimit) : std::numeric_limits<float>::infinity();
    do
    {
        counter += 1.0f;
        ++subStepsRun_;
        if (kind_ == 1)
        {
            // The stiff cloth takes three full passes in each sub-step. A pass that reports a
            // runaway cloth puts it back to rest, and the next pass goes on from there.
            for (int pass = 0; pass < 3; ++pass)
                if (passStiff(kClothSubStepTime) != 1)
                    resetToRest();
        }
        else if (passSoft(kClothSubStepTime) != 1)
        {
            resetToRest();
        }
    } while (n > counter && counter < limit);
}

// Rebuilds the force on each particle from zero: gravity, drag and wind first, then the springs.
// Locked particles end with no force.
void CloakCloth::computeForces()
{
    for (std::size_t i = 0; i < work_.size(); ++i)
    {
        ClothParticle& p = work_[i];
        p.force = {};
        if (p.locked != 0)
            continue;
        // The force scales with mass, so integrate() turns it into the same downward acceleration
        // of 100 for light and heavy particles.
        p.force[1] += base_[i].mass * -100.0f;
        const float speed = ClothLength(p.velocity);
        // Drag points against the motion and grows with the square of the speed: a speed of 10
        // gives a force of 1.
        p.force =
            ClothAdd(p.force, ClothScale(ClothUnit(ClothScale(p.velocity, -1.0f)), speed * speed * 0.01f));
        // Wind is not scaled by mass, so lighter particles are blown about more.
        p.force = ClothAdd(p.force, ClothScale(context_.windDirection, context_.windStrength));
    }
    if (kind_ != 0 && kind_ != 1)
        return;
    // The springs come in runs that share their first particle (each particle's springs are
    // made together): a run's pulls on that particle are summed in one held value, in the
    // springs' order, and stored once at the end of the run: the same sums as through the
    // particle each time.
    ClothParticle* const particles = work_.data();
    const SpringCells* const cells = springCells_.data();
    const std::size_t count = springs_.size();
    std::size_t s = 0;
    while (s < count)
    {
        const std::size_t first = cells[s].a;
        ClothParticle& a = particles[first];
        ClothVec3 force = a.force;
        for (; s < count && cells[s].a == first; ++s)
        {
            const ClothSpring& spring = springs_[s];
            ClothParticle& b = particles[cells[s].b];
            const ClothVec3 d = ClothSub(a.position, b.position);
            const float length = ClothLength(d);
            // Two particles at one point have no direction to pull along: no force, not a division
            // by zero that would spread NaN through the whole cloth.
            if (length == 0.0f)
                continue;
            // A stretched spring gives a negative value, and as d points from b to a, the pull on
            // a is towards b. With rest length 1, length 1.2, stiffness 100 and no relative speed,
            // it is -(0.2 * 100) = -20. The damping part resists the ends moving apart or
            // together.
            const float f = -((ClothDot(ClothSub(a.velocity, b.velocity), d) / length) * spring.damping +
                              (length - spring.restLength) * spring.stiffness);
            const ClothVec3 pull = ClothScale(d, f / length);
            if (&b == &a)
            {
                // A grid reshaped after its springs were made may join a particle to itself.
                if (a.locked == 0)
                    a.force = ClothSub(ClothAdd(force, pull), pull);
                force = a.force;
                continue;
            }
            force = ClothAdd(force, pull);
            if (b.locked == 0)
                b.force = ClothSub(b.force, pull);
        }
        // A locked first particle drops its own sum, but its springs have already pulled on their
        // other ends. That is how the anchors carry the cloth along.
        if (a.locked == 0)
            a.force = force;
    }
}

// The velocity is updated first and the new value moves the position. Moving by the old velocity
// instead would let the springs gain energy and the cloth blow up sooner.
void CloakCloth::integrate(float h)
{
    for (std::size_t i = 0; i < work_.size(); ++i)
    {
        ClothParticle& p = work_[i];
        if (p.locked != 0)
            continue;
        p.acceleration = ClothScale(p.force, base_[i].inverseMass);
        p.velocity = ClothAdd(p.velocity, ClothScale(p.acceleration, h));
        p.position = ClothAdd(p.position, ClothScale(p.velocity, h));
    }
}

// Lifts particles off the floor and lists those touching the body. Returns -1 if a particle is
// inside a sphere, 1 if some only touch one, and 0 otherwise. A penetration entry holds the
// sphere's centre and radius; a touch entry holds the outward normal and a radius of -1.
std::int32_t CloakCloth::detectCollisions()
{
    // Only the slots the last detection wrote need emptying: the rest of the capacity stays empty.
    std::fill_n(contacts_.begin(), std::min(contactsUsed_, contacts_.size()), ClothContact{});
    contactsUsed_ = 0;
    if (mode_ == 1)
        return 0;
    const bool spheres = bodyKind_ < 16 && bonesSet_;
    if (spheres)
        for (std::size_t s = 0; s < 4; ++s)
        {
            const ClothBodySphere sphere = ClothBodySphereOf(bodyKind_, s);
            const auto& row = boneCache_[static_cast<std::size_t>(sphere.bone)][3];
            const Matrix4& w = context_.world;
            // Takes each bone's translation row through the world matrix, since the particles are
            // in world space.
            for (std::size_t j = 0; j < 3; ++j)
                sphereCentres_[s][j] = row[0] * w[0][j] + row[1] * w[1][j] + row[2] * w[2][j] + row[3] * w[3][j];
            sphereRadii_[s] = sphere.radius;
        }
    std::int32_t result = 0;
    std::size_t contactSlot = 0;
    std::size_t penetrationSlot = 0;
    for (std::int32_t r = 0; r <= rows_; ++r)
        for (std::int32_t c = 0; c <= cols_; ++c)
        {
            ClothParticle& p = work_[cell(r, c)];
            if (p.locked != 0)
                continue;
            // The floor changes the position only and does not count towards the result.
            if (context_.floorHeight > p.position[1])
                p.position[1] = context_.floorHeight + 0.005f;
            if (!spheres)
                continue;
            // Goes from sphere 3 down to 0. Being inside sphere 3 ends the search for this
            // particle; being inside another does not, so one particle can fill several slots.
            for (std::size_t s = 4; s-- > 0;)
            {
                const ClothVec3 d = ClothSub(p.position, sphereCentres_[s]);
                const float distance = ClothLength(d);
                const bool atCentre = d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f;
                // A particle exactly at a centre has no direction to be pushed along. The value
                // 0.1 falls in neither band below, which keeps it out of the division by distance.
                const float v = atCentre ? 0.1f : distance - sphereRadii_[s];
                if (v < -0.0001f)
                {
                    // Penetrations are written from slot 0 again, over any touches found before.
                    // After 3 touches and 1 penetration, slot 0 holds the penetration, and the
                    // touches left behind it have a radius of -1, where pushOutPenetrations()
                    // stops. Entries past the capacity are counted but not stored.
                    if (penetrationSlot < contacts_.size())
                        contacts_[penetrationSlot] = {r, c, sphereCentres_[s], sphereRadii_[s]};
                    ++penetrationSlot;
                    result = -1;
                    if (s == 3)
                        break;
                }
                else if (v < 0.01f && result != -1)
                {
                    if (contactSlot < contacts_.size())
                        contacts_[contactSlot] = {r, c, ClothScale(d, 1.0f / distance), -1.0f};
                    ++contactSlot;
                    result = 1;
                }
            }
        }
    // Both kinds fill slots from the first, so the written ones lead.
    contactsUsed_ = std::min(std::max(contactSlot, penetrationSlot), contacts_.size());
    return result;
}

// Moves each penetrating particle by its depth times the factor, along one shared direction and
// not along the sphere's normal, so the cloth leaves the body on the same side. With radius 0.25,
// distance 0.2 and factor 1.5 it moves 0.075. A particle listed twice is measured again from where
// the first push left it.
void CloakCloth::pushOutPenetrations(const ClothVec3& direction, float factor)
{
    for (const ClothContact& contact : contacts_)
    {
        if (contact.radius == -1.0f)
            break;
        ClothParticle& p = work_[cell(contact.row, contact.column)];
        const float s =
            std::fabs(contact.radius - ClothLength(ClothSub(p.position, contact.vector))) * factor;
        p.position = ClothAdd(p.position, ClothScale(direction, s));
    }
}

void CloakCloth::resolveContacts()
{
    for (std::size_t i = 0; i < contactsUsed_; ++i)
    {
        const ClothContact& contact = contacts_[i];
        if (contact.row == -1)
            continue;
        ClothParticle& p = work_[cell(contact.row, contact.column)];
        const ClothVec3& n = contact.vector;
        const float vn = ClothDot(p.velocity, n);
        // Halves the sliding part of the velocity and turns the part along the normal round at
        // 0.35 of its size. A velocity of (2, -1, 0) on a normal of (0, 1, 0) becomes (1, 0.35,
        // 0). The position is left alone.
        p.velocity = ClothSub(ClothScale(ClothSub(p.velocity, ClothScale(n, vn)), 0.5f), ClothScale(n, vn * 0.35f));
    }
}

// Puts the cloth back into its mesh shape at the character's place in the world. Only the
// translation is applied, not the rotation. Locks are kept, and pinned particles return to their
// bones at the next poseAnchors().
void CloakCloth::resetToRest()
{
    for (std::size_t i = 0; i < base_.size(); ++i)
    {
        const ClothVec3 position = ClothAdd(base_[i].restPosition, offset_);
        work_[i].position = position;
        work_[i].velocity = {};
        work_[i].force = {};
        base_[i].position = position;
    }
}

// One pass of the stiff cloth. Returns -1 when the cloth has torn away from its top row, which
// makes step() reset it.
std::int32_t CloakCloth::passStiff(float h)
{
    computeForces();
    for (std::int32_t r = 1; r <= rows_; ++r)
        for (std::int32_t c = 0; c <= cols_; ++c)
        {
            ClothParticle& p = work_[cell(r, c)];
            if (p.locked != 0)
                continue;
            const ClothVec3 d = ClothSub(work_[cell(r - 1, c)].position, p.position);
            // Within five times its limit, a particle only gets a small extra pull towards the one
            // above: 2 units away adds a force of 0.4. Beyond that it is moved half of the way up
            // and stopped, since a spring force at that length would throw it. Rows go from the
            // top, so a moved particle is already in place for the row below.
            if (static_cast<double>(ClothLength(d)) <= 5.0 * limits_[cell(r, c)].maximumLength)
            {
                p.force = ClothAdd(p.force, ClothScale(d, 0.2f));
            }
            else
            {
                p.force = {};
                p.position = ClothAdd(p.position, ClothScale(d, 0.5f));
                p.velocity = {};
            }
        }
    integrate(h);
    const std::int32_t collided = detectCollisions();
    if (collided == -1)
    {
        pushOutPenetrations(context_.pushOutDirection, 1.5f);
    }
    else if (collided == 1)
    {
        for (int round = 0; round < 10; ++round)
        {
            resolveContacts();
            if (detectCollisions() != 1)
                break;
        }
    }
    // Hands the new positions to base_, from which the vertices and emblem points are drawn.
    for (std::size_t i = 0; i < base_.size(); ++i)
        base_[i].position = work_[i].position;
    return ClothLength(ClothSub(base_[cell(0, 0)].position, base_[cell(1, 0)].position)) > 20.0f ? -1 : 1;
}

// One pass of the soft cloth, with the same result values as passStiff(). It holds the cloth
// together by shortening overlong links after the move.
std::int32_t CloakCloth::passSoft(float h)
{
    if (h > 0.0f)
    {
        computeForces();
        integrate(h);
        const std::int32_t collided = detectCollisions();
        if (collided == -1)
            pushOutPenetrations(context_.pushOutDirection, 1.0f);
        else if (collided == 1)
            resolveContacts();
    }
    for (std::size_t i = 0; i < base_.size(); ++i)
        base_[i].position = work_[i].position;
    // Measured before the links are shortened, which would otherwise hide a runaway cloth from the
    // test at the end.
    const ClothVec3 top = ClothSub(base_[cell(0, 0)].position, base_[cell(1, 0)].position);
    for (std::int32_t r = 1; r <= rows_; ++r)
        for (std::int32_t c = 0; c <= cols_; ++c)
        {
            ClothParticle& p = work_[cell(r, c)];
            if (p.locked != 0)
                continue;
            const ClothVec3 e = ClothSub(work_[cell(r - 1, c)].position, p.position);
            const float length = ClothLength(e);
            const double maximum = limits_[cell(r, c)].maximumLength;
            // Pulls the particle up until the link has its maximum length: at length 0.2 and
            // maximum 0.15 it moves by a quarter of the link, 0.05. Going down from the top
            // measures each row against the corrected row above it. Only work_ changes here.
            if (static_cast<double>(length) > maximum)
                p.position = ClothAdd(p.position, ClothScale(e, static_cast<float>((length - maximum) / length)));
        }
    return ClothLength(top) > 20.0f ? -1 : 1;
}

// Finds the grid cell of one of the nine emblem points. For centre row 5, column 4, half height 2
// and half width 1, point 0 is row 3, column 3; in a grid 9 columns wide that is index 3 * 9 + 3 =
// 30. The sums are made in 64 bits so that extreme profile values cannot overflow.
bool CloakCloth::emblemCell(std::size_t k, std::size_t& index) const
{
    if (k >= 9 || base_.empty())
        return false;
    const std::int64_t row = static_cast<std::int64_t>(emblemRow_) +
                             static_cast<std::int64_t>(kEmblemRowStep[k]) * emblemHalfHeight_;
    const std::int64_t column = static_cast<std::int64_t>(emblemColumn_) +
                                static_cast<std::int64_t>(kEmblemColumnStep[k]) * emblemHalfWidth_;
    // A cell outside the grid is outside, even where its linear index would land on another cell.
    if (row < 0 || row > rows_ || column < 0 || column > cols_)
        return false;
    index = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_ + 1) + static_cast<std::size_t>(column);
    return index < base_.size();
}

// Writes the simulated positions, which are in world space. Mesh vertices beyond the grid are not
// written, and fields other than position and texture coordinates are left as they are.
void CloakCloth::writeSimulatedVertices(std::vector<CloakVertex>& out) const
{
    out.resize(vertices_.size());
    const std::size_t count = std::min(out.size(), base_.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        out[i].x = base_[i].position[0];
        out[i].y = base_[i].position[1];
        out[i].z = base_[i].position[2];
        out[i].u = base_[i].u;
        out[i].v = base_[i].v;
    }
}

// Draws the cloak in its mesh shape without simulation, each column hanging from its top particle.
void CloakCloth::writeRigidVertices(std::vector<CloakVertex>& out, std::array<ClothVec3, 9>* emblemPoints) const
{
    out.resize(vertices_.size());
    if (work_.empty())
        return;
    for (std::int32_t r = 0; r <= rows_; ++r)
        for (std::int32_t c = 0; c <= cols_; ++c)
        {
            const std::size_t i = cell(r, c);
            // How far the column's top particle lies from its place in the mesh. If it sits 0.1
            // higher, the whole column is drawn 0.1 higher.
            const ClothVec3 top = ClothSub(work_[cell(0, c)].position, vertices_[static_cast<std::size_t>(c)].position);
            const ClothVec3 position = ClothAdd(top, vertices_[i].position);
            out[i] = {position[0], position[1], position[2], 0xFFFFFFFFu, vertices_[i].u, vertices_[i].v};
        }
    if (emblemPoints != nullptr)
        for (std::size_t k = 0; k < 9; ++k)
        {
            std::size_t index = 0;
            // A point outside the grid leaves the caller's value in place, so the array should be
            // set beforehand.
            if (emblemCell(k, index) && index < out.size())
                (*emblemPoints)[k] = {out[index].x, out[index].y, out[index].z};
        }
}

// Reads the drawn position in base_. A point outside the grid comes back as zeros, which a caller
// cannot tell from a real point at the origin.
ClothVec3 CloakCloth::emblemPoint(std::size_t k) const
{
    std::size_t index = 0;
    if (!emblemCell(k, index))
        return {};
    return base_[index].position;
}

} // namespace native
