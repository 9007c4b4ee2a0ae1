#pragma once
// The cloth of a worn cloak: a grid of mass particles taken vertex for vertex from the cloak
// mesh, joined by damped springs, hung from anchor particles pinned to skeleton bones, pulled by
// gravity, drag and a light wind, kept out of four spheres around the body and above the floor,
// and advanced in fixed small sub-steps. The character drawing code rebuilds it when the cloak
// changes (release, reset, configure, loadMesh, buildGrid), calls update once per drawn frame
// and then takes the simulated (world space) or rigid (model space) vertices for its cloak
// vertex ring, with nine points on which the emblem is drawn. Nothing here throws, and nothing
// is allocated per frame once the grid is built. Main thread only.

#include "client/data/cooked/cloak_records.h"
#include "client/foundation/matrix_math.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace native
{

using ClothVec3 = std::array<float, 3>;

struct ClothParticle
{
    float mass = 0.0f;
    float inverseMass = 0.0f;
    ClothVec3 position{};
    ClothVec3 velocity{};
    ClothVec3 acceleration{};
    ClothVec3 force{};
    std::int32_t locked = 0; // 1 = pinned to a bone this frame (work particles only)
    float u = 0.0f;
    float v = 0.0f;
    ClothVec3 restPosition{};
};

struct ClothStretchLimit
{
    ClothVec3 offset{};       // the particle above minus this one, at build
    double maximumLength = 0; // 0 on row 0
};

struct ClothSpring
{
    std::int32_t rowA = 0;
    std::int32_t columnA = 0;
    std::int32_t rowB = 0;
    std::int32_t columnB = 0;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float restLength = 0.0f;
};

// A contact (unit normal in vector, radius -1) or a penetration (sphere centre and radius);
// row -1 marks a free record, radius -1 also ends a penetration list.
struct ClothContact
{
    std::int32_t row = -1;
    std::int32_t column = -1;
    ClothVec3 vector{};
    float radius = -1.0f;
};

struct CloakMeshVertex
{
    ClothVec3 position{};
    std::array<float, 3> weights{};
    std::uint32_t bones = 0;
    ClothVec3 normal{};
    float u = 0.0f;
    float v = 0.0f;
};

// The vertex of the cloak draw (24 bytes).
struct CloakVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(CloakVertex) == 24);

// At most this many sub-steps in one frame: frames of up to 50 ms step in full, a longer one (a
// stall, a slow device) steps as a 50 ms one instead of taking longer still to simulate.
inline constexpr std::uint32_t kClothSubStepLimit = 10;

// Filled by the drawing code each frame.
struct ClothStepSettings
{
    bool valid = false;
    float frameTime = 0.0f;      // seconds since the last frame
    float cameraDistance = 0.0f; // from the camera to 0.1 above the character
    bool paused = false;
    float floorHeight = -1e30f;  // ground under the character; -1e30 without one
    float windStrength = 0.0f;
    std::uint32_t subStepLimit = kClothSubStepLimit; // 0: as many as the frame time asks
};

struct ClothStepContext
{
    Matrix4 world = kIdentityMatrix4;
    float floorHeight = -1e30f;
    ClothVec3 pushOutDirection{};
    ClothVec3 windDirection{};
    float windStrength = 0.0f;
};

inline constexpr std::int32_t kClothContactCapacity = 1000;
inline constexpr std::size_t kClothBoneCacheSize = 6;
// Sub-steps: one per 5 ms of frame time, each advancing the cloth by 0.5 ms.
inline constexpr float kClothSubStepSpan = 0.005f;
inline constexpr float kClothSubStepTime = 0.0005f;
// Beyond these camera distances the cloth hangs rigidly, or is simulated without the body.
inline constexpr float kClothRigidDistance = 40.0f;
inline constexpr float kClothNoBodyDistance = 20.0f;

float VectorLength(const ClothVec3& v);
// A length of at most 0.0001 leaves the vector unscaled; afterwards every component of magnitude
// below 0.0001 becomes 0.
ClothVec3 Normalize3(const ClothVec3& v);
// The bone and radius of sphere s for a body kind (0..15).
struct ClothBodySphere
{
    std::int32_t bone = 0;
    float radius = 0.0f;
};
ClothBodySphere ClothBodySphereOf(std::uint32_t bodyKind, std::size_t sphere);

class CloakCloth
{
  public:
    CloakCloth() = default;

    void release();
    void reset();
    void configure(const CloakProfile& profile, std::uint32_t bodyKind);
    // A cooked ("NMSH") or original cloth mesh; a mesh that does not parse, or whose triangles
    // name a vertex it lacks, stays unloaded.
    void loadMesh(std::span<const std::uint8_t> bytes);
    bool buildGrid();

