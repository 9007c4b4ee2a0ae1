#pragma once
// The mesh of one world marker, rebuilt every frame: a coloured ring on the ground, an optional
// light beam, and a disc facing the camera with its symbol (a downward arrow, crossed swords or
// a shield) that keeps its size on screen. Every three vertices form one triangle.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace native
{

struct WorldMarker
{
    std::array<float, 3> position{}; // y up
    float heightOffset = 0;
    float ringRadius = 1;
    bool fixedHeight = false; // the ring lies at the marker's own height, not on the ground
    bool beam = false;
    std::int32_t symbol = 0;  // 0 arrow, 1 crossed swords, any other value shield
    std::uint32_t colour = 0; // 0xRRGGBB; higher bits are ignored
};

struct MarkerCamera
{
    std::array<float, 3> right{};
    std::array<float, 3> up{};
    std::array<float, 3> position{};
};

// The ground height at (x, z).
using MarkerGroundQuery = std::function<float(float x, float z)>;

struct MarkerVertex
{
    float x = 0, y = 0, z = 0;
    std::uint32_t colour = 0; // alpha in the top byte
    float u = 0, v = 0;
};
static_assert(sizeof(MarkerVertex) == 24);

class MarkerVertexList
{
  public:
    void addTriangle(const MarkerVertex& a, const MarkerVertex& b, const MarkerVertex& c);
    // Throws std::bad_function_call when the query is empty and the ring follows the ground.
    void addGroundRing(const WorldMarker& marker, const MarkerGroundQuery& ground);
    void addDiscAndSymbol(const WorldMarker& marker, const std::array<float, 3>& centre, float scale,
                          const std::array<float, 3>& right, const std::array<float, 3>& up);

    const std::vector<MarkerVertex>& vertices() const { return vertices_; }
    std::vector<MarkerVertex>& vertices() { return vertices_; }

  private:
    std::vector<MarkerVertex> vertices_;
};

struct MarkerMesh
{
    std::string name;
    std::uint32_t primitiveKind = 4;
    std::uint32_t partCount = 1;
    std::vector<std::uint32_t> indices; // empty: the vertices are drawn in order
    MarkerVertexList vertices;
};

// The ring, the beam (when asked), then the disc and symbol at y + 2.3 with the beam, else at
// y + the height offset, raised by its scale max(0.02 d, 0.42) (d its distance to the camera)
// and without the beam by a further 0.02 d.
MarkerMesh BuildWorldMarkerMesh(const WorldMarker& marker, const MarkerCamera& camera, const MarkerGroundQuery& ground);

} // namespace native