    // True: the particles are in world space (simulated, or kept from the last simulation);
    // false: the cloth was posed rigidly in model space.
    bool update(const CloakProfile& profile, std::span<const Matrix4> bones, const Matrix4& world,
                const ClothStepSettings& settings);
    void writeSimulatedVertices(std::vector<CloakVertex>& out) const;
    void writeRigidVertices(std::vector<CloakVertex>& out, std::array<ClothVec3, 9>* emblemPoints = nullptr) const;
    ClothVec3 emblemPoint(std::size_t k) const;

    void pin(std::int32_t index, const Matrix4& matrix);
    // One sub-step per kClothSubStepSpan of the frame time (at least one), at most subStepLimit
    // of them (0: no limit).
    void step(float frameTime, std::int32_t mode, const ClothStepContext& context,
              std::uint32_t subStepLimit = 0);

    // The parts of a step, public for the owner's diagnostics and the tests.
    void poseAnchors(const CloakProfile& profile, std::span<const Matrix4> bones, const Matrix4* world);
    std::int32_t passStiff(float h);
    std::int32_t passSoft(float h);
    void computeForces();
    void integrate(float h);
    std::int32_t detectCollisions();
    void pushOutPenetrations(const ClothVec3& direction, float factor);
    void resolveContacts();
    void resetToRest();

    const ClothParticle& base(std::int32_t row, std::int32_t column) const { return base_[cell(row, column)]; }
    const ClothParticle& work(std::int32_t row, std::int32_t column) const { return work_[cell(row, column)]; }
    ClothParticle& workAt(std::size_t index) { return work_[index]; }
    const std::vector<ClothParticle>& baseParticles() const { return base_; }
    const std::vector<ClothSpring>& springs() const { return springs_; }
    const std::vector<ClothContact>& contacts() const { return contacts_; }
    const std::vector<CloakMeshVertex>& vertices() const { return vertices_; }
    // The cloth mesh's triangles, three 16-bit indices each (what the cloak draw uploads).
    const std::vector<std::uint16_t>& indices() const { return indices_; }
    bool meshLoaded() const { return meshLoaded_; }
    std::int32_t mode() const { return mode_; }
    std::int32_t meshVersion() const { return meshVersion_; }
    std::int32_t rows() const { return rows_; }
    std::int32_t cols() const { return cols_; }
    const std::array<ClothVec3, 4>& sphereCentres() const { return sphereCentres_; }
    const std::array<float, 4>& sphereRadii() const { return sphereRadii_; }
    std::uint64_t subStepsRun() const { return subStepsRun_; }
    // The context of the last step (its push-out and wind direction).
    const ClothStepContext& lastContext() const { return context_; }

  private:
    std::size_t cell(std::int32_t row, std::int32_t column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_ + 1) + static_cast<std::size_t>(column);
    }
    void initParticle(std::int32_t row, std::int32_t column, float totalMass, float divisor,
                      const CloakMeshVertex& vertex);
    void buildSprings(bool countOnly, std::size_t& count);
    bool emblemCell(std::size_t k, std::size_t& index) const;
    // The cells of each spring's two particles, in the springs' order, taken from the grid's
    // shape whenever the springs or the shape change.
    void indexSprings();

    std::int32_t kind_ = 0;
    std::uint32_t bodyKind_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t cols_ = 0;
    std::int32_t emblemColumn_ = 0;
    std::int32_t emblemRow_ = 0;
    std::int32_t emblemHalfWidth_ = 0;
    std::int32_t emblemHalfHeight_ = 0;
    std::int32_t contactCapacity_ = 0;
    bool meshLoaded_ = false;
    float stiffness_ = 0.0f;
    float damping_ = 0.0f;
    std::int32_t mode_ = 0;
    std::int32_t meshVersion_ = 0;
    ClothVec3 offset_{};
    std::array<ClothVec3, 4> sphereCentres_{};
    std::array<float, 4> sphereRadii_{};
    std::array<Matrix4, kClothBoneCacheSize> boneCache_{};
    bool bonesSet_ = false;
    ClothStepContext context_;
    std::uint64_t subStepsRun_ = 0;

    std::vector<ClothParticle> base_;
    std::vector<ClothParticle> work_;
    std::vector<ClothStretchLimit> limits_;
    std::vector<CloakMeshVertex> vertices_;
    std::vector<std::uint16_t> indices_;
    std::vector<ClothSpring> springs_;
    struct SpringCells
    {
        std::size_t a = 0;
        std::size_t b = 0;
    };
    std::vector<SpringCells> springCells_;
    std::vector<ClothContact> contacts_;
    // The leading slots of contacts_ the last detection wrote; every slot past them is empty.
    std::size_t contactsUsed_ = 0;
};

} // namespace native
